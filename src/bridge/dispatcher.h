#pragma once
// Dispatch of page calls: invoke-key check, origin classification, the permission gate
// and routing to the component that owns the command. Main thread.

#include <memory>
#include <mutex>
#include <string>

#include "bridge/host.h"
#include "bridge/invoke.h"
#include "support/task_pool.h"

namespace tarvelo::bridge {

inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";

class Dispatcher {
 public:
  Dispatcher(Host& host, std::string invoke_key) : host_(host), invoke_key_(std::move(invoke_key)) {}

  // Answers through `responder` at most once; not at all when the invoke key is wrong.
  void dispatch(const WebViewLabels& webview, InvokeRequest request, Responder responder);

  // Any thread. True while no asynchronous command is queued or running.
  bool idle() const;

  // Waits for the asynchronous commands queued or running; later ones run at once, on the
  // thread that dispatches them.
  void shut_down();

  // True when `origin` is the application's own (shell://localhost).
  static bool is_local_origin(const url::Url& origin);

 private:
  TaskPool* pool();

  Host& host_;
  std::string invoke_key_;
  mutable std::mutex pool_mutex_;
  bool shut_down_ = false;
  std::unique_ptr<TaskPool> pool_;
};

}  // namespace tarvelo::bridge
