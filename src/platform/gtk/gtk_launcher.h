#pragma once
// Opening and revealing the freedesktop way: the default program through GIO's handler
// for the URI or file (else `xdg-open`), a named program as a desktop entry or a program
// on the PATH, and revealing through the file manager's D-Bus interface. Any thread; see
// platform/launcher.h. Nothing here touches GTK, and nothing runs on the main loop.

#include "platform/launcher.h"

namespace tarvelo::platform::gtk {

class GtkLauncher final : public Launcher {
 public:
  std::expected<void, std::string> open_default(const std::string& target) override;
  std::expected<void, std::string> open_with(const std::string& target, const std::string& program) override;
  std::expected<void, std::string> reveal(const std::vector<std::string>& paths) override;
};

// The launcher of the process: it keeps no state.
GtkLauncher& process_launcher();

}  // namespace tarvelo::platform::gtk
