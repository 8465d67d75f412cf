// The `ipc` scheme's request reader. Input, like an HTTP request: the method, a newline,
// the URL, a newline, header lines "Name: value" up to an empty line, then the body.
// Properties: reading the same request twice gives the same call; a call read names the
// key, callbacks and document its headers carry; its command is valid UTF-8; a JSON body
// written out and read again is the same value, as a page reads it.

#include <string>

#include "bridge/transports.h"
#include "fuzz_support.h"
#include "support/json/text.h"
#include "support/json/writer.h"
#include "support/utf8.h"

namespace bridge = tarvelo::bridge;
using tarvelo::fuzz::take_until;

namespace {

tarvelo::platform::HttpRequest request_of(std::string_view input) {
  tarvelo::platform::HttpRequest request;
  request.method = take_until(input, '\n');
  request.url = take_until(input, '\n');
  while (!input.empty()) {
    std::string_view line = take_until(input, '\n');
    if (line.empty()) break;
    std::string_view name = take_until(line, ':');
    if (line.starts_with(' ')) line.remove_prefix(1);
    request.headers.emplace_back(name, line);
  }
  request.body = input;
  return request;
}

bool same_body(const bridge::InvokeBody& a, const bridge::InvokeBody& b) {
  if (a.index() != b.index()) return false;
  if (auto* raw = std::get_if<bridge::RawBytes>(&a)) return raw->bytes == std::get<bridge::RawBytes>(b).bytes;
  return std::get<boost::json::value>(a) == std::get<boost::json::value>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tarvelo::platform::HttpRequest request = request_of(tarvelo::fuzz::as_text(data, size));
  auto first = bridge::read_ipc_request(request);
  auto second = bridge::read_ipc_request(request);
  FUZZ_CHECK(first.has_value() == second.has_value());
  if (!first) {
    FUZZ_CHECK(first.error() == second.error());
    FUZZ_CHECK(!first.error().empty());
    return 0;
  }
  FUZZ_CHECK(first->command == second->command);
  FUZZ_CHECK(first->success_callback == second->success_callback);
  FUZZ_CHECK(first->error_callback == second->error_callback);
  FUZZ_CHECK(first->origin == second->origin);
  FUZZ_CHECK(first->headers == second->headers);
  FUZZ_CHECK(first->invoke_key == second->invoke_key);
  FUZZ_CHECK(first->document == second->document);
  FUZZ_CHECK(same_body(first->body, second->body));

  FUZZ_CHECK(tarvelo::utf8::is_valid(first->command));
  const std::string* key = bridge::find_header(request.headers, "Shell-Invoke-Key");
  FUZZ_CHECK(key && *key == first->invoke_key);
  FUZZ_CHECK(first->document.empty() || bridge::is_document_id(first->document));
  const std::string* callback = bridge::find_header(request.headers, "Shell-Callback");
  FUZZ_CHECK(callback && bridge::parse_decimal_u32(*callback) == first->success_callback);

  if (auto* value = std::get_if<boost::json::value>(&first->body)) {
    auto reread = tarvelo::json::parse_text(tarvelo::json::to_text(*value));
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(tarvelo::fuzz::same_for_page(*value, *reread));
  }
  return 0;
}
