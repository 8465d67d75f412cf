#pragma once
// A host for calls made outside an application: it knows no web view and no component, and
// scripts handed to it go nowhere. The readers under test need a host only to exist.

#include <cstdlib>

#include "bridge/host.h"

namespace tarvelo::fuzz {

class StubHost final : public bridge::Host {
 public:
  const context::AppContext& app_context() const override { std::abort(); }
  bool post_to_main(std::function<void()>) override { return false; }
  bool on_main_thread() const override { return true; }
  std::optional<bridge::WebViewLabels> find_webview(std::string_view) override { return std::nullopt; }
  void evaluate_script(std::string_view, const std::string&) override {}
  std::optional<bool> route_to_component(std::string_view, bridge::Invocation&) override { return std::nullopt; }
};

}  // namespace tarvelo::fuzz
