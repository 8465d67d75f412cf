#pragma once
// Declaring commands as a table: a name, whether it runs on the main thread or on the task
// pool, its typed named parameters, and its handler. Argument reading and its error texts
// are done here, once, for every command.
//
//   command<std::optional<std::string>>("title", Run::Async, {"label"},
//       [](Invocation& call, std::optional<std::string> label) -> CommandResult { ... })

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/invoke.h"

namespace tarvelo::bridge {

enum class Run { OnMainThread, Async };

struct Command {
  std::string_view name;
  Run run;
  std::function<void(Invocation&)> handle;  // reads the arguments, runs, answers
};

namespace detail {

template <class... Args, class Fn, std::size_t... I>
void call_with_args(Invocation& call, const std::array<std::string_view, sizeof...(Args)>& keys, const Fn& fn,
                    std::index_sequence<I...>) {
  std::tuple<std::optional<Args>...> values;
  std::string error;
  // Arguments are read in declaration order; the first failure rejects the call.
  bool read = (... && [&] {
    auto value = call.template arg<Args>(keys[I]);
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    std::get<I>(values).emplace(std::move(*value));
    return true;
  }());
  if (!read) return call.reject(boost::json::value(error));
  call.finish(fn(call, std::move(*std::get<I>(values))...));
}

}  // namespace detail

template <class... Args, class Fn>
Command command(std::string_view name, Run run, std::array<std::string_view, sizeof...(Args)> keys, Fn fn) {
  return Command{name, run, [keys, fn = std::move(fn)](Invocation& call) {
                   detail::call_with_args<Args...>(call, keys, fn, std::index_sequence_for<Args...>{});
                 }};
}

// Runs the command of `call` from `table`; false when the table has no such command.
bool run_command(const std::vector<Command>& table, Invocation& call);

}  // namespace tarvelo::bridge
