#pragma once
// The two ways a page call arrives: a request to the `ipc` scheme, and a string posted to
// the "ipc" message handler. Each reads the call, hands it to the dispatcher, and sends
// the reply back the way the call came. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/platform.h"

namespace tarvelo::bridge {

// Handles one `ipc` scheme request from the web view labelled `webview_label`.
void handle_ipc_request(Host& host, Dispatcher& dispatcher, std::string_view webview_label,
                        platform::HttpRequest request, platform::SchemeResponder respond);

// Handles one string posted to the "ipc" message handler from the top frame at `frame_url`.
void handle_ipc_message(Host& host, Dispatcher& dispatcher, std::string_view webview_label, std::string_view text,
                        std::string_view frame_url);

// True for a POST whose Shell-Invoke-Key header is `key`.
bool carries_invoke_key(const platform::HttpRequest& head, std::string_view key);

// The fetch transport's reading of a request: the invoke request, or the reason it is
// unreadable (answered with status 500). The body and headers are moved out of `request`.
std::expected<InvokeRequest, std::string> read_ipc_request(platform::HttpRequest request);

// A string posted to the "ipc" message handler, as read.
struct IpcMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  boost::json::value payload;
  platform::Headers headers;
  std::string invoke_key;
  std::string document;
};

// The message transport's reading of a posted string: the message, or the JSON reader's
// text for why it is unreadable.
std::expected<IpcMessage, std::string> read_ipc_message(std::string_view text);

// The HTTP response for a reply, with the cross-origin headers every response carries.
platform::HttpResponse ipc_response(InvokeReply reply);

// The script that hands a reply to the page's callback, for the message transport; run
// only in `document` when one is given (see for_document).
std::string reply_script(InvokeReply reply, std::uint32_t success_callback, std::uint32_t error_callback,
                         std::string_view document = {});

}  // namespace tarvelo::bridge
