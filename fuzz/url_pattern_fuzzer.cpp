// URL patterns: compiling a constructor string and matching URLs against it. Input: the
// pattern, a NUL byte, the URL to match, optionally a NUL byte and a base URL for both.
// Properties: test() and exec() agree; a match is also a match under ignore_case; a
// pattern made from the normalised component texts of a compiled one compiles, has the
// same texts and judges the URL the same way. Two cases are left out, as the URL-pattern
// rules do not keep them:
// - a port left as the scheme's default: a component init drops it, while the
//   constructor string's port text, "443'x", only became "443" when it was compiled;
// - a hostname that is the one character "[": "{[}" is judged an IPv6 pattern, but the
//   text written for it, "[", is too short to be one, and as an ordinary host it does
//   not parse;
// - a pathname whose text, written from its parts, joins two fixed texts (see below).

#include "fuzz_support.h"
#include "support/patterns/url_pattern.h"
#include "support/url/parser.h"

#include <string>

namespace urlpattern = tarvelo::urlpattern;

namespace {

// The component init made from the normalised component texts of `pattern`.
urlpattern::Init init_of(const urlpattern::UrlPattern& pattern) {
  return urlpattern::Init{.protocol = pattern.protocol(),
                          .username = pattern.username(),
                          .password = pattern.password(),
                          .hostname = pattern.hostname(),
                          .port = pattern.port(),
                          .pathname = pattern.pathname(),
                          .search = pattern.search(),
                          // A component init loses one leading "#" of its hash, as the
                          // constructor string's hash did; escaped, it stays.
                          .hash = pattern.hash().starts_with('#') ? "\\" + pattern.hash() : pattern.hash()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tarvelo::fuzz::as_text(data, size);
  std::string_view pattern_text = tarvelo::fuzz::take_until(input, '\0');
  std::string_view url_text = tarvelo::fuzz::take_until(input, '\0');
  std::optional<std::string_view> base;
  if (!input.empty()) base = input;

  auto pattern = urlpattern::UrlPattern::create(pattern_text, base);
  if (!pattern) {
    FUZZ_CHECK(!pattern.error().empty());
    return 0;
  }
  bool tested = pattern->test(url_text, base);
  auto result = pattern->exec(url_text, base);
  FUZZ_CHECK(tested == result.has_value());
  if (result) {
    FUZZ_CHECK(!result->inputs.empty());
    auto folded = urlpattern::UrlPattern::create(pattern_text, base, {.ignore_case = true});
    FUZZ_CHECK(folded.has_value());
    FUZZ_CHECK(folded->test(url_text, base));
  }

  if (pattern->hostname() == "[") return 0;
  auto again = urlpattern::UrlPattern::create(init_of(*pattern));
  FUZZ_CHECK(again.has_value());
  const auto default_port = tarvelo::url::UrlBuilder::default_port(tarvelo::url::UrlBuilder::classify_scheme(pattern->protocol()));
  const bool default_port_dropped = default_port && pattern->port() == std::to_string(*default_port);
  FUZZ_CHECK(again->protocol() == pattern->protocol());
  FUZZ_CHECK(again->username() == pattern->username());
  FUZZ_CHECK(again->password() == pattern->password());
  FUZZ_CHECK(again->hostname() == pattern->hostname());
  if (default_port_dropped) {
    FUZZ_CHECK(again->port().empty());
    return 0;
  }
  FUZZ_CHECK(again->port() == pattern->port());
  if (again->pathname() != pattern->pathname()) {
    // Fixed texts either side of a part that left no trace are joined in the written
    // text, and dot segments are resolved over the whole of it: "/" and ".." canonicalised
    // apart stay "/..", together they become "/". The text written then must be stable.
    auto third = urlpattern::UrlPattern::create(init_of(*again));
    FUZZ_CHECK(third.has_value());
    FUZZ_CHECK(third->pathname() == again->pathname());
    return 0;
  }
  FUZZ_CHECK(again->search() == pattern->search());
  FUZZ_CHECK(again->hash() == pattern->hash());
  FUZZ_CHECK(again->test(url_text, base) == tested);
  return 0;
}
