/*
 * Turns a page call into an "ipc" scheme request sent to the headless driver, then waits for the
 * driver's response line. fetch() builds the request from a Call, adding headers only for the
 * fields that are set, percent-encoding the command into the URL and choosing a text or base64
 * body. invoke() wraps fetch() for the common case and decodes the response into a Reply.
 */
#include "page_calls.h"

#include <cctype>
#include <cstdio>

namespace tarvelo::testing {

namespace json = boost::json;

boost::json::object fetch(DriverSession& session, const Call& call) {
  // The static counter gives every request a distinct id across all sessions in the process.
  static int next_id = 0;
  int id = ++next_id;
  json::array headers;
  auto add = [&](const char* name, const std::optional<std::string>& value) {
    if (value) headers.push_back(json::array{name, json::string(*value)});
  };
  if (!call.content_type.empty()) add("Content-Type", call.content_type);
  add("Shell-Callback", call.callback);
  add("Shell-Error", call.error);
  // An explicit key takes precedence over the session's own. omit_key sends no key at all.
  if (!call.omit_key) add("Shell-Invoke-Key", call.key ? call.key : session.invoke_key());
  add("Origin", call.origin);
  add("Shell-Document", call.document);
  std::string encoded;
  // Letters, digits, '-', '_' and '.' pass through, and every other byte becomes %XX in upper-case
  // hex, so "plugin:menu|new" becomes "plugin%3Amenu%7Cnew".
  for (unsigned char c : call.command) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      encoded += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  json::object op{{"op", "scheme"}, {"id", id}, {"method", call.method},
                  {"url", "ipc://localhost/" + encoded}, {"headers", headers}};
  // A base64 body, when set, replaces the text body.
  if (call.body_base64) {
    op["body_base64"] = *call.body_base64;
  } else {
    op["body"] = call.body;
  }
  session.send(op);
  return session.next("response");
}

Reply invoke(DriverSession& session, const std::string& command, const json::value& args, const std::string& document) {
  Call call{.command = command, .body = json::serialize(args)};
  // An empty document string means the Shell-Document header is left out.
  if (!document.empty()) call.document = document;
  auto response = fetch(session, call);
  Reply reply;
  const auto& headers = response.at("headers").as_array();
  // Success is read from the value of the first response header only. A response with no headers
  // counts as an error.
  reply.ok = !headers.empty() && headers[0].as_array()[1].as_string() == "ok";
  // The body must be JSON text, or json::parse throws.
  reply.value = json::parse(response.at("body").as_string());
  return reply;
}

}  // namespace tarvelo::testing
