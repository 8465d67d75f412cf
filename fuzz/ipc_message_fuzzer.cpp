// The message transport's reader: the text a page posts to the "ipc" message handler.
// Properties: reading the same text twice gives the same message; errors are located
// ("... at line L column C"); headers read are tokens with values free of controls; a
// document is an id or nothing.

#include "bridge/transports.h"
#include "fuzz_support.h"

namespace bridge = tarvelo::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tarvelo::fuzz::as_text(data, size);
  auto first = bridge::read_ipc_message(text);
  auto second = bridge::read_ipc_message(text);
  FUZZ_CHECK(first.has_value() == second.has_value());
  if (!first) {
    FUZZ_CHECK(first.error() == second.error());
    FUZZ_CHECK(first.error().find(" at line ") != std::string::npos || first.error().starts_with("invalid header"));
    return 0;
  }
  FUZZ_CHECK(first->cmd == second->cmd);
  FUZZ_CHECK(first->callback == second->callback);
  FUZZ_CHECK(first->error == second->error);
  FUZZ_CHECK(first->payload == second->payload);
  FUZZ_CHECK(first->headers == second->headers);
  FUZZ_CHECK(first->invoke_key == second->invoke_key);
  FUZZ_CHECK(first->document == second->document);

  FUZZ_CHECK(first->document.empty() || bridge::is_document_id(first->document));
  for (const auto& [name, value] : first->headers) {
    FUZZ_CHECK(!name.empty());
    for (char c : value) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
  }
  return 0;
}
