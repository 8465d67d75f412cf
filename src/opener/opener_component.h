#pragma once
// The opener: opens URLs and files with the user's default programs within a permission
// scope, and reveals files in the file manager. Main thread.

#include <memory>

#include "shell/component.h"

namespace tarvelo::opener {

struct OpenerOptions {
  // Turn qualifying link clicks into requests to open the link externally.
  bool open_links_externally = true;
};

struct OpenerSettings {
  bool require_literal_leading_dot = false;
};

std::unique_ptr<shell::Component> make_component(OpenerOptions options);

}  // namespace tarvelo::opener
