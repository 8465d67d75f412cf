/*
 * Compiles and matches URL patterns, one compiled Component for each of the eight URL components.
 * A pattern string is first split into an Init by ConstructorStringParser. process_init then fills
 * gaps from a base URL, and the components compile in order, so the pathname rules can depend on
 * the already compiled protocol. Each component's parts become a regular expression, with lone
 * wildcards and fixed text short-cut at match time. Inputs to test and exec go through the same
 * canonicalisation as fixed pattern text. Every component must then match, and exec also collects
 * the named groups.
 */
#include "support/patterns/url_pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

#include "support/patterns/regexp.h"
#include "support/patterns/unicode_tables.h"
#include "support/patterns/url_pattern_parser.h"

namespace tarvelo::urlpattern {
namespace {

using Text = std::expected<std::string, std::string>;

// A compiled component. Lone wildcards and fixed text are recognised at compile time so
// that matching them needs no expression.
struct Component {
  // FullWildcard accepts anything without running the expression, FixedText compares against
  // fixed_text, and Expression runs the compiled expression.
  enum class Kind { FullWildcard, FixedText, Expression };
  Kind kind = Kind::FullWildcard;
  std::string pattern;     // normalised pattern text
  std::string regexp;      // the expression's source text
  std::string fixed_text;  // Kind::FixedText: the one value that matches
  bool ignore_case = false;
  // True when any part is a custom regular-expression group; UrlPattern::has_regexp_groups reports
  // this.
  bool has_regexp_groups = false;
  std::optional<regexp::Regex> expression;                  // always set; run for Kind::Expression
  std::vector<std::pair<std::string, std::size_t>> groups;  // name, capture index

  // Case-sensitive fixed text is compared byte for byte here. Case-insensitive fixed text and
  // expressions go through matches_slowly.
  bool matches(std::string_view input) const {
    if (kind == Kind::FullWildcard) return true;
    if (kind == Kind::FixedText && !ignore_case) return input == fixed_text;
    return matches_slowly(input);
  }
  bool matches_slowly(std::string_view input) const;
  std::optional<ComponentResult> match(std::string_view input) const;
};

enum class InitType { Pattern, Url };

// The same list serves is_special_scheme, which checks exact text, and matches_special_scheme,
// which asks whether a compiled protocol pattern accepts any entry.
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

bool is_special_scheme(std::string_view scheme) {
  return std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), scheme) != kSpecialSchemes.end();
}

// Returns empty for schemes without a default port, including "file", so the comparisons below
// never drop a port for them.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

std::string_view without_leading(std::string_view text, char c) {
  if (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

// Builds a message such as: Invalid port 'abc'.
std::unexpected<std::string> invalid(std::string_view what, std::string_view value) {
  return std::unexpected("Invalid " + std::string(what) + " '" + std::string(value) + "'");
}

// --- Canonicalisation of component text -------------------------------------------------
// Fixed text in patterns and component values of inputs go through the URL parser the same
// way, so that a pattern written with "Example.COM" matches the canonical "example.com".

std::optional<url::Url> dummy_url(std::string_view host = "dummy.invalid") {
  // A fresh dummy URL is built on every call because the setters change it. If parsing fails,
  // there is no value, and callers report the input as invalid.
  return url::Url::parse("https://" + std::string(host) + "/");
}

Text canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = url::Url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return invalid("protocol", value);
  return std::string(parsed->scheme());
}

// The canonical form is whatever the username setter stores on a dummy URL; the password is
// handled the same way below.
Text canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  auto dummy = dummy_url();
  if (!dummy) return invalid("username", value);
  dummy->set_username(value);
  return std::string(dummy->username());
}

Text canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  auto dummy = dummy_url();
  if (!dummy) return invalid("password", value);
  dummy->set_password(value);
  return std::string(dummy->password());
}

Text canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // The setter leaves the URL unchanged when the value does not parse. Two dummies with
  // different hosts tell that apart from a value that canonicalises to the dummy's host.
  auto first = dummy_url("a.invalid");
  auto second = dummy_url("b.invalid");
  if (!first || !second) return invalid("hostname", value);
  first->set_hostname(value);
  second->set_hostname(value);
  // If both dummies are unchanged, the setter rejected the value. If only one is unchanged, the
  // value canonicalised to that dummy's host, and first still holds the right result.
  if (first->hostname() == "a.invalid" && second->hostname() == "b.invalid") return invalid("hostname", value);
  return std::string(first->hostname());
}

// Checks IPv6 text character by character: only hex digits, brackets and colons pass, and letters
// are lowercased, so [::AB] becomes [::ab].
Text canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return result;
}

// The URL parser's port state with a state override, which the port setter cannot report
// on: leading digits make the port, anything after them is ignored, no digits or a value
// above 65535 fail. The scheme's default port canonicalises to no port.
Text canonicalize_port(std::string_view value, std::optional<std::string_view> protocol = std::nullopt) {
  if (value.empty()) return std::string();
  std::string digits;
  for (char c : value) {
    // Tabs, newlines and carriage returns are skipped, and the first other non-digit ends the
    // port; for example, 8080abc gives 8080.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c < '0' || c > '9') break;
    digits += c;
  }
  if (digits.empty()) return invalid("port", value);
  std::uint32_t number = 0;
  // Checking after each digit keeps the number from overflowing on long digit strings; 99999 fails
  // at its fifth digit.
  for (char c : digits) {
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number > 65535) return invalid("port", value);
  }
  // to_string drops leading zeros, so 0080 becomes 80 and can then equal the default port.
  std::string result = std::to_string(number);
  // A default port is dropped only when a protocol is given; for example, 443 with https becomes
  // empty.
  if (protocol && result == default_port(*protocol)) return std::string();
  return result;
}

Text canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A path that does not start with "/" is given a throw-away first segment so that the
  // parser treats it as relative text rather than a path of its own.
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  auto dummy = dummy_url();
  if (!dummy) return invalid("pathname", value);
  dummy->set_pathname(modified);
  std::string result(dummy->pathname());
  // Removes the "/-" added above: foo/bar becomes /-foo/bar for the setter and then foo/bar again.
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

// The opaque-path state of the URL parser: C0 controls and non-ASCII code points are
// percent-encoded, tabs and newlines dropped, and "?" or "#" end the path.
Text canonicalize_opaque_pathname(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '?' || c == '#') break;
    // Works on bytes, so each byte of a multi-byte UTF-8 character becomes its own %XX; for
    // example, é (C3 A9) becomes %C3%A9. DEL (0x7F) is encoded as well.
    if (byte < 0x20 || byte > 0x7E) {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

Text canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  auto dummy = dummy_url();
  if (!dummy) return invalid("search", value);
  // The setter drops one leading "?"; supply it so that one in the value survives.
  dummy->set_search("?" + std::string(value));
  return std::string(without_leading(dummy->search(), '?'));
}

Text canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  auto dummy = dummy_url();
  if (!dummy) return invalid("hash", value);
  // Uses the same leading-marker trick as the search, with '#'.
  dummy->set_hash("#" + std::string(value));
  return std::string(without_leading(dummy->hash(), '#'));
}

// --- Processing an init ------------------------------------------------------------------

std::string process_base_url_string(std::string_view input, InitType type) {
  // For patterns, base URL values go through escape_pattern_string; for URL inputs they are used
  // as they are.
  return type == InitType::Pattern ? escape_pattern_string(input) : std::string(input);
}

// For patterns, an escaped slash "\/" or a group opening "{/" also counts as absolute; URL inputs
// need a literal leading slash.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Builds the result in three layers: defaults, then base URL values, then the explicit fields. A
// base component is inherited only when no more specific component is given; for example, an
// explicit hostname stops port, pathname, search and hash from being inherited but keeps the base
// protocol. Patterns never inherit the base username or password. For URL inputs the explicit
// values are canonicalised; for patterns they are taken as written, apart from stripping a
// trailing ':' from the protocol and a leading '?' or '#'.
std::expected<Init, std::string> process_init(const Init& init, InitType type, const Init& defaults) {
  Init result = defaults;
  // The result never carries a base URL, because its values are merged into the fields here.
  result.base_url.reset();
  std::optional<url::Url> base;
  if (init.base_url) {
    base = url::Url::parse(*init.base_url);
    if (!base) return invalid("base URL", *init.base_url);
    if (!init.protocol) result.protocol = process_base_url_string(base->scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(base->username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(base->password(), type);
    }
    if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(base->hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = std::string(base->port());
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base->pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(without_leading(base->search(), '?'), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(without_leading(base->hash(), '#'), type);
    }
  }
  const bool pattern = type == InitType::Pattern;
  // assign stores a successful value and fail passes on its error. Each field returns at its first
  // failure.
  const auto assign = [](std::optional<std::string>& field, Text value) -> bool {
    if (!value) return false;
    field = std::move(*value);
    return true;
  };
  const auto fail = [&](Text value) { return std::unexpected(value.error()); };
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    if (!stripped.empty() && stripped.back() == ':') stripped.remove_suffix(1);
    Text value = pattern ? Text(std::string(stripped)) : canonicalize_protocol(stripped);
    if (!assign(result.protocol, value)) return fail(value);
  }
  if (init.username) {
    Text value = pattern ? Text(*init.username) : canonicalize_username(*init.username);
    if (!assign(result.username, value)) return fail(value);
  }
  if (init.password) {
    Text value = pattern ? Text(*init.password) : canonicalize_password(*init.password);
    if (!assign(result.password, value)) return fail(value);
  }
  if (init.hostname) {
    Text value = pattern ? Text(*init.hostname) : canonicalize_hostname(*init.hostname);
    if (!assign(result.hostname, value)) return fail(value);
  }
  if (init.port) {
    std::optional<std::string_view> protocol;
    // The port is canonicalised against the protocol settled above, whether explicit or inherited,
    // so that protocol's default port is dropped.
    if (result.protocol) protocol = *result.protocol;
    Text value = pattern ? Text(*init.port) : canonicalize_port(*init.port, protocol);
    if (!assign(result.port, value)) return fail(value);
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the directory of the base path; for example, base
    // /a/b and pathname c give /a/c. Opaque-path bases and absolute pathnames are left alone, and
    // a base path with no slash leaves the pathname as it is.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    Text value = Text(std::move(pathname));
    if (!pattern) {
      // An empty or special protocol uses the hierarchical path rules; any other protocol uses the
      // opaque-path rules.
      const std::string_view protocol = result.protocol ? std::string_view(*result.protocol) : std::string_view();
      value = (protocol.empty() || is_special_scheme(protocol)) ? canonicalize_pathname(*value)
                                                                : canonicalize_opaque_pathname(*value);
    }
    if (!assign(result.pathname, value)) return fail(value);
  }
  if (init.search) {
    const std::string_view stripped = without_leading(*init.search, '?');
    Text value = pattern ? Text(std::string(stripped)) : canonicalize_search(stripped);
    if (!assign(result.search, value)) return fail(value);
  }
  if (init.hash) {
    const std::string_view stripped = without_leading(*init.hash, '#');
    Text value = pattern ? Text(std::string(stripped)) : canonicalize_hash(stripped);
    if (!assign(result.hash, value)) return fail(value);
  }
  return result;
}

// --- Compiling components ----------------------------------------------------------------

std::expected<Component, std::string> compile_component(std::string_view input, const EncodingCallback& encode,
                                                         const ComponentOptions& options) {
  // Parses the pattern into parts, generates the expression source with its group list, and
  // compiles it with the ignore-case flag. The expression is compiled even for the kinds that skip
  // it when matching.
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  GeneratedRegexp generated = generate_regexp(*parts, options);
  auto expression = regexp::Regex::compile(generated.source, regexp::Flags{options.ignore_case});
  if (!expression) return std::unexpected(expression.error());
  Component component;
  component.pattern = generate_pattern_string(*parts, options);
  component.regexp = std::move(generated.source);
  component.expression = std::move(*expression);
  component.groups = std::move(generated.groups);
  component.ignore_case = options.ignore_case;
  component.has_regexp_groups =
      std::any_of(parts->begin(), parts->end(), [](const Part& part) { return part.type == PartType::Regexp; });
  // True when the pattern is a single part of the given type with no modifier, prefix or suffix;
  // for example, "*" gives FullWildcard and "foo" gives FixedText.
  const auto lone = [&](PartType type) {
    return parts->size() == 1 && parts->front().type == type && parts->front().modifier == PartModifier::None &&
           parts->front().prefix.empty() && parts->front().suffix.empty();
  };
  if (lone(PartType::FullWildcard)) {
    // Canonical component values never contain line terminators, so ".*" takes them all.
    component.kind = Component::Kind::FullWildcard;
  } else if (parts->empty()) {
    // An empty part list accepts only the empty string, so it becomes fixed text with an empty
    // fixed_text.
    component.kind = Component::Kind::FixedText;
  } else if (lone(PartType::FixedText)) {
    component.kind = Component::Kind::FixedText;
    component.fixed_text = parts->front().value;
  } else {
    component.kind = Component::Kind::Expression;
  }
  return component;
}

// True when the protocol pattern accepts at least one special scheme; for example, "http{s}?" does
// and "foo" does not.
bool matches_special_scheme(const Component& protocol) {
  return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                     [&](std::string_view scheme) { return protocol.matches(scheme); });
}

// Compares the strings one code point at a time after simple case folding. Each comparison decodes
// one code point from each side, which advances i and j, and both sides must end together, so a
// proper prefix is not equal.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (unicode::simple_case_fold(unicode::decode_utf8(a, i)) != unicode::simple_case_fold(unicode::decode_utf8(b, j))) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

// --- Splitting a whole-URL pattern into components ----------------------------------------

class ConstructorStringParser {
 public:
  // input_ is a view, so the text must outlive the parser.
  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  // Walks the tokens once, and state_ says which component is being collected. Tokens inside {}
  // groups are passed over, so their punctuation does not switch components. Each component string
  // is the input text from component_start_ up to the token that ends it.
  std::expected<Init, std::string> run() {
    // The lenient policy cannot fail.
    tokens_ = *tokenize(input_, TokenizePolicy::Lenient);
    while (token_index_ < tokens_.size()) {
      // change_state and the rewinds set this to zero, so the same token, or the rewound one, is
      // examined next.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // Reaching the end while still in Init means no protocol suffix was found. The input is
        // then reread from the start as a relative pattern beginning with a hash, a search or a
        // pathname.
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        // An authority that never found an '@' is reread as a hostname.
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Any other state stores the text it collected and stops.
        change_state(State::Done, 0);
        break;
      }
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Inside a group only a closing token is handled further; it falls through to step() with
      // the depth already lowered.
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (!step()) return std::unexpected(error_);
      token_index_ += token_increment_;
    }
    // A hostname without a port leaves the port empty, so the pattern accepts only the empty port
    // rather than any port.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

  // Handles one token in the current state, and returns false only when compiling the protocol
  // fails.
  bool step() {
    switch (state_) {
      case State::Init:
        // Init scans ahead for the ':' that ends a protocol; once it is found, the input is reread
        // from the start in Protocol state.
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          // Whether the protocol can be special decides both the next state here and the default
          // empty pathname in change_state.
          if (!compute_protocol_matches_special_scheme()) return false;
          State next = State::Pathname;
          std::size_t skip = 1;
          // "://" skips the colon and both slashes into Authority. A special scheme without the
          // slashes, such as http:foo, still goes to Authority, and any other protocol goes to
          // Pathname.
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // Authority only scans ahead. An '@' means there is user info, so the authority is reread
        // as Username; a '/', '?' or '#' before any '@' rereads it as Hostname.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::Username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_password_prefix()) {
          change_state(State::Password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // Brackets are counted so that a ':' inside an IPv6 address is not taken as the start of
        // the port.
        if (is_ipv6_open()) {
          ++ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --ipv6_bracket_depth_;
        } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
          change_state(State::Port, 1);
        } else if (is_pathname_start()) {
          // A skip of zero keeps the '/' as the first character of the pathname.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_pathname_start()) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return true;
  }

  // Init, Authority and Done collect no component, so they return nullptr.
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool one_of(State state, std::initializer_list<State> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
  }

  void change_state(State new_state, std::size_t skip) {
    if (auto* target = field(state_)) *target = make_component_string();
    // Leaving Init or entering Done fills in nothing.
    if (state_ != State::Init && new_state != State::Done) {
      const bool before_host = one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password});
      if (before_host && one_of(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      const bool before_path = before_host || one_of(state_, {State::Hostname, State::Port});
      if (before_path && one_of(new_state, {State::Search, State::Hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((before_path || state_ == State::Pathname) && new_state == State::Hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    // Zero stops run() from stepping past the token just moved to.
    token_increment_ = 0;
  }

  // Moves back to the start of the current component so its tokens are read again in the new
  // state.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Indices past the end map to the last token, so the look-ahead checks never read out of range.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // Only plain, escaped or invalid single-character tokens count; the same character used as
  // pattern syntax, such as a '?' modifier, does not.
  bool is_non_special_pattern_char(std::size_t index, char value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, '/') && is_non_special_pattern_char(token_index_ + 2, '/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, '@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, '/'); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, '#'); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, '['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, ']'); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, '?')) return true;
    // Past this point only a '?' of some other token type, that is a modifier, is considered.
    if (tokens_[token_index_].value != "?") return false;
    // A "?" modifier after a group belongs to that group; elsewhere it starts the search.
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    // A '?' after a name, regexp, close or asterisk modifies that token; so in /:id? it stays in
    // the pathname, while in /foo? it starts the search.
    return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
           previous != TokenType::Asterisk;
  }

  // Returns the input bytes from the index of the component's first token up to, but not
  // including, the current token.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = safe_token(component_start_).index;
    return std::string(input_.substr(start, token.index - start));
  }

  // Compiles the protocol collected so far with default options to find out whether it can match a
  // special scheme; a compile error becomes the parser's error.
  bool compute_protocol_matches_special_scheme() {
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, default_component_options());
    if (!protocol) {
      error_ = protocol.error();
      return false;
    }
    protocol_matches_special_scheme_ = matches_special_scheme(*protocol);
    return true;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  Init result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
  std::string error_;
};

// Detects a hostname pattern that begins with '[', possibly escaped with '\' or opened with '{';
// such a pattern selects the IPv6 encoder.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// The eight values an input is matched with, canonical and without punctuation.
struct Values {
  std::string_view protocol, username, password, hostname, port, pathname, search, hash;

  // The search and hash lose their leading marker so they line up with pattern values, which are
  // stored without it.
  static Values of(const url::Url& url) {
    return Values{url.scheme(),   url.username(), url.password(),
                  url.hostname(), url.port(),     url.pathname(),
                  without_leading(url.search(), '?'), without_leading(url.hash(), '#')};
  }
  // `init` must have every component.
  static Values of(const Init& init) {
    return Values{*init.protocol, *init.username, *init.password, *init.hostname,
                  *init.port,     *init.pathname, *init.search,   *init.hash};
  }
};

// An input init with every component canonicalised, or nothing when that fails.
std::optional<Init> canonical_input(const Init& input) {
  // Empty-string defaults make sure every component is set, as Values::of requires, and the base
  // URL stays unset.
  const std::string empty;
  auto processed = process_init(input, InitType::Url, Init{empty, empty, empty, empty, empty, empty, empty, empty, {}});
  if (!processed) return std::nullopt;
  return std::move(*processed);
}

// A base URL that does not parse makes the whole input fail rather than being ignored.
std::optional<url::Url> parse_input(std::string_view input, std::optional<std::string_view> base_url) {
  if (!base_url) return url::Url::parse(input);
  auto base = url::Url::parse(*base_url);
  if (!base) return std::nullopt;
  return url::Url::parse(input, &*base);
}

}  // namespace

// Also reached from matches for case-insensitive fixed text and for expressions, so it handles
// every kind.
bool Component::matches_slowly(std::string_view input) const {
  switch (kind) {
    case Kind::FullWildcard:
      return true;
    case Kind::FixedText:
      return ignore_case ? equal_ignoring_case(input, fixed_text) : input == fixed_text;
    case Kind::Expression:
      break;
  }
  return expression->search(input);
}

// Copies the input and reports groups by kind. A full wildcard gives one group holding the whole
// value, named by the first generated group, without running the expression. Fixed text gives no
// groups. An expression reports each named group from its capture index, left unset when that
// group took no part.
std::optional<ComponentResult> Component::match(std::string_view input) const {
  ComponentResult result;
  result.input = std::string(input);
  switch (kind) {
    case Kind::FullWildcard:
      result.groups.emplace_back(groups.front().first, result.input);
      return result;
    case Kind::FixedText:
      if (!matches(input)) return std::nullopt;
      return result;
    case Kind::Expression:
      break;
  }
  std::vector<std::optional<regexp::Capture>> captures;
  if (!expression->search(input, &captures)) return std::nullopt;
  for (const auto& [name, index] : groups) {
    std::optional<std::string> value;
    // Skips an index past the captures and a group that did not take part in the match.
    if (index < captures.size() && captures[index]) {
      value = std::string(input.substr(captures[index]->begin, captures[index]->end - captures[index]->begin));
    }
    result.groups.emplace_back(name, std::move(value));
  }
  return result;
}

struct UrlPattern::Compiled {
  Component protocol, username, password, hostname, port, pathname, search, hash;

  bool test(const Values& v) const {
    // Hostname and protocol first: they are what usually tells URLs apart.
    return hostname.matches(v.hostname) && protocol.matches(v.protocol) && port.matches(v.port) &&
           pathname.matches(v.pathname) && search.matches(v.search) && hash.matches(v.hash) &&
           username.matches(v.username) && password.matches(v.password);
  }

  // Runs the components in a fixed order and stops at the first that does not match. The given
  // inputs are passed back in the result.
  std::optional<MatchResult> exec(const Values& v, std::vector<MatchInput> inputs) const {
    MatchResult result;
    result.inputs = std::move(inputs);
    const std::tuple<const Component*, std::string_view, ComponentResult*> plan[] = {
        {&protocol, v.protocol, &result.protocol}, {&username, v.username, &result.username},
        {&password, v.password, &result.password}, {&hostname, v.hostname, &result.hostname},
        {&port, v.port, &result.port},             {&pathname, v.pathname, &result.pathname},
        {&search, v.search, &result.search},       {&hash, v.hash, &result.hash},
    };
    for (const auto& [component, value, target] : plan) {
      auto matched = component->match(value);
      if (!matched) return std::nullopt;
      *target = std::move(*matched);
    }
    return result;
  }
};

// Without a base URL, a string that lacks a protocol is rejected; with one, the base is stored so
// process_init can fill the gaps.
std::expected<Init, std::string> UrlPattern::parse_constructor_string(std::string_view input,
                                                                      std::optional<std::string_view> base_url) {
  auto init = ConstructorStringParser(input).run();
  if (!init) return init;
  if (!base_url && !init->protocol) {
    return std::unexpected("Invalid pattern '" + std::string(input) +
                           "': a pattern without a protocol needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return init;
}

std::expected<UrlPattern, std::string> UrlPattern::create(std::string_view input,
                                                          std::optional<std::string_view> base_url, Options options) {
  auto init = parse_constructor_string(input, base_url);
  if (!init) return std::unexpected(init.error());
  return create(*init, options);
}

// Processes the init as a pattern, turns every missing component into "*", drops a special
// scheme's default port, then compiles the eight components.
std::expected<UrlPattern, std::string> UrlPattern::create(const Init& init, Options options) {
  auto processed = process_init(init, InitType::Pattern, Init{});
  if (!processed) return std::unexpected(processed.error());
  Init& p = *processed;
  for (auto* field : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
    if (!*field) *field = "*";
  }
  // For example, protocol https with port 443 leaves the port empty. Only exact text counts here,
  // so a protocol pattern such as http{s}? never drops its port.
  if (is_special_scheme(*p.protocol) && *p.port == default_port(*p.protocol)) p.port = "";

  auto compiled = std::make_shared<Compiled>();
  const ComponentOptions defaults = default_component_options();
  // The ignore_case option is applied only to the search, the hash and either pathname variant;
  // protocol, username, password, hostname and port compile without it.
  ComponentOptions with_case = defaults;
  with_case.ignore_case = options.ignore_case;
  ComponentOptions path_options = pathname_component_options();
  path_options.ignore_case = options.ignore_case;
  const EncodingCallback hostname_encoding = is_ipv6_hostname_pattern(*p.hostname)
                                                 ? EncodingCallback(canonicalize_ipv6_hostname)
                                                 : EncodingCallback(canonicalize_hostname);
  // Wrapped in a lambda so the port is canonicalised without a protocol, which keeps a
  // default-port number as written.
  const EncodingCallback port_encoding = [](std::string_view value) { return canonicalize_port(value); };

  struct Step {
    Component* target;
    const std::string* text;
    EncodingCallback encode;
    ComponentOptions options;
  };
  // The pathname's rules depend on whether the compiled protocol can be a special scheme,
  // so the list is worked through in order.
  const Step steps[] = {
      {&compiled->protocol, &*p.protocol, canonicalize_protocol, defaults},
      {&compiled->username, &*p.username, canonicalize_username, defaults},
      {&compiled->password, &*p.password, canonicalize_password, defaults},
      {&compiled->hostname, &*p.hostname, hostname_encoding, hostname_component_options()},
      {&compiled->port, &*p.port, port_encoding, defaults},
      {&compiled->pathname, &*p.pathname, {}, {}},
      {&compiled->search, &*p.search, canonicalize_search, with_case},
      {&compiled->hash, &*p.hash, canonicalize_hash, with_case},
  };
  // The pathname step ignores its own encode and options. A compiled protocol that can match a
  // special scheme gives the hierarchical path rules; otherwise the opaque-path rules apply, with
  // the case option.
  for (const Step& step : steps) {
    auto component = step.target == &compiled->pathname
                         ? (matches_special_scheme(compiled->protocol)
                                ? compile_component(*step.text, canonicalize_pathname, path_options)
                                : compile_component(*step.text, canonicalize_opaque_pathname, with_case))
                         : compile_component(*step.text, step.encode, step.options);
    // The error of the first component that fails ends creation.
    if (!component) return std::unexpected(component.error());
    *step.target = std::move(*component);
  }
  return UrlPattern(std::move(compiled));
}

// Checks the components in the same order as Compiled::test, but reads the URL directly and calls
// each getter only for components that are not wildcards.
bool UrlPattern::test(const url::Url& url) const {
  const Compiled& c = *compiled_;
  // Wildcard components are skipped before their value is even looked up.
  const auto matches = [](const Component& component, auto value) {
    return component.kind == Component::Kind::FullWildcard || component.matches(value());
  };
  return matches(c.hostname, [&] { return url.hostname(); }) && matches(c.protocol, [&] { return url.scheme(); }) &&
         matches(c.port, [&] { return url.port(); }) && matches(c.pathname, [&] { return url.pathname(); }) &&
         matches(c.search, [&] { return without_leading(url.search(), '?'); }) &&
         matches(c.hash, [&] { return without_leading(url.hash(), '#'); }) &&
         matches(c.username, [&] { return url.username(); }) && matches(c.password, [&] { return url.password(); });
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  // An input or base that does not parse simply does not match.
  auto url = parse_input(input, base_url);
  return url && test(*url);
}

bool UrlPattern::test(const Init& input) const {
  // An init with any component that fails to canonicalise does not match.
  auto canonical = canonical_input(input);
  return canonical && compiled_->test(Values::of(*canonical));
}

std::optional<MatchResult> UrlPattern::exec(const url::Url& url) const {
  // The URL's href is the only recorded input.
  return compiled_->exec(Values::of(url), {MatchInput(url.href())});
}

std::optional<MatchResult> UrlPattern::exec(std::string_view input, std::optional<std::string_view> base_url) const {
  auto url = parse_input(input, base_url);
  if (!url) return std::nullopt;
  std::vector<MatchInput> inputs{MatchInput(std::string(input))};
  // Records the input string and, when one is given, the base URL.
  if (base_url) inputs.emplace_back(std::string(*base_url));
  return compiled_->exec(Values::of(*url), std::move(inputs));
}

std::optional<MatchResult> UrlPattern::exec(const Init& input) const {
  auto canonical = canonical_input(input);
  if (!canonical) return std::nullopt;
  // Records the init as it was passed in, before canonicalisation.
  return compiled_->exec(Values::of(*canonical), {MatchInput(input)});
}

const std::string& UrlPattern::protocol() const { return compiled_->protocol.pattern; }
const std::string& UrlPattern::username() const { return compiled_->username.pattern; }
const std::string& UrlPattern::password() const { return compiled_->password.pattern; }
const std::string& UrlPattern::hostname() const { return compiled_->hostname.pattern; }
const std::string& UrlPattern::port() const { return compiled_->port.pattern; }
const std::string& UrlPattern::pathname() const { return compiled_->pathname.pattern; }
const std::string& UrlPattern::search() const { return compiled_->search.pattern; }
const std::string& UrlPattern::hash() const { return compiled_->hash.pattern; }

// The entries follow the component order, protocol through hash, each with its expression source
// and case flag.
std::array<ComponentRegexp, 8> UrlPattern::component_regexps() const {
  const Compiled& c = *compiled_;
  std::array<ComponentRegexp, 8> out;
  const Component* components[] = {&c.protocol, &c.username, &c.password, &c.hostname,
                                   &c.port,     &c.pathname, &c.search,   &c.hash};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {components[i]->regexp, components[i]->ignore_case};
  return out;
}

bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *compiled_;
  return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups ||
         c.hostname.has_regexp_groups || c.port.has_regexp_groups || c.pathname.has_regexp_groups ||
         c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

}  // namespace tarvelo::urlpattern
