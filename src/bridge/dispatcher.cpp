/*
 * Checks each page call's invoke key, resolves its grants from the origin and labels, splits
 * plugin commands into component and command names, and hands them to the host for routing,
 * answering with an error for each refusal. A task pool for asynchronous handlers is started on
 * first use under one mutex. After shut_down the pool pointer stays null, so Invocation runs later
 * asynchronous work on the dispatching thread.
 */
#include "bridge/dispatcher.h"

#include <cstdio>
#include <thread>

#include "support/json/writer.h"

namespace tarvelo::bridge {
namespace {

constexpr unsigned kMinimumWorkers = 2;

}  // namespace

bool Dispatcher::is_local_origin(const url::Url& origin) {
  return origin.scheme() == "shell" && origin.host() == "localhost";
}

TaskPool* Dispatcher::pool() {
  std::lock_guard lock(pool_mutex_);
  // Started on first use.
  if (!pool_ && !shut_down_) {
    // At least two workers, even where hardware_concurrency reports 0 or 1.
    pool_ = std::make_unique<TaskPool>(std::max(kMinimumWorkers, std::thread::hardware_concurrency()));
  }
  return pool_.get();
}

bool Dispatcher::idle() const {
  std::lock_guard lock(pool_mutex_);
  // A pool never started, or already released by shut_down, counts as idle.
  return !pool_ || pool_->idle();
}

void Dispatcher::shut_down() {
  std::unique_ptr<TaskPool> pool;
  {
    std::lock_guard lock(pool_mutex_);
    shut_down_ = true;
    pool = std::move(pool_);
  }
  // Destroyed outside the lock, so idle() and pool() on other threads are not blocked while it
  // drains.
  pool.reset();  // finishes what is queued, then joins
}

void Dispatcher::dispatch(const WebViewLabels& webview, InvokeRequest request, Responder responder) {
  if (request.invoke_key != invoke_key_) {
    // The rejected key is page-supplied text: written as a JSON string so it cannot forge
    // lines. The expected key never appears.
    std::string line = "rejected a page call to " + json::string_literal(request.command) +
                       " with a wrong invoke key: " + json::string_literal(request.invoke_key) +
                       "\n";
    std::fputs(line.c_str(), stderr);
    // A call with a wrong key gets no reply at all.
    return;
  }

  const context::AppContext& context = host_.app_context();
  bool local = is_local_origin(request.origin);
  auto grants = context.permissions.resolve(
      request.command, webview.window, webview.webview,
      local ? context::CallOrigin::local() : context::CallOrigin::remote(request.origin));

  constexpr std::string_view kPluginPrefix = "plugin:";
  bool is_plugin = request.command.starts_with(kPluginPrefix);
  std::string plugin;
  std::string command = request.command;
  // For "plugin:window|title" the plugin is "window" and the command "title"; "plugin:window"
  // alone gives an empty command, and any text after a second "|" is dropped.
  if (is_plugin) {
    std::string_view rest = std::string_view(request.command).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    plugin = std::string(rest.substr(0, bar));
    if (bar == std::string_view::npos) {
      command.clear();
    } else {
      std::string_view after = rest.substr(bar + 1);
      command = std::string(after.substr(0, after.find('|')));
    }
  }

  // A grant is required for every plugin call, for any call once an application manifest exists,
  // and for any call from a non-local origin; only the channel fetch command is exempt.
  bool needs_grant = is_plugin || context.permissions.has_app_manifest() || !local;
  if (needs_grant && request.command != kChannelFetchCommand && !grants) {
    return responder.respond(ErrorReply{boost::json::value(context::acl_refusal(request.command))});
  }

  if (!is_plugin) {
    // This program defines no application commands.
    return responder.respond(ErrorReply{boost::json::value("Command " + request.command + " not found")});
  }

  Invocation call(command, std::move(request.body), std::move(request.headers), webview, std::move(request.document),
                  grants ? std::move(*grants) : std::vector<const context::CommandGrant*>{}, host_, pool(),
                  responder);
  auto known = host_.route_to_component(plugin, call);
  if (!known) return responder.respond(ErrorReply{boost::json::value("plugin " + plugin + " not found")});
  if (!*known) return responder.respond(ErrorReply{boost::json::value("Command " + command + " not found")});
}

}  // namespace tarvelo::bridge
