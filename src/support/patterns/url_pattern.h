#pragma once
// URL patterns as the WHATWG URL Pattern Standard defines them: a pattern per URL
// component (protocol, username, password, hostname, port, pathname, search, hash), built
// from a whole-URL pattern string or from separate component patterns, and matched against
// URLs.
//
// A pattern is compiled once; test() and exec() then only match. Components that are a
// lone "*" match without work and components that are fixed text match by comparison, so
// testing an already-parsed URL against a pattern such as "https://app.tarvelo.com" with
// wildcard path, search and hash costs a few string comparisons. Other components run a
// regular expression (see support/patterns/regexp.h for what the engine accepts).
//
// Threads: creation from any thread; a UrlPattern is immutable, so test() and exec() may
// run on any number of threads at once.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/url/url.h"

namespace tarvelo::urlpattern {

// Component patterns (or, as input, component values), with an optional base URL that
// supplies the components this init leaves out.
struct Init {
  std::optional<std::string> protocol{}, username{}, password{}, hostname{}, port{}, pathname{}, search{}, hash{},
      base_url{};
  bool operator==(const Init&) const = default;
};

struct Options {
  bool ignore_case = false;
};

// One component of a match: the canonical input value and the value of every group, by
// name (numbered groups are named "0", "1", ...), nothing for an optional group that did
// not take part.
struct ComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
  bool operator==(const ComponentResult&) const = default;
};

using MatchInput = std::variant<std::string, Init>;

// A component's expression: ECMAScript source for the flags "v", or "vi" when it ignores
// case.
struct ComponentRegexp {
  std::string_view source;
  bool ignore_case = false;
};

struct MatchResult {
  std::vector<MatchInput> inputs;  // the input, then the base URL text when one was given
  ComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // Parses a constructor string into the init it denotes, without the defaults that the
  // constructor then fills in; callers may adjust it before compiling. Fails when the
  // text does not split into components, or when it is relative and no base URL is given.
  static std::expected<Init, std::string> parse_constructor_string(std::string_view input,
                                                                   std::optional<std::string_view> base_url = {});

  static std::expected<UrlPattern, std::string> create(std::string_view input,
                                                       std::optional<std::string_view> base_url = {},
                                                       Options options = {});
  static std::expected<UrlPattern, std::string> create(const Init& init, Options options = {});

  // Whether every component of the URL matches. The URL is used as it is.
  bool test(const url::Url& url) const;
  // Parses the input (against the base URL when given) first; false when it does not
  // parse.
  bool test(std::string_view input, std::optional<std::string_view> base_url = {}) const;
  // Canonicalises the component values of the init first (resolving them against its base
  // URL); false when that fails.
  bool test(const Init& input) const;

  std::optional<MatchResult> exec(const url::Url& url) const;
  std::optional<MatchResult> exec(std::string_view input, std::optional<std::string_view> base_url = {}) const;
  std::optional<MatchResult> exec(const Init& input) const;

  // The normalised pattern text of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  // The regular expression of each component, in the order protocol, username, password,
  // hostname, port, pathname, search, hash. For comparing engines.
  std::array<ComponentRegexp, 8> component_regexps() const;

  // Whether any component uses a regular-expression group "(...)".
  bool has_regexp_groups() const;

 private:
  struct Compiled;  // the eight compiled components; shared by copies, never changed
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tarvelo::urlpattern
