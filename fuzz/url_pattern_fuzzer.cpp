// URL patterns: compiling a constructor string and matching URLs against it. Input: the
// pattern, a NUL byte, the URL to match, optionally a NUL byte and a base URL for both.
// Properties: test() and exec() agree; a match is also a match under ignore_case, unless
// an expression says what must not be there (see below); a pattern made from the
// normalised component texts of a compiled one compiles, has the same texts and judges
// the URL the same way. Three cases are left out, as the URL-pattern rules do not keep
// them:
// - a port left as the scheme's default: a component init drops it, while the
//   constructor string's port text, "443'x", only became "443" when it was compiled;
// - a hostname that is the one character "[": "{[}" is judged an IPv6 pattern, but the
//   text written for it, "[", is too short to be one, and as an ordinary host it does
//   not parse;
// - a component whose text holds a group, which may leave two fixed texts joined in the
//   written text (see below); there, the text written a second time must stand.

#include "fuzz_support.h"
#include "support/patterns/url_pattern.h"
#include "support/url/parser.h"

#include <algorithm>
#include <string>

namespace urlpattern = tarvelo::urlpattern;

namespace {

// Whether every component's expression only ever matches more under ignore_case. Case
// folding widens what a character matches, so it also widens what a negation leaves out:
// "[^a]" matches "A", and under ignore_case it does not. The same holds for \D, \S,
// \W, a class subtraction "--", negative lookaround, and \b and \B, whose word
// characters gain U+017F and U+212A. A segment wildcard "[^\/]+?" is the one negation the
// rules write themselves; it leaves out "/" or ".", which have no other case. (Folding also
// adds choice points, so a search near the backtracking limit could stop, and fail
// closed, under ignore_case alone; no run has found one.)
bool folding_only_widens(const urlpattern::UrlPattern& pattern) {
  static constexpr std::string_view kSegmentWildcards[] = {"[^\\/]+?", "[^\\.]+?", "[^]+?"};
  static constexpr std::string_view kNegations[] = {"[^", "\\D", "\\S", "\\W", "\\b", "\\B", "--", "(?!", "(?<!"};
  for (const auto& component : pattern.component_regexps()) {
    std::string source(component.source);
    for (std::string_view wildcard : kSegmentWildcards) {
      for (auto at = source.find(wildcard); at != std::string::npos; at = source.find(wildcard, at)) source.erase(at, wildcard.size());
    }
    for (std::string_view negation : kNegations) {
      if (source.find(negation) != std::string::npos) return false;
    }
  }
  return true;
}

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
  if (result) FUZZ_CHECK(!result->inputs.empty());
  if (result && folding_only_widens(*pattern)) {
    auto folded = urlpattern::UrlPattern::create(pattern_text, base, {.ignore_case = true});
    FUZZ_CHECK(folded.has_value());
    FUZZ_CHECK(folded->test(url_text, base));
  }

  if (pattern->hostname() == "[") return 0;

  // A group that leaves no part (its text canonicalises to nothing, or it is "{}") leaves
  // the fixed texts either side of it as two parts, each canonicalised alone. The written
  // text joins them, and canonicalised together they may differ ("/" and ".." stay "/..",
  // together they become "/") or not parse at all ("28" and "1" become "0.0.0.28" and
  // "0.0.0.1", together "0.0.0.280.0.0.1"). So the round trip is asked only of components
  // whose text has no group; of the others, that the text written the second time stands.
  auto raw = urlpattern::UrlPattern::parse_constructor_string(pattern_text, base);
  FUZZ_CHECK(raw.has_value());
  const auto has_group = [](const std::optional<std::string>& text) {
    return text && text->find('{') != std::string::npos;
  };
  struct Component {
    const std::string& (urlpattern::UrlPattern::*text)() const;
    std::optional<std::string> urlpattern::Init::*raw;
  };
  static constexpr Component kComponents[] = {
      {&urlpattern::UrlPattern::protocol, &urlpattern::Init::protocol},
      {&urlpattern::UrlPattern::username, &urlpattern::Init::username},
      {&urlpattern::UrlPattern::password, &urlpattern::Init::password},
      {&urlpattern::UrlPattern::hostname, &urlpattern::Init::hostname},
      {&urlpattern::UrlPattern::port, &urlpattern::Init::port},
      {&urlpattern::UrlPattern::pathname, &urlpattern::Init::pathname},
      {&urlpattern::UrlPattern::search, &urlpattern::Init::search},
      {&urlpattern::UrlPattern::hash, &urlpattern::Init::hash},
  };

  auto again = urlpattern::UrlPattern::create(init_of(*pattern));
  if (!again) {
    FUZZ_CHECK(std::ranges::any_of(kComponents, [&](const Component& c) { return has_group((*raw).*c.raw); }));
    return 0;
  }
  const auto default_port = tarvelo::url::UrlBuilder::default_port(tarvelo::url::UrlBuilder::classify_scheme(pattern->protocol()));
  const bool default_port_dropped = default_port && pattern->port() == std::to_string(*default_port);
  bool all_kept = true;
  for (const Component& c : kComponents) {
    const std::string& before = ((*pattern).*c.text)();
    const std::string& after = ((*again).*c.text)();
    if (before == after) continue;
    all_kept = false;
    if (c.raw == &urlpattern::Init::port && default_port_dropped && after.empty()) continue;
    FUZZ_CHECK(has_group((*raw).*c.raw));
  }
  if (!all_kept) {
    auto third = urlpattern::UrlPattern::create(init_of(*again));
    FUZZ_CHECK(third.has_value());
    for (const Component& c : kComponents) FUZZ_CHECK(((*third).*c.text)() == ((*again).*c.text)());
    return 0;
  }
  FUZZ_CHECK(again->test(url_text, base) == tested);
  return 0;
}
