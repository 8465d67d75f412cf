/*
 * Ties the two page-call transports to one Dispatcher and assembles each web view's start-up
 * scripts from the configuration. The scheme handler and the message handler both capture this
 * Bridge and forward to the transport functions with the same dispatcher, so the Bridge must
 * outlive every registration and handler it returns. The invoke key given at construction is
 * shared with the dispatcher and decides which scheme request bodies are read. idle and shut_down
 * only forward to the dispatcher's task pool.
 */
#include "bridge/bridge.h"

#include "api/global_api.h"
#include "bridge/dispatcher.h"
#include "bridge/page_scripts.h"
#include "bridge/transports.h"

namespace tarvelo::bridge {

Bridge::Bridge(Host& host, std::string invoke_key)
    : host_(host), invoke_key_(std::move(invoke_key)), dispatcher_(std::make_unique<Dispatcher>(host, invoke_key_)) {}

Bridge::~Bridge() = default;

platform::SchemeRegistration Bridge::ipc_scheme(std::string webview_label) {
  return platform::SchemeRegistration{
      .scheme = "ipc",
      .handler =
          [this, label = std::move(webview_label)](platform::HttpRequest request, platform::SchemeResponder respond) {
            handle_ipc_request(host_, *dispatcher_, label, std::move(request), std::move(respond));
          },
      .wants_body = [this](const platform::HttpRequest& head) { return carries_invoke_key(head, invoke_key_); },
  };
}

platform::MessageHandler Bridge::ipc_message_handler(std::string webview_label) {
  return [this, label = std::move(webview_label)](std::string_view text, std::string_view frame_url) {
    handle_ipc_message(host_, *dispatcher_, label, text, frame_url);
  };
}

std::expected<std::vector<std::string>, std::string> Bridge::page_scripts(
    std::string_view window_label, std::string_view webview_label,
    const std::vector<NamedScript>& component_scripts) const {
  const auto& config = host_.app_context().config;
  PageScriptInputs inputs{
      .invoke_key = invoke_key_,
      .window_label = std::string(window_label),
      .webview_label = std::string(webview_label),
      .freeze_prototype = config.app.security.freeze_prototype,
      .use_https_scheme = false,
      .zoom_hotkeys_enabled = false,
      .component_scripts = component_scripts,
      .global_api_scripts = config.app.with_global_api ? api::global_api_scripts() : std::vector<std::string>{},
  };
  // Every matching entry is applied, so with duplicate labels the last one wins; with no match
  // both flags stay false.
  for (const auto& entry : config.app.windows) {
    if (entry.label != window_label) continue;
    inputs.use_https_scheme = entry.use_https_scheme;
    inputs.zoom_hotkeys_enabled = entry.zoom_hotkeys_enabled;
  }
  return build_page_scripts(inputs);
}

bool Bridge::idle() const { return dispatcher_->idle(); }

void Bridge::shut_down() { dispatcher_->shut_down(); }

}  // namespace tarvelo::bridge
