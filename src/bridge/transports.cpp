/*
 * Takes page calls that arrive by either of two routes, hands each call to the dispatcher, and
 * returns the reply in the form that route expects. A scheme request is checked by method, read
 * from its URL, headers and body into an InvokeRequest, and answered with a 200 response whose
 * Shell-Response header says ok or error. A posted string must be a JSON object; its members are
 * checked in text order, and the reply is a script that calls the page's success or error
 * callback. Both routes copy what the responder needs before moving the request into the
 * dispatcher.
 */
#include "bridge/transports.h"

#include <algorithm>
#include <charconv>


#include "support/json/text.h"
#include "support/json/writer.h"
#include "support/utf8.h"

namespace tarvelo::bridge {
namespace {

namespace json = boost::json;

// Replies of up to this many bytes are always inlined as a script literal. Larger object or array
// texts may be wrapped in JSON.parse instead.
constexpr std::size_t kInlineReplyLimit = 10240;
// This is the largest JSON.parse expression allowed. A larger wrapped form falls back to the
// inline text.
constexpr std::size_t kParsedReplyLimit = (std::size_t{1} << 30) - 3;

// Header names are ASCII; comparing them needs no locale.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Printable ASCII or tab: what a header value must be to be read as text.
bool is_visible_text(std::string_view value) {
  // Tab and bytes 0x20 through 0x7E pass. Any other byte fails, including the bytes of multi-byte
  // UTF-8. An empty value passes.
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_token_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty text is not a token, so "text/" or "/json" fails the MIME check.
bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// The essence ("type/subtype", lower case) of a MIME type; nothing when it does not parse.
std::optional<std::string> mime_essence(std::string_view value) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  // For example, "Text/HTML ; charset=utf-8" trims to "Text/HTML". Both halves are tokens and the
  // parameter name "charset" is a token, so the result is "text/html".
  std::string_view essence = trim(value.substr(0, value.find(';')));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view type = essence.substr(0, slash), subtype = essence.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype)) return std::nullopt;
  // Parameters, when present, must be name=value pairs.
  for (std::string_view rest = value.substr(std::min(value.size(), value.find(';'))); !rest.empty();) {
    rest.remove_prefix(1);
    std::string_view parameter = trim(rest.substr(0, rest.find(';')));
    rest = rest.substr(std::min(rest.size(), rest.find(';')));
    if (parameter.empty()) continue;
    auto equals = parameter.find('=');
    if (equals == std::string_view::npos || !is_token(parameter.substr(0, equals))) return std::nullopt;
  }
  std::string out(essence);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

struct HeaderTexts {
  std::string_view name;
  std::string_view missing;
  std::string_view not_text;
};

std::expected<std::string, std::string> required_text_header(const platform::Headers& headers,
                                                             const HeaderTexts& texts) {
  // The value is returned as a copy, so callers can keep it after the headers are moved into the
  // request.
  const std::string* value = find_header(headers, texts.name);
  if (!value) return std::unexpected(std::string(texts.missing));
  if (!is_visible_text(*value)) return std::unexpected(std::string(texts.not_text));
  return *value;
}

// The label only shapes the error text. For "Shell-Callback" with "callback", a missing header
// gives "missing Shell-Callback header".
std::expected<std::uint32_t, std::string> callback_header(const platform::Headers& headers, std::string_view name,
                                                          std::string_view label) {
  std::string which(label);
  auto text = required_text_header(
      headers, {name, "missing " + std::string(name) + " header", "Shell " + which + " header value must be a string"});
  if (!text) return std::unexpected(text.error());
  auto id = parse_decimal_u32(*text);
  if (!id) return std::unexpected("Shell " + which + " header value must be a numeric string");
  return *id;
}

// Any origin may read the response. Shell-Response is exposed so that a cross-origin fetch in the
// page can read whether the call succeeded.
void add_cors(platform::HttpResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
}

platform::HttpResponse plain(int status, std::string text) {
  platform::HttpResponse response{status, {{"Content-Type", "text/plain"}}, std::move(text)};
  add_cors(response);
  return response;
}

// The JSON text of a reply: the result, the bytes as an array of numbers, or the error.
std::string reply_json(const InvokeReply& reply) {
  // A JSON reply's text is returned as it is. Raw bytes become a decimal array: bytes 0x01 and
  // 0xFF give "[1,255]". The reserve allows three digits and a comma per byte, plus the brackets.
  if (auto* ok = std::get_if<JsonReply>(&reply)) return ok->json;
  if (auto* raw = std::get_if<RawReply>(&reply)) {
    std::string out = "[";
    out.reserve(raw->bytes.size() * 4 + 2);
    char digits[4];
    for (std::size_t i = 0; i < raw->bytes.size(); ++i) {
      if (i) out += ',';
      // Each byte is cast to unsigned char, so values run from 0 to 255 and fit the four-char
      // buffer.
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned char>(raw->bytes[i]));
      out.append(digits, end);
    }
    return out + "]";
  }
  return tarvelo::json::to_text(std::get<ErrorReply>(reply).error);
}


}  // namespace

// Gives false when the header is missing, the method is not POST, or the key differs.
bool carries_invoke_key(const platform::HttpRequest& head, std::string_view key) {
  const std::string* sent = find_header(head.headers, "Shell-Invoke-Key");
  return head.method == "POST" && sent && *sent == key;
}

std::expected<InvokeRequest, std::string> read_ipc_request(platform::HttpRequest request) {
  auto url = url::Url::parse(request.url);
  if (!url) return std::unexpected("failed to parse the request URL");
  std::string_view path = url->pathname();
  // The command is the URL path without its leading '/', percent-decoded and made valid UTF-8. For
  // example, "/do%20it" gives "do it".
  std::string command = utf8::to_valid(url::percent_decode(path.empty() ? path : path.substr(1)));

  // With no Content-Type header, the body is read as raw bytes. A header that is not visible text,
  // or has no parsable MIME essence, fails the request. The header as received is kept for the
  // error text.
  std::string content_type = "application/octet-stream";
  std::string content_type_received = content_type;
  if (const std::string* value = find_header(request.headers, "Content-Type")) {
    auto essence = is_visible_text(*value) ? mime_essence(*value) : std::nullopt;
    if (!essence) return std::unexpected("unknown content type");
    content_type = *essence;
    content_type_received = *value;
  }

  // Checks run in this order, and only the first failure is reported: content type, invoke key,
  // Origin (which must parse as a URL), then both callback ids.
  auto key = required_text_header(request.headers, {"Shell-Invoke-Key", "missing Shell-Invoke-Key header",
                                                    "Shell invoke key header value must be a string"});
  if (!key) return std::unexpected(key.error());

  auto origin = required_text_header(request.headers,
                                     {"Origin", "missing Origin header", "Origin header value must be a string"});
  if (!origin) return std::unexpected(origin.error());
  auto origin_url = url::Url::parse(*origin);
  if (!origin_url) return std::unexpected("Origin header is not a valid URL");

  auto success = callback_header(request.headers, "Shell-Callback", "callback");
  if (!success) return std::unexpected(success.error());
  auto error = callback_header(request.headers, "Shell-Error", "error");
  if (!error) return std::unexpected(error.error());

  // The calling document, as the page scripts name it; anything else is not an id.
  std::string document;
  // A value that is not a document id is dropped, leaving the document empty; the request does not
  // fail.
  if (const std::string* value = find_header(request.headers, "Shell-Document"); value && is_document_id(*value)) {
    document = *value;
  }

  InvokeBody body;
  // A JSON request with an empty body reads as an empty object. Any other essence, such as
  // text/plain, fails.
  if (content_type == "application/octet-stream") {
    body = RawBytes{std::move(request.body)};
  } else if (content_type == "application/json") {
    if (request.body.empty()) {
      body = json::object();
    } else {
      auto parsed = tarvelo::json::parse_text(request.body);
      if (!parsed) return std::unexpected(parsed.error());
      body = std::move(*parsed);
    }
  } else {
    return std::unexpected("content type " + content_type_received + " is not implemented");
  }

  return InvokeRequest{.command = std::move(command),
                       .success_callback = *success,
                       .error_callback = *error,
                       .origin = std::move(*origin_url),
                       .body = std::move(body),
                       .headers = std::move(request.headers),
                       .invoke_key = std::move(*key),
                       .document = std::move(document)};
}

platform::HttpResponse ipc_response(InvokeReply reply) {
  platform::HttpResponse response;
  // Status is 200 even for an error reply. The Shell-Response header, not the status, tells the
  // page whether the call failed.
  response.status = 200;
  if (auto* ok = std::get_if<JsonReply>(&reply)) {
    response.headers = {{"Shell-Response", "ok"}, {"Content-Type", "application/json"}};
    response.body = std::move(ok->json);
  } else if (auto* raw = std::get_if<RawReply>(&reply)) {
    response.headers = {{"Shell-Response", "ok"}, {"Content-Type", "application/octet-stream"}};
    response.body = std::move(raw->bytes);
  } else {
    response.headers = {{"Shell-Response", "error"}, {"Content-Type", "application/json"}};
    response.body = tarvelo::json::to_text(std::get<ErrorReply>(reply).error);
  }
  add_cors(response);
  return response;
}

std::string reply_script(InvokeReply reply, std::uint32_t success_callback, std::uint32_t error_callback,
                         std::string_view document) {
  std::uint32_t id = std::holds_alternative<ErrorReply>(reply) ? error_callback : success_callback;
  auto* json_reply = std::get_if<JsonReply>(&reply);
  // A JSON reply's text is moved out rather than copied. Raw and error replies are written by
  // reply_json.
  std::string text = json_reply ? std::move(json_reply->json) : reply_json(reply);
  // A text the writer made from a JSON value is known to parse; only texts that came
  // from elsewhere are checked.
  if (json_reply && !json_reply->well_formed) {
    if (auto parsed = tarvelo::json::parse_text(text); !parsed) {
      id = error_callback;
      // Unparsable text sends the call to the error callback, with the parser's message as a
      // string literal, so the script itself stays valid.
      text = tarvelo::json::string_literal(parsed.error());
    }
  }
  // Large objects and arrays parse faster through JSON.parse than as a script literal.
  bool wrap = false;
  std::size_t value_size = text.size();
  // A 20000-byte array is wrapped if its JSON.parse form fits kParsedReplyLimit. A 20000-byte
  // string starts with a quote and is inlined. value_size tracks the form actually written, for
  // the reserve below.
  if (text.size() > kInlineReplyLimit && (text.front() == '{' || text.front() == '[')) {
    const std::size_t wrapped_size = tarvelo::json::parse_expression_size(text);
    wrap = wrapped_size <= kParsedReplyLimit;
    if (wrap) value_size = wrapped_size;
  }
  // Written once into one buffer: a large reply is not copied again on its way.
  DocumentGuard guard = document_guard(document);
  std::string script = std::move(guard.before);
  // The extra 64 bytes cover the runCallback call text, the id and the punctuation.
  script.reserve(script.size() + value_size + guard.after.size() + 64);
  script += "window.__SHELL_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ", ";
  if (wrap) {
    tarvelo::json::append_parse_expression(script, text);
  } else {
    script += text;
  }
  script += ')';
  script.append(guard.after);
  return script;
}

void handle_ipc_request(Host& host, Dispatcher& dispatcher, std::string_view webview_label,
                        platform::HttpRequest request, platform::SchemeResponder respond) {
  // A CORS preflight is answered at once, allowing any request header, without looking up the web
  // view.
  if (request.method == "OPTIONS") {
    platform::HttpResponse preflight{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
    add_cors(preflight);
    return respond(std::move(preflight));
  }
  if (request.method != "POST") return respond(plain(405, "only POST and OPTIONS are allowed"));
  auto webview = host.find_webview(webview_label);
  // An unknown label or an unreadable request gets status 500 with a plain-text reason, and the
  // dispatcher never sees the call.
  if (!webview) return respond(plain(500, "failed to acquire webview reference"));
  auto call = read_ipc_request(std::move(request));
  if (!call) return respond(plain(500, std::move(call.error())));
  // The responder owns `respond`, so the scheme request is answered whenever the dispatcher
  // replies.
  dispatcher.dispatch(*webview, std::move(*call), Responder([respond = std::move(respond)](InvokeReply reply) {
                        respond(ipc_response(std::move(reply)));
                      }));
}

namespace {

bool is_header_value(std::string_view value) {
  // Control characters other than tab are rejected, and so is DEL; bytes from 0x80 up pass. For
  // example, "a\tb" passes but "a\r\nb" fails.
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

}  // namespace

std::expected<IpcMessage, std::string> read_ipc_message(std::string_view text) {
  namespace reader = tarvelo::json;
  auto parsed = reader::parse_text(text);
  if (!parsed) return std::unexpected(parsed.error());
  // The layout supplies key order and byte positions for error messages. A value that is not an
  // object is reported at the end of the text.
  auto layout = reader::object_layout(text);
  if (!parsed->is_object() || !layout) {
    return std::unexpected(reader::at_position(reader::invalid_type(*parsed, "struct Message"), text, text.size()));
  }
  json::object& object = parsed->get_object();
  IpcMessage message;
  // The indices match kRequired below. The document and options members are optional and have no
  // slot here.
  bool seen[5] = {};  // cmd, callback, error, payload, key
  // Members are checked in the order the text gives them, as a streaming reader would.
  for (const auto& member : layout->members) {
    const json::value& value = object.at(member.key);
    std::optional<std::string> error;
    // On a read failure the error is kept and the field is left untouched. On success the member
    // is marked as seen.
    auto take = [&](auto& field, int index) {
      auto read = reader::read<std::decay_t<decltype(field)>>(value);
      if (!read) {
        error = read.error();
      } else {
        field = std::move(*read);
        if (index >= 0) seen[index] = true;
      }
    };
    if (member.key == "cmd") {
      take(message.cmd, 0);
    } else if (member.key == "callback") {
      take(message.callback, 1);
    } else if (member.key == "error") {
      take(message.error, 2);
    } else if (member.key == "payload") {
      seen[3] = true;  // taken once every member has been checked
    } else if (member.key == "__SHELL_INVOKE_KEY__") {
      take(message.invoke_key, 4);
    } else if (member.key == "__SHELL_DOCUMENT__") {
      // Optional, and only ever an id: other values are ignored like unknown fields.
      if (value.is_string() && is_document_id(value.get_string())) message.document = value.get_string();
    } else if (member.key == "options") {
      // A null options member counts as absent. Otherwise it must be an object. Its headers map,
      // if present and not null, may hold only strings, and the first non-string stops the read.
      // customProtocolIpcBlocked must be a boolean or null, but its value is not kept.
      if (value.is_null()) continue;
      if (!value.is_object()) {
        error = reader::invalid_type(value, "struct Options");
      } else if (const json::value* headers = value.get_object().if_contains("headers");
                 headers && !headers->is_null()) {
        if (!headers->is_object()) {
          error = reader::invalid_type(*headers, "a map");
        } else {
          for (const auto& header : headers->get_object()) {
            if (!header.value().is_string()) {
              error = reader::invalid_type(header.value(), "a string");
              break;
            }
            message.headers.emplace_back(header.key(), header.value().get_string());
          }
        }
      }
      if (!error) {
        const json::value* blocked = value.get_object().if_contains("customProtocolIpcBlocked");
        if (blocked && !blocked->is_null() && !blocked->is_bool()) error = reader::invalid_type(*blocked, "a boolean");
      }
    }
    // Each error points at the end of the offending member's value in the text.
    if (error) return std::unexpected(reader::at_position(*error, text, member.value_end));
  }
  // Missing fields are reported in this order, at the end of the object. A message lacking both
  // callback and payload reports callback.
  static constexpr std::string_view kRequired[] = {"cmd", "callback", "error", "payload", "__SHELL_INVOKE_KEY__"};
  for (int i = 0; i < 5; ++i) {
    if (!seen[i]) return std::unexpected(reader::at_position(reader::missing_field(kRequired[i]), text, layout->end));
  }
  // Headers are checked only after every member has been read, so a type error in any member is
  // reported first.
  for (const auto& [name, value] : message.headers) {
    if (!is_token(name) || !is_header_value(value)) {
      return std::unexpected("invalid header `" + name + "` `" + value + "`");
    }
  }
  // Moved, not copied: a byte array sent by message is an array of a million numbers.
  message.payload = std::move(object["payload"]);
  return message;
}

void handle_ipc_message(Host& host, Dispatcher& dispatcher, std::string_view webview_label, std::string_view text,
                        std::string_view frame_url) {
  auto webview = host.find_webview(webview_label);
  // A missing web view or an unparsable frame URL drops the message silently. A malformed message
  // is logged to the page console, and no callback runs.
  if (!webview) return;
  auto message = read_ipc_message(text);
  if (!message) {
    host.evaluate_script(webview_label, "console.error(" + tarvelo::json::string_literal("JSON error: " + message.error()) + ")");
    return;
  }
  auto origin = url::Url::parse(frame_url);
  if (!origin) return;
  InvokeRequest request{.command = std::move(message->cmd),
                        .success_callback = message->callback,
                        .error_callback = message->error,
                        .origin = std::move(*origin),
                        .body = std::move(message->payload),
                        .headers = std::move(message->headers),
                        .invoke_key = std::move(message->invoke_key),
                        .document = message->document};
  // These values are copied before the request is moved, because the responder may run after this
  // call returns. The host is held by pointer, so it must outlive any pending reply.
  std::uint32_t success = request.success_callback, failure = request.error_callback;
  std::string document = request.document;
  std::string label(webview_label);
  Host* host_ptr = &host;
  dispatcher.dispatch(*webview, std::move(request),
                      Responder([host_ptr, label, success, failure, document](InvokeReply reply) {
                        // Only the calling document may run the reply: the web view may show
                        // another one by the time it is ready.
                        dispatch_script(*host_ptr, label, reply_script(std::move(reply), success, failure, document));
                      }));
}

}  // namespace tarvelo::bridge
