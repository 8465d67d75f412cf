/*
 * Builds the "path" command family. resolve_directory turns a standard folder, and optionally a
 * path below it, into text using the services the component receives. The other commands compute
 * paths from the page's text with the paths helpers; only resolve also reads the process's current
 * folder. A Reader specialisation lets the folder argument arrive as an integer that is
 * range-checked before it becomes a StandardFolder. The handlers are built at once, but
 * resolve_directory reads its services through a ServicesSlot that ServicedFamily fills on
 * initialisation, so it can run only after that.
 */
#include "shell/commands/path_commands.h"

#include "shell/commands/serviced_family.h"
#include "support/paths/paths.h"

namespace tarvelo::json {

// A standard folder as pages number it, 1 to 23.
template <>
struct Reader<platform::StandardFolder> {
  static std::expected<platform::StandardFolder, Error> read(const boost::json::value& value) {
    // read_integer checks the value against the first and last StandardFolder constants, so a code
    // outside that range fails with this message and never reaches the cast.
    auto code = read_integer(value, platform::kFirstStandardFolder, platform::kLastStandardFolder,
                             "a base directory code from 1 to 23");
    if (!code) return std::unexpected(std::move(code.error()));
    // The cast is valid only because of the range check above.
    return static_cast<platform::StandardFolder>(*code);
  }
};

}  // namespace tarvelo::json

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
namespace json = boost::json;

// Adapts the paths helpers' result: success becomes a JSON string, and failure becomes an error
// reply carrying the helper's own text.
CommandResult text_or_error(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(json::value(result.error()));
  return json::value(*result);
}

}  // namespace

std::unique_ptr<Component> make_path_commands() {
  // The slot is shared by the resolve_directory lambda and the family, which fills it in
  // initialize.
  auto slot = std::make_shared<ServicesSlot>();
  using OptionalText = std::optional<std::string>;
  using Texts = std::vector<std::string>;
  std::vector<bridge::Command> commands = {
      command<platform::StandardFolder, OptionalText>(
          "resolve_directory", Run::Async, {"directory", "path"},
          [slot](Invocation&, platform::StandardFolder directory, const OptionalText& path) -> CommandResult {
            ComponentServices& services = slot->get();
            // The lookup also takes the configured application identifier; when the folder has no
            // location, the call fails with "unknown path".
            auto base = services.folders.standard_folder(directory, services.context.config.identifier);
            if (!base) return std::unexpected(json::value("unknown path"));
            // With no path argument the reply is the folder itself.
            if (!path) return json::value(*base);
            // Below the program's own files a page may name only what is inside them.
            bool confined = directory == platform::StandardFolder::Resource;
            // For the resource folder the page's path is passed through confine before appending;
            // for every other folder it is appended as given.
            return json::value(paths::append(*base, confined ? paths::confine(*path) : *path));
          }),
      command<Texts>("resolve", Run::Async, {"paths"}, [](Invocation&, const Texts& elements) -> CommandResult {
        auto current = paths::current_folder();
        // A failed current-folder read is reported with the helper's text after a fixed prefix.
        if (!current) return std::unexpected(json::value("failed to read current dir: " + current.error()));
        return json::value(paths::resolve(*current, elements));
      }),
      command<std::string>("normalize", Run::Async, {"path"},
                           [](Invocation&, const std::string& path) -> CommandResult {
                             return json::value(paths::normalize(path));
                           }),
      command<Texts>("join", Run::Async, {"paths"}, [](Invocation&, const Texts& elements) -> CommandResult {
        return json::value(paths::join(elements));
      }),
      command<std::string>("dirname", Run::Async, {"path"}, [](Invocation&, const std::string& path) -> CommandResult {
        return text_or_error(paths::dirname(path));
      }),
      command<std::string>("extname", Run::Async, {"path"}, [](Invocation&, const std::string& path) -> CommandResult {
        return text_or_error(paths::extname(path));
      }),
      command<std::string, OptionalText>(
          "basename", Run::Async, {"path", "ext"},
          [](Invocation&, const std::string& path, const OptionalText& ext) -> CommandResult {
            // The string_view points into ext, which outlives the call, and an absent ext is
            // passed on as nullopt.
            return text_or_error(paths::basename(path, ext ? std::optional<std::string_view>(*ext) : std::nullopt));
          }),
      command<std::string>("is_absolute", Run::Async, {"path"},
                           [](Invocation&, const std::string& path) -> CommandResult {
                             return json::value(paths::is_absolute(path));
                           }),
  };
  // The family is named "path", and the shared slot is passed in so initialize can fill it.
  return std::make_unique<ServicedFamily>("path", slot, std::move(commands));
}

}  // namespace tarvelo::shell
