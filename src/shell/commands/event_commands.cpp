/*
 * Exposes the event bus to pages as four commands: listen, unlisten, emit and emit_to. The bus is
 * unknown when the component is built, so initialize stores the services' bus and every command
 * uses it afterwards. Each command is declared with its argument names, and run_command dispatches
 * incoming invocations against that table.
 */
#include "shell/commands/event_commands.h"

#include <optional>

#include "bridge/command_table.h"
#include "events/event_bus.h"
#include "events/event_scripts.h"
#include "shell/services.h"

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
using events::EventName;
using events::EventTarget;
namespace json = boost::json;

// Turns a bus result into a command result: an error string becomes a JSON error, and success
// becomes JSON null.
CommandResult emitted(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(json::value(result.error()));
  return json::value(nullptr);
}

class EventCommands final : public Component {
 public:
  // The lambdas capture this, so they read bus_ only when they run, after initialize has set it.
  EventCommands()
      : commands_{
            command<EventName, EventTarget, std::uint32_t>(
                "listen", Run::Async, {"event", "target", "handler"},
                [this](Invocation& call, EventName event, EventTarget target, std::uint32_t handler) -> CommandResult {
                  // The listener is tied to the calling web view and its document; on success the
                  // bus's listener id is returned to the page.
                  auto id = bus_->listen_page(call.webview().webview, call.document(), event.value, target, handler);
                  if (!id) return std::unexpected(json::value(id.error()));
                  return json::value(*id);
                }),
            command<EventName, std::uint32_t>("unlisten", Run::Async, {"event", "eventId"},
                                              [this](Invocation&, EventName event, std::uint32_t id) -> CommandResult {
                                                // Always answers null, whether or not the id was
                                                // registered.
                                                bus_->unlisten(event.value, id);
                                                return json::value(nullptr);
                                              }),
            command<EventName, std::optional<json::value>>(
                "emit", Run::Async, {"event", "payload"},
                [this](Invocation&, EventName event, std::optional<json::value> payload) -> CommandResult {
                  // A payload that is absent is passed on as a null pointer, not as a JSON null
                  // value.
                  return emitted(bus_->emit_to_all(event.value, payload ? &*payload : nullptr));
                }),
            command<EventTarget, EventName, std::optional<json::value>>(
                "emit_to", Run::Async, {"target", "event", "payload"},
                [this](Invocation&, EventTarget target, EventName event, std::optional<json::value> payload) -> CommandResult {
                  return emitted(bus_->emit_to(target, event.value, payload ? &*payload : nullptr));
                }),
        } {}

  std::string_view name() const override { return "event"; }
  // Settings are ignored; this only records the shared event bus.
  std::expected<void, std::string> initialize(ComponentServices& services, const json::value*) override {
    bus_ = &services.events;
    return {};
  }
  std::optional<std::string> page_script() const override { return events::plugin_script(); }
  bool handle_command(Invocation& call) override { return bridge::run_command(commands_, call); }

 private:
  events::EventBus* bus_ = nullptr;  // set before any command arrives
  std::vector<bridge::Command> commands_;
};

}  // namespace

std::unique_ptr<Component> make_event_commands() { return std::make_unique<EventCommands>(); }

}  // namespace tarvelo::shell
