/*
 * Parses URLs and carries out the URL API's getters and setters on one serialisation string,
 * `href_`, whose component boundaries are offsets in `c_`. Each getter slices `href_` with those
 * offsets. Most setters first return when the standard ignores the value. They then run the parser
 * with a state override on a scratch copy cut off just before the component. Finally they move the
 * parsed component into the `Parts` of this URL and rebuild the whole URL with
 * `UrlBuilder::assemble`, which recomputes every offset. Username and password are percent-encoded
 * directly instead. Input sizes are bounded so that the offsets fit in 32 bits.
 */
#include "support/url/url.h"

#include "support/url/parser.h"
#include "support/url/percent_encoding.h"

namespace tarvelo::url {
namespace {

using State = UrlBuilder::State;

// Percent-encoding can make the href nine times longer than the input ("%EF%BF%BD" per
// invalid byte); this bound keeps every offset within 32 bits.
constexpr std::size_t kMaxInputSize = std::size_t{1} << 28;

// Bytes 0x00 to 0x1F are the C0 controls and 0x20 is space; `parse` trims these from both ends.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The parser ignores tabs and newlines anywhere in its input; `storage` receives the copy
// without them, which only inputs that have any need.
std::string_view without_tabs_and_newlines(std::string_view input, std::string& storage) {
  auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  constexpr auto npos = std::string_view::npos;
  // Returns the input view itself and leaves `storage` untouched when there is nothing to strip,
  // so most inputs are not copied.
  if (input.find('\t') == npos && input.find('\n') == npos && input.find('\r') == npos) return input;
  storage.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) storage += c;
  }
  // The view points into `storage`, so the caller must keep `storage` alive as long as it uses the
  // result.
  return storage;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

// The trimming happens before the tab and newline removal, so a leading tab is trimmed here rather
// than being stripped as a tab.
std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  // The base's length counts too, because the result can take components from the base.
  if (input.size() + (base ? base->href_.size() : 0) > kMaxInputSize) return std::nullopt;
  std::string storage;
  // `storage` lives in this frame, so the view passed to the parser stays valid until it returns.
  return UrlBuilder::parse(without_tabs_and_newlines(input, storage), base);
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  // The base text is parsed without a base of its own, and a base that fails to parse fails the
  // whole call.
  auto base_url = parse(base);
  if (!base_url) return std::nullopt;
  return parse(input, &*base_url);
}

std::string Url::origin() const {
  switch (scheme_kind_) {
    case SchemeKind::Http:
    case SchemeKind::Https:
    case SchemeKind::Ws:
    case SchemeKind::Wss:
    case SchemeKind::Ftp: {
      std::string serialised(href_, 0, c_.scheme_end + 3);
      serialised.append(href_, c_.host_begin, c_.port_end - c_.host_begin);
      return serialised;
    }
    case SchemeKind::File:
      return "null";
    case SchemeKind::Other:
      break;
  }
  // A blob URL has the origin of the http(s) URL it wraps.
  if (scheme() == "blob") {
    // For a blob URL, the pathname is the wrapped URL's text. Any other inner scheme, or a
    // pathname that does not parse, gives an opaque origin.
    auto inner = parse(pathname());
    if (inner && (inner->scheme_kind_ == SchemeKind::Http || inner->scheme_kind_ == SchemeKind::Https)) {
      return inner->origin();
    }
  }
  return "null";
}

// The length `scheme_end + 1` keeps the ':'.
std::string_view Url::protocol() const { return std::string_view(href_).substr(0, c_.scheme_end + 1); }

std::string_view Url::username() const {
  // Without a host there is no "//", so the `scheme_end + 3` offset would not exist.
  if (host_type_ == HostType::None) return {};
  return std::string_view(href_).substr(c_.scheme_end + 3, c_.username_end - c_.scheme_end - 3);
}

std::string_view Url::password() const {
  if (c_.host_begin <= c_.username_end + 1) return {};
  return std::string_view(href_).substr(c_.username_end + 1, c_.host_begin - c_.username_end - 2);
}

std::string_view Url::host() const {
  return std::string_view(href_).substr(c_.host_begin, c_.port_end - c_.host_begin);
}

std::string_view Url::hostname() const {
  return std::string_view(href_).substr(c_.host_begin, c_.host_end - c_.host_begin);
}

std::string_view Url::port() const {
  // Equal ends mean there is no port; otherwise the ':' at `host_end` is skipped.
  if (c_.port_end == c_.host_end) return {};
  return std::string_view(href_).substr(c_.host_end + 1, c_.port_end - c_.host_end - 1);
}

std::string_view Url::pathname() const {
  // When there is no query, `query_begin` equals `fragment_begin`, so the path ends at the
  // fragment or at the end of the string.
  return std::string_view(href_).substr(c_.path_begin, c_.query_begin - c_.path_begin);
}

std::string_view Url::search() const {
  // An absent query and a query that is only "?" both give "", as the URL API's search getter
  // does.
  if (c_.fragment_begin - c_.query_begin <= 1) return {};
  return std::string_view(href_).substr(c_.query_begin, c_.fragment_begin - c_.query_begin);
}

std::string_view Url::hash() const {
  if (href_.size() - c_.fragment_begin <= 1) return {};
  return std::string_view(href_).substr(c_.fragment_begin);
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, c_.scheme_end); }
bool Url::is_special() const { return scheme_kind_ != SchemeKind::Other; }
bool Url::has_opaque_path() const { return opaque_path_; }
HostType Url::host_type() const { return host_type_; }
std::optional<std::uint16_t> Url::port_number() const { return port_; }

bool Url::set_href(std::string_view value) {
  // The value is parsed without a base, and on failure this URL stays as it was.
  auto parsed = parse(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

void Url::set_protocol(std::string_view value) {
  std::string storage;
  std::string_view input = without_tabs_and_newlines(value, storage);
  // The scheme start and scheme states run over value + ":", so the scheme ends at the
  // first ':' or at the end; any other character refuses the whole value.
  if (input.empty() || !is_alpha(input.front())) return;
  std::string scheme;
  for (char c : input) {
    if (c == ':') break;
    if (!is_scheme_char(c)) return;
    // The scheme is lowercased, and the loop stops at the first ':'. For "HTTPS:foo" the scheme is
    // "https" and the rest is dropped.
    scheme += detail::ascii_lower(c);
  }
  const SchemeKind kind = UrlBuilder::classify_scheme(scheme);
  // A special scheme can change only to another special scheme, and a non-special scheme only to
  // another non-special one.
  if ((kind == SchemeKind::Other) != (scheme_kind_ == SchemeKind::Other)) return;
  if (kind == SchemeKind::File && (UrlBuilder::includes_credentials(*this) || port_)) return;
  // A file URL whose host is empty keeps its scheme.
  if (scheme_kind_ == SchemeKind::File && host_type_ == HostType::Empty) return;
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  parts.scheme = scheme;
  if (parts.port == UrlBuilder::default_port(kind)) parts.port.reset();
  *this = UrlBuilder::assemble(parts);
}

void Url::set_username(std::string_view value) {
  // Userinfo is ignored when there is no host, the host is empty, or the scheme is file.
  if (host_type_ == HostType::None || host_type_ == HostType::Empty || scheme_kind_ == SchemeKind::File) return;
  if (value.size() > kMaxInputSize) return;
  std::string encoded;
  // Characters of the Userinfo set, and every non-ASCII byte, are percent-encoded.
  detail::append_encoded(encoded, value, detail::EncodeSet::Userinfo);
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  parts.username = encoded;
  *this = UrlBuilder::assemble(parts);
}

void Url::set_password(std::string_view value) {
  if (host_type_ == HostType::None || host_type_ == HostType::Empty || scheme_kind_ == SchemeKind::File) return;
  if (value.size() > kMaxInputSize) return;
  std::string encoded;
  detail::append_encoded(encoded, value, detail::EncodeSet::Userinfo);
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  parts.password = encoded;
  *this = UrlBuilder::assemble(parts);
}

void Url::set_host(std::string_view value) { replace_host(value, false); }

void Url::set_hostname(std::string_view value) { replace_host(value, true); }

void Url::replace_host(std::string_view value, bool hostname_only) {
  // URLs with an opaque path ignore host changes.
  if (opaque_path_ || value.size() > kMaxInputSize) return;
  std::string storage;
  std::string_view input = without_tabs_and_newlines(value, storage);
  // The parser continues from the end of the userinfo; a URL without host gains "//".
  Url scratch = *this;
  if (host_type_ == HostType::None) {
    // Keeps "scheme:", then adds the "//" that a URL without a host lacks. The userinfo is made
    // empty by ending the username right there.
    scratch.href_.resize(c_.scheme_end + 1);
    scratch.href_ += "//";
    scratch.c_.username_end = static_cast<std::uint32_t>(scratch.href_.size());
  } else {
    scratch.href_.resize(c_.host_begin);
  }
  scratch.c_.host_begin = static_cast<std::uint32_t>(scratch.href_.size());
  // The Hostname state stops before any port, while the Host state may go on to parse ":port".
  auto result = UrlBuilder::run_override(scratch, input, hostname_only ? State::Hostname : State::Host);
  // If the parse failed, this URL does not change.
  if (!result.host_set) return;
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  parts.host = std::string_view(scratch.href_).substr(scratch.c_.host_begin, scratch.c_.host_end - scratch.c_.host_begin);
  parts.host_type = scratch.host_type_;
  // Only the host state can go on to the port (a "host:port" value).
  if (result.port_set) parts.port = scratch.port_;
  *this = UrlBuilder::assemble(parts);
}

void Url::set_port(std::string_view value) {
  if (host_type_ == HostType::None || host_type_ == HostType::Empty || scheme_kind_ == SchemeKind::File) return;
  if (value.size() > kMaxInputSize) return;
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  // An empty value removes the port.
  if (value.empty()) {
    parts.port.reset();
    *this = UrlBuilder::assemble(parts);
    return;
  }
  std::string storage;
  std::string_view input = without_tabs_and_newlines(value, storage);
  Url scratch = *this;
  // The parser appends ":" and the port right after the host.
  scratch.href_.resize(c_.host_end);
  auto result = UrlBuilder::run_override(scratch, input, State::Port);
  // A value the Port state refuses leaves the URL unchanged.
  if (!result.port_set) return;
  parts.port = scratch.port_;
  *this = UrlBuilder::assemble(parts);
}

void Url::set_pathname(std::string_view value) {
  if (opaque_path_ || value.size() > kMaxInputSize) return;
  std::string storage;
  std::string_view input = without_tabs_and_newlines(value, storage);
  Url scratch = *this;
  // The new path starts at the end of the authority, and everything the parser appends from
  // `path_begin` on becomes the path.
  scratch.href_.resize(c_.port_end);
  scratch.c_.path_begin = c_.port_end;
  UrlBuilder::run_override(scratch, input, State::PathStart);
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  parts.path = std::string_view(scratch.href_).substr(scratch.c_.path_begin);
  *this = UrlBuilder::assemble(parts);
}

void Url::set_search(std::string_view value) {
  if (value.size() > kMaxInputSize) return;
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  // `scratch` is declared outside the branch because `parts.query` views its string until
  // `assemble` returns.
  Url scratch;
  if (value.empty()) {
    parts.query.reset();
  } else {
    // Only one leading '?' is removed, and the emptiness check came before it. A lone "?"
    // therefore leaves a query that is present but empty.
    if (value.front() == '?') value.remove_prefix(1);
    std::string storage;
    std::string_view input = without_tabs_and_newlines(value, storage);
    scratch = *this;
    scratch.href_.resize(c_.query_begin);
    scratch.href_ += '?';
    UrlBuilder::run_override(scratch, input, State::Query);
    // The '?' sits at the old `query_begin`, since the copy was cut there, so the query starts one
    // byte later.
    parts.query = std::string_view(scratch.href_).substr(c_.query_begin + 1);
  }
  *this = UrlBuilder::assemble(parts);
}

void Url::set_hash(std::string_view value) {
  if (value.size() > kMaxInputSize) return;
  UrlBuilder::Parts parts = UrlBuilder::parts_of(*this);
  // Kept in this scope for the same reason as in `set_search`: `parts.fragment` views
  // `scratch.href_`.
  Url scratch;
  if (value.empty()) {
    parts.fragment.reset();
  } else {
    if (value.front() == '#') value.remove_prefix(1);
    std::string storage;
    std::string_view input = without_tabs_and_newlines(value, storage);
    scratch = *this;
    scratch.href_.resize(c_.fragment_begin);
    scratch.href_ += '#';
    UrlBuilder::run_override(scratch, input, State::Fragment);
    // The '#' sits at the old `fragment_begin`, since the copy was cut there, so the fragment
    // starts one byte later.
    parts.fragment = std::string_view(scratch.href_).substr(c_.fragment_begin + 1);
  }
  *this = UrlBuilder::assemble(parts);
}

}  // namespace tarvelo::url
