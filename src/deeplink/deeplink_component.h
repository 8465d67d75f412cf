#pragma once
// Deep links: URLs the system opens with the application (the sign-in redirect). The
// component keeps the latest batch as the current list. Main thread unless stated.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deeplink/deeplink_settings.h"
#include "shell/component.h"

namespace tarvelo::deeplink {

// The latest batch of opened URLs, absent until the first delivery. Any thread.
class CurrentUrls {
 public:
  std::optional<std::vector<std::string>> get() const;
  void replace(std::vector<std::string> urls);

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> urls_;
};

std::unique_ptr<shell::Component> make_component();

}  // namespace tarvelo::deeplink
