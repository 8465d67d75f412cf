// The URL parser. Input: the URL text, optionally followed by a NUL byte and a base URL.
// Properties: a parsed URL's serialisation parses again to the same URL, alone and against
// any base; its components are pieces of that serialisation; the origin of a special URL
// parses to itself.

#include "fuzz_support.h"
#include "support/url/url.h"

using tarvelo::url::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tarvelo::fuzz::as_text(data, size);
  std::string_view text = tarvelo::fuzz::take_until(input, '\0');
  std::string_view base_text = input;

  std::optional<Url> base = base_text.empty() ? std::nullopt : Url::parse(base_text);
  std::optional<Url> url = Url::parse(text, base ? &*base : nullptr);
  if (!url) return 0;

  const std::string& href = url->href();
  std::optional<Url> again = Url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(again->origin() == url->origin());
  // An absolute URL does not depend on the base it is parsed against.
  if (base) {
    std::optional<Url> against_base = Url::parse(href, &*base);
    FUZZ_CHECK(against_base && against_base->href() == href);
  }

  FUZZ_CHECK(href.starts_with(url->protocol()));
  FUZZ_CHECK(href.find(url->pathname()) != std::string::npos);
  FUZZ_CHECK(href.ends_with(url->hash()));
  FUZZ_CHECK(url->search().empty() || url->search().front() == '?');
  FUZZ_CHECK(url->hash().empty() || url->hash().front() == '#');

  std::string origin = url->origin();
  if (origin != "null") {
    std::optional<Url> origin_url = Url::parse(origin);
    FUZZ_CHECK(origin_url.has_value());
    FUZZ_CHECK(origin_url->origin() == origin);
  }

  // A setter run with the value the getter gives changes nothing (an empty query or
  // fragment reads as "" and setting "" removes it, so those are left out).
  Url copy = *url;
  if (!url->search().empty()) {
    copy.set_search(url->search());
    FUZZ_CHECK(copy.href() == href);
  }
  if (!url->hash().empty()) {
    copy.set_hash(url->hash());
    FUZZ_CHECK(copy.href() == href);
  }
  return 0;
}
