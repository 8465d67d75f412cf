#include "bridge/bridge.h"

namespace tarvelo::bridge {

class Dispatcher {};

Bridge::Bridge(Host& host, std::string invoke_key)
    : host_(host), invoke_key_(std::move(invoke_key)), dispatcher_(std::make_unique<Dispatcher>()) {}

Bridge::~Bridge() = default;

platform::SchemeHandler Bridge::ipc_scheme_handler(std::string) {
  return [](platform::HttpRequest, platform::SchemeResponder respond) {
    respond({500, {{"Content-Type", "text/plain"}}, "not available"});
  };
}

platform::MessageHandler Bridge::ipc_message_handler(std::string) {
  return [](std::string_view, std::string_view) {};
}

std::vector<std::string> Bridge::page_scripts(std::string_view, std::string_view,
                                              const std::vector<NamedScript>&) const {
  return {};
}

bool Bridge::idle() const { return true; }

}  // namespace tarvelo::bridge
