#pragma once
// The page bridge: the two transports of page calls (the `ipc` scheme and the "ipc"
// message handler), dispatch to components, and the scripts every page starts with.
// Main thread unless a method says "any thread".

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/host.h"
#include "platform/platform.h"

namespace tarvelo::bridge {

class Dispatcher;

// A component's page script, by component name, in store order.
using NamedScript = std::pair<std::string, std::string>;

class Bridge {
 public:
  Bridge(Host& host, std::string invoke_key);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The `ipc` scheme of a web view. Request bodies are read only for requests that carry
  // this process's invoke key: the only bodies the bridge uses, and no others can reach
  // the engine's body reader.
  platform::SchemeRegistration ipc_scheme(std::string webview_label);
  platform::MessageHandler ipc_message_handler(std::string webview_label);

  // The start-up scripts of a web view, in the order they must run.
  std::expected<std::vector<std::string>, std::string> page_scripts(
      std::string_view window_label, std::string_view webview_label,
      const std::vector<NamedScript>& component_scripts) const;

  Dispatcher& dispatcher() { return *dispatcher_; }

  // Any thread. True while no command handler is running or queued on a worker.
  bool idle() const;

  // Main thread, once the run loop has ended. Waits for the asynchronous command handlers
  // already started; later ones run at once on the calling thread.
  void shut_down();

 private:
  Host& host_;
  std::string invoke_key_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace tarvelo::bridge
