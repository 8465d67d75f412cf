/*
 * Builds two command families, "image" and "resources", each with its own ServicesSlot that every
 * handler captures and reads through `get()`. "new" moves the RGBA pixels into an `Image` and
 * stores it in the calling web view's resource table with web-view scope. The returned resource id
 * is what later "rgba", "size" and "resources|close" calls pass back as `rid`. "from_bytes" and
 * "from_path" accept their arguments but always answer with a fixed failure text.
 */
#include "shell/commands/image_commands.h"

#include "shell/commands/serviced_family.h"
#include "shell/resources/image.h"

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
namespace json = boost::json;

// No image-file decoder is built in: images arrive as RGBA pixels only.
constexpr std::string_view kNoDecoderForBytes =
    "decoding an image from bytes needs PNG or ICO support, which this program does not include";
constexpr std::string_view kNoDecoderForPath =
    "decoding an image from a path needs PNG or ICO support, which this program does not include";

// Puts the text into the error side of CommandResult as a JSON string, which is how every handler
// here reports a failure.
CommandResult failure(std::string_view text) { return std::unexpected(json::value(text)); }

}  // namespace

std::unique_ptr<Component> make_image_commands() {
  // Each handler captures the shared slot, so all of them reach the same services through it.
  auto slot = std::make_shared<ServicesSlot>();
  using Bytes = std::vector<std::uint8_t>;
  std::vector<bridge::Command> commands = {
      command<Bytes, std::uint32_t, std::uint32_t>(
          "new", Run::Async, {"rgba", "width", "height"},
          [slot](Invocation& call, Bytes rgba, std::uint32_t width, std::uint32_t height) -> CommandResult {
            auto image = std::make_shared<Image>(std::move(rgba), width, height);
            // The entry is keyed by the caller's web view with WebView scope, and the id it
            // returns is the JSON answer. An error from the table is passed on as the failure
            // text.
            auto id = slot->get().resources.add(call.webview(), ResourceScope::WebView, std::move(image));
            if (!id) return failure(id.error());
            return json::value(*id);
          }),
      command<Bytes>("from_bytes", Run::Async, {"bytes"},
                     [](Invocation&, const Bytes&) -> CommandResult { return failure(kNoDecoderForBytes); }),
      command<std::string>("from_path", Run::Async, {"path"},
                           [](Invocation&, const std::string&) -> CommandResult { return failure(kNoDecoderForPath); }),
      command<ResourceId>("rgba", Run::Async, {"rid"}, [slot](Invocation& call, ResourceId rid) -> CommandResult {
        // Looks the id up in the caller's web view only. Any error from the table, such as an
        // unknown id, becomes the failure.
        auto image = slot->get().resources.get<Image>(call.webview(), rid);
        if (!image) return failure(image.error());
        const auto& rgba = (*image)->rgba();
        json::array bytes;
        bytes.reserve(rgba.size());
        // Each byte becomes one JSON number, so a 2×2 RGBA image answers with an array of 16
        // numbers.
        for (std::uint8_t byte : rgba) bytes.push_back(byte);
        return json::value(std::move(bytes));
      }),
      command<ResourceId>("size", Run::Async, {"rid"}, [slot](Invocation& call, ResourceId rid) -> CommandResult {
        auto image = slot->get().resources.get<Image>(call.webview(), rid);
        if (!image) return failure(image.error());
        // The answer is an object such as {"width": 2, "height": 2}.
        return json::value{{"width", (*image)->width()}, {"height", (*image)->height()}};
      }),
  };
  return std::make_unique<ServicedFamily>("image", slot, std::move(commands));
}

std::unique_ptr<Component> make_resources_commands() {
  auto slot = std::make_shared<ServicesSlot>();
  std::vector<bridge::Command> commands = {
      command<ResourceId>("close", Run::Async, {"rid"}, [slot](Invocation& call, ResourceId rid) -> CommandResult {
        // Removes the entry that `rid` names in the caller's web view. Success answers null, and
        // an error from the table is the failure text.
        auto closed = slot->get().resources.close(call.webview(), rid);
        if (!closed) return failure(closed.error());
        return json::value(nullptr);
      }),
  };
  return std::make_unique<ServicedFamily>("resources", slot, std::move(commands));
}

}  // namespace tarvelo::shell
