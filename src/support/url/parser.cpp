/*
 * Parses URLs with a state machine that writes the serialised URL straight into Url::href_ and
 * records component boundaries as offsets in url.c_. Machine holds one parse's state. run() walks
 * a pointer through the input: it steps the pointer back to hand a character to the next state, or
 * forward to skip runs that need no per-character work. Stage records which components are
 * written, so begin_path, open_query, open_fragment and finish can fill the offsets of skipped
 * ones. parse() runs from SchemeStart and then calls finish(). run_override resumes a partial href
 * from a given state. parts_of and assemble split a Url into component views and rebuild one.
 */
#include "support/url/parser.h"

#include <charconv>
#include <cstddef>

#include "support/url/host.h"
#include "support/url/percent_encoding.h"

namespace tarvelo::url {
namespace {

using detail::EncodeSet;

// Returned for any index outside the input. Bytes are read as unsigned char, so it never equals a
// real byte.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
char lower(int c) { return detail::ascii_lower(static_cast<char>(c)); }

// Characters that the authority and host states act on; the others only extend the
// buffer, so the states can skip over them.
bool is_authority_delimiter(int c) { return c == '@' || c == '/' || c == '?' || c == '#' || c == '\\'; }
bool is_host_delimiter(int c) {
  return c == ':' || c == '/' || c == '?' || c == '#' || c == '\\' || c == '[' || c == ']';
}

// Index of the first byte from `from` on that `stops` picks out, or the input's size.
std::ptrdiff_t skip_until(std::string_view input, std::ptrdiff_t from, bool (*stops)(int)) {
  auto index = static_cast<std::size_t>(from);
  while (index < input.size() && !stops(static_cast<unsigned char>(input[index]))) ++index;
  return static_cast<std::ptrdiff_t>(index);
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (detail::ascii_lower(text[i]) != lower_case[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
         equals_ascii_case_insensitive(segment, "%2e.") || equals_ascii_case_insensitive(segment, "%2e%2e");
}

// A port of any length of digits; values beyond 65535 come back as 65536.
std::uint32_t parse_port_digits(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    // Stopping once the value passes 65535 keeps value*10+9 within 32 bits for any number of
    // digits, so "99999999" returns after five. Leading zeros are fine: "0080" gives 80.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return 65536;
  }
  return value;
}

void append_port(std::string& out, std::uint16_t port) {
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, port);
  out += ':';
  out.append(digits, end);
}

std::uint32_t offset(std::size_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

// One parse in progress. `out` aliases url.href_, so every append is the serialisation itself. The
// url.c_ offsets are set as each boundary is written, and `stage` records how far that has got, in
// the enum's order.
struct UrlBuilder::Machine {
  enum class Stage : std::uint8_t { Scheme, Authority, Path, Query, Fragment };

  Url& url;
  std::string& out;
  const Url* base;
  std::optional<State> state_override;
  Stage stage = Stage::Scheme;
  bool special = false;
  bool authority_started = false;

  // The parser's buffer is either a range of the input (authority, host, port) or the
  // segment being written at the end of the output (path).
  std::ptrdiff_t buffer_begin = -1;
  // Set by the first '@'. Each later '@' turns the earlier one into userinfo text.
  bool at_sign_seen = false;
  bool password_token_seen = false;
  bool inside_brackets = false;
  // segment_start is the index in out of the '/' that opens the current segment. segment_open says
  // that '/' is already written.
  bool segment_open = false;
  std::size_t segment_start = 0;
  OverrideResult result;

  Machine(Url& target, const Url* base_url, std::optional<State> override_state)
      : url(target), out(target.href_), base(base_url), state_override(override_state) {}

  bool is_file() const { return url.scheme_kind_ == Url::SchemeKind::File; }

  // false means failure; true means the input is consumed or the override is done.
  bool run(std::string_view input, State state);

  void set_scheme(Url::SchemeKind kind) {
    url.scheme_kind_ = kind;
    special = kind != Url::SchemeKind::Other;
  }

  // scheme_end is the index of ':', hence the +1. Afterwards out matches the base up to there,
  // which copy_base_authority relies on.
  void copy_base_scheme() {
    out.assign(base->href_, 0, base->c_.scheme_end + 1);
    url.c_.scheme_end = base->c_.scheme_end;
    set_scheme(base->scheme_kind_);
  }

  // All authority offsets start right after "//". buffer_begin is reset so the Authority state
  // buffers from the next character.
  void begin_authority() {
    out += "//";
    url.c_.username_end = url.c_.host_begin = url.c_.host_end = url.c_.port_end = offset(out.size());
    authority_started = true;
    stage = Stage::Authority;
    buffer_begin = -1;
  }

  // Username, password, host and port of the base; the output ends with the scheme.
  void copy_base_authority() {
    // Copies "//userinfo@host:port" from after the base's ':' up to its port_end. The offsets
    // carry over unchanged because out equals the base up to that ':'. Without a base host only
    // the stage moves, and begin_path later marks the host None.
    if (base->host_type_ != HostType::None) {
      out.append(base->href_, base->c_.scheme_end + 1, base->c_.port_end - base->c_.scheme_end - 1);
      url.c_.username_end = base->c_.username_end;
      url.c_.host_begin = base->c_.host_begin;
      url.c_.host_end = base->c_.host_end;
      url.c_.port_end = base->c_.port_end;
      url.host_type_ = base->host_type_;
      url.port_ = base->port_;
      authority_started = true;
    }
    stage = Stage::Authority;
  }

  // Only the host text is copied, after the "//" that begin_authority wrote. The base's
  // credentials and port are not copied.
  void copy_base_host() {
    out.append(base->href_, base->c_.host_begin, base->c_.host_end - base->c_.host_begin);
    url.c_.host_end = url.c_.port_end = offset(out.size());
    url.host_type_ = base->host_type_;
  }

  std::string_view base_path() const {
    return std::string_view(base->href_).substr(base->c_.path_begin, base->c_.query_begin - base->c_.path_begin);
  }

  // Equal query_begin and fragment_begin mean the base has no query. Moving to the Query stage
  // stops open_fragment and finish from overwriting query_begin.
  void copy_base_query() {
    if (base->c_.query_begin == base->c_.fragment_begin) return;
    begin_path();
    url.c_.query_begin = offset(out.size());
    out.append(base->href_, base->c_.query_begin, base->c_.fragment_begin - base->c_.query_begin);
    stage = Stage::Query;
  }

  // Only the first call acts. If no authority was written, all authority offsets collapse at the
  // current end and the host is None.
  void begin_path() {
    if (stage >= Stage::Path) return;
    if (!authority_started) {
      url.c_.username_end = url.c_.host_begin = url.c_.host_end = url.c_.port_end = offset(out.size());
      url.host_type_ = HostType::None;
    }
    url.c_.path_begin = offset(out.size());
    stage = Stage::Path;
  }

  void open_query() {
    begin_path();
    url.c_.query_begin = offset(out.size());
    out += '?';
    stage = Stage::Query;
  }

  void open_fragment() {
    begin_path();
    if (stage < Stage::Query) url.c_.query_begin = offset(out.size());
    url.c_.fragment_begin = offset(out.size());
    out += '#';
    stage = Stage::Fragment;
  }

  void finish() {
    begin_path();
    if (stage < Stage::Query) url.c_.query_begin = offset(out.size());
    if (stage < Stage::Fragment) url.c_.fragment_begin = offset(out.size());
    // Without a host, a path starting with an empty segment would read as an authority.
    std::string_view path = std::string_view(out).substr(url.c_.path_begin, url.c_.query_begin - url.c_.path_begin);
    // "web+demo:/..//p" yields path "//p" with no host. Inserting "/." gives "web+demo:/.//p", and
    // path_begin moves past it so the path view stays "//p".
    if (url.host_type_ == HostType::None && !url.opaque_path_ && path.starts_with("//")) {
      out.insert(url.c_.path_begin, "/.");
      url.c_.path_begin += 2;
      url.c_.query_begin += 2;
      url.c_.fragment_begin += 2;
    }
  }

  // Userinfo text between the previous '@' (or the authority's start) and this one.
  void append_userinfo(std::string_view chunk) {
    // The text before this '@' had an '@' of its own, which now is part of the userinfo.
    if (at_sign_seen) out += "%40";
    // "a:b@c@host" gives username "a" and password "b%40c". Only the first ':' splits, and the
    // first '@' becomes text once a second one is found.
    at_sign_seen = true;
    for (std::size_t i = 0; i < chunk.size();) {
      if (chunk[i] == ':' && !password_token_seen) {
        password_token_seen = true;
        url.c_.username_end = offset(out.size());
        out += ':';
        ++i;
        continue;
      }
      i = detail::append_encoded_code_point(out, chunk, i, EncodeSet::Userinfo);
    }
  }

  void close_userinfo() {
    if (!password_token_seen) {
      url.c_.username_end = offset(out.size());
    } else if (out.size() == url.c_.username_end + 1u) {
      out.pop_back();  // an empty password is not serialised
    }
    if (out.size() > url.c_.scheme_end + 3u) out += '@';
    url.c_.host_begin = offset(out.size());
  }

  // An invalid host fails the parse. host_end and port_end both point at the end, since no port is
  // written yet.
  bool write_host(std::string_view buffer) {
    auto type = detail::append_host(out, buffer, special);
    if (!type) return false;
    url.host_type_ = *type;
    url.c_.host_end = url.c_.port_end = offset(out.size());
    result.host_set = true;
    return true;
  }

  // Appends either the run of bytes from input[pointer] on that `set` leaves as they are
  // and `ends_run` does not pick out, or (when there is none) the one code point there,
  // percent-encoded. Returns the index of the last byte consumed.
  template <typename EndsRun>
  std::ptrdiff_t append_run(std::string_view input, std::ptrdiff_t pointer, EncodeSet set, EndsRun ends_run) {
    const auto index = static_cast<std::size_t>(pointer);
    std::size_t end = detail::end_of_plain_run(input, index, set, ends_run);
    if (end == index) {
      end = detail::append_encoded_code_point(out, input, index, set);
    } else {
      out.append(input, index, end - index);
    }
    // One before the end, since run()'s loop increments pointer next.
    return static_cast<std::ptrdiff_t>(end) - 1;
  }

  void open_segment() {
    if (segment_open) return;
    begin_path();
    segment_start = out.size();
    out += '/';
    segment_open = true;
  }

  // Drops the last segment together with its '/': "/a/b" becomes "/a", and "/a" becomes empty. A
  // file path that is only a normalized drive letter, "/C:", is kept.
  void shorten_path() {
    std::string_view path = std::string_view(out).substr(url.c_.path_begin);
    if (path.empty()) return;
    if (is_file() && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
    out.resize(url.c_.path_begin + path.rfind('/'));
  }

  // ".." removes itself and its parent, and "." removes only itself. Unless a '/' follows, a '/'
  // is left behind, so "/a/b/.." ends as "/a/"; when one follows, the next segment writes its own.
  // A first file segment "C|" becomes "C:"; segment_start + 2 is the character after the '/' and
  // the letter.
  void end_segment(bool followed_by_slash) {
    open_segment();
    std::string_view segment = std::string_view(out).substr(segment_start + 1);
    if (is_double_dot_segment(segment)) {
      out.resize(segment_start);
      shorten_path();
      if (!followed_by_slash) out += '/';
    } else if (is_single_dot_segment(segment)) {
      out.resize(segment_start);
      if (!followed_by_slash) out += '/';
    } else if (is_file() && segment_start == url.c_.path_begin && is_windows_drive_letter(segment)) {
      out[segment_start + 2] = ':';
    }
    segment_open = false;
  }
};

bool UrlBuilder::Machine::run(std::string_view input, State state) {
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  auto range = [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    return input.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  };
  auto rest = [&](std::ptrdiff_t from) { return input.substr(static_cast<std::size_t>(from)); };
  const bool overridden = state_override.has_value();

  // Each pass reads the character at pointer, and `--pointer` hands it to the next state. The end
  // is read as kEof when pointer equals the size. The loop stops only after a pass leaves pointer
  // at or past it, so a state can hand kEof on too.
  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = at(pointer);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          out += lower(c);
          state = State::Scheme;
        } else if (!overridden) {
          state = State::NoScheme;
          --pointer;
        } else {
          return false;
        }
        break;

      case State::Scheme:
        if (is_scheme_char(c)) {
          std::ptrdiff_t end = pointer + 1;
          while (is_scheme_char(at(end))) ++end;
          for (; pointer < end; ++pointer) out += lower(at(pointer));
          --pointer;
        } else if (c == ':') {
          url.c_.scheme_end = offset(out.size());
          set_scheme(classify_scheme(out));
          out += ':';
          if (is_file()) {
            state = State::File;
          } else if (special && base && base->scheme_kind_ == url.scheme_kind_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(pointer + 1) == '/') {
            state = State::PathOrAuthority;
            ++pointer;
          } else {
            url.opaque_path_ = true;
            begin_path();
            state = State::OpaquePath;
          }
        } else if (!overridden) {
          // Not a scheme, e.g. "a b" or "foo". out is cleared and the whole input is reread as
          // relative, since the loop moves pointer from -1 to 0.
          out.clear();
          state = State::NoScheme;
          pointer = -1;
        } else {
          return false;
        }
        break;

      case State::NoScheme:
        // Relative input needs a base. An opaque-path base only takes a lone fragment, which keeps
        // all of the base before its fragment; the stage is set to Query so the base's query_begin
        // survives.
        if (!base || (base->opaque_path_ && c != '#')) return false;
        if (base->opaque_path_) {
          out.assign(base->href_, 0, base->c_.fragment_begin);
          url.c_ = base->c_;
          set_scheme(base->scheme_kind_);
          url.opaque_path_ = true;
          url.host_type_ = base->host_type_;
          url.port_ = base->port_;
          stage = Stage::Query;
          open_fragment();
          state = State::Fragment;
        } else {
          copy_base_scheme();
          state = is_file() ? State::File : State::Relative;
          --pointer;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // "//" starts an authority. Anything else, e.g. "http:foo" against an http base, resolves
        // against the base.
        if (c == '/' && at(pointer + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::Relative;
          --pointer;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          begin_authority();
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::Relative:
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_base_authority();
          begin_path();
          out += base_path();
          if (c == '?') {
            open_query();
            state = State::Query;
          } else if (c == '#') {
            copy_base_query();
            open_fragment();
            state = State::Fragment;
          } else if (c != kEof) {
            shorten_path();
            state = State::Path;
            --pointer;
          } else {
            copy_base_query();
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          begin_authority();
          state = State::Authority;
        } else {
          copy_base_authority();
          state = State::Path;
          --pointer;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(pointer + 1) == '/') {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // Any run of '/' and '\' is skipped. The authority starts at the next character, even
        // kEof, which then fails as an empty special host.
        if (c != '/' && c != '\\') {
          begin_authority();
          state = State::Authority;
          --pointer;
        }
        break;

      case State::Authority:
        if (buffer_begin < 0) buffer_begin = pointer;
        if (c == '@') {
          append_userinfo(range(buffer_begin, pointer));
          buffer_begin = pointer + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer_begin == pointer) return false;
          close_userinfo();
          // The loop moves pointer to buffer_begin, so Host rereads the text after the last '@',
          // or the whole authority when there is none.
          pointer = buffer_begin - 1;
          state = State::Host;
        } else {
          pointer = skip_until(input, pointer + 1, is_authority_delimiter) - 1;
        }
        break;

      case State::Host:
      case State::Hostname:
        if (overridden && is_file()) {
          --pointer;
          state = State::FileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buffer_begin == pointer) return false;
          if (state_override == State::Hostname) return false;
          if (!write_host(range(buffer_begin, pointer))) return false;
          buffer_begin = pointer + 1;
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          std::string_view buffer = range(buffer_begin, pointer);
          --pointer;
          // Special schemes need a host. An override may not empty the host while the URL has
          // credentials or a port.
          if (special && buffer.empty()) return false;
          if (overridden && buffer.empty() && (includes_credentials(url) || url.port_)) return false;
          if (!write_host(buffer)) return false;
          // The host setter stops here. In a full parse, PathStart rereads the delimiter.
          if (overridden) return true;
          state = State::PathStart;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        } else {
          pointer = skip_until(input, pointer + 1, is_host_delimiter) - 1;
        }
        break;

      case State::Port:
        if (is_digit(c)) break;
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') || overridden) {
          std::string_view digits = range(buffer_begin, pointer);
          if (!digits.empty()) {
            std::uint32_t port = parse_port_digits(digits);
            if (port > 65535) return false;
            url.port_ = static_cast<std::uint16_t>(port);
            if (url.port_ == default_port(url.scheme_kind_)) url.port_.reset();
            if (url.port_) append_port(out, *url.port_);
            url.c_.port_end = offset(out.size());
            result.port_set = true;
            if (overridden) return true;
          }
          if (overridden) return false;
          state = State::PathStart;
          --pointer;
        } else {
          return false;
        }
        break;

      case State::File:
        // File URLs always get "//" and an empty host, which later states may replace.
        begin_authority();
        url.host_type_ = HostType::Empty;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme_kind_ == Url::SchemeKind::File) {
          copy_base_host();
          begin_path();
          out += base_path();
          if (c == '?') {
            open_query();
            state = State::Query;
          } else if (c == '#') {
            copy_base_query();
            open_fragment();
            state = State::Fragment;
          } else if (c != kEof) {
            // A drive letter in the input discards the whole base path rather than only its last
            // segment.
            if (!starts_with_windows_drive_letter(rest(pointer))) {
              shorten_path();
            } else {
              out.resize(url.c_.path_begin);
            }
            state = State::Path;
            --pointer;
          } else {
            copy_base_query();
          }
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          buffer_begin = pointer + 1;
          state = State::FileHost;
        } else {
          if (base && base->scheme_kind_ == Url::SchemeKind::File) {
            copy_base_host();
            // The path of a base that is a file URL always starts with '/'.
            std::string_view path = base_path();
            // For base path "/C:/a" this is "C:". Without a second '/', find gives npos and substr
            // takes the rest.
            std::string_view first_segment = path.empty() ? path : path.substr(1, path.find('/', 1) - 1);
            // The base's drive letter stays first unless the input brings its own.
            if (!starts_with_windows_drive_letter(rest(pointer)) && is_normalized_windows_drive_letter(first_segment)) {
              begin_path();
              out += '/';
              out += first_segment;
            }
          }
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          std::string_view buffer = range(buffer_begin, pointer);
          --pointer;
          if (!overridden && is_windows_drive_letter(buffer)) {
            // The host stays empty and the drive letter becomes the first path segment.
            pointer = buffer_begin - 1;
            state = State::Path;
          } else if (buffer.empty()) {
            url.host_type_ = HostType::Empty;
            url.c_.host_end = url.c_.port_end = offset(out.size());
            result.host_set = true;
            if (overridden) return true;
            state = State::PathStart;
          } else {
            if (!write_host(buffer)) return false;
            // A host that serialises as "localhost" is removed and the host is left empty.
            if (std::string_view(out).substr(url.c_.host_begin) == "localhost") {
              out.resize(url.c_.host_begin);
              url.host_type_ = HostType::Empty;
              url.c_.host_end = url.c_.port_end = offset(out.size());
            }
            if (overridden) return true;
            state = State::PathStart;
          }
        }
        break;

      case State::PathStart:
        // Special paths skip one leading slash or backslash, which Path's open_segment writes back
        // as '/'.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!overridden && c == '?') {
          open_query();
          state = State::Query;
        } else if (!overridden && c == '#') {
          open_fragment();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --pointer;
        } else if (overridden && url.host_type_ == HostType::None) {
          begin_path();
          out += '/';
        }
        break;

      case State::Path:
        // Under an override, '?' and '#' do not end the path; they are path text sent through the
        // Path set.
        if (c == kEof || c == '/' || (special && c == '\\') || (!overridden && (c == '?' || c == '#'))) {
          end_segment(c == '/' || (special && c == '\\'));
          if (c == '?') {
            open_query();
            state = State::Query;
          } else if (c == '#') {
            open_fragment();
            state = State::Fragment;
          }
        } else {
          open_segment();
          // The run stops at both slashes, so the next pass decides whether '\' is a separator for
          // this scheme.
          pointer = append_run(input, pointer, EncodeSet::Path, [](char b) { return b == '/' || b == '\\'; });
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          open_query();
          state = State::Query;
        } else if (c == '#') {
          open_fragment();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded, so that the path
          // cannot end in a space that removing them would expose.
          int next = at(pointer + 1);
          out += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          pointer = append_run(input, pointer, EncodeSet::C0Control, [](char b) { return b == '?' || b == '#' || b == ' '; });
        }
        break;

      case State::Query:
        if (c == '#' && !overridden) {
          open_fragment();
          state = State::Fragment;
        } else if (c != kEof) {
          // '#' is in both query sets, so a run never crosses it.
          pointer = append_run(input, pointer, special ? EncodeSet::SpecialQuery : EncodeSet::Query,
                               [](char) { return false; });
        }
        break;

      case State::Fragment:
        if (c != kEof) pointer = append_run(input, pointer, EncodeSet::Fragment, [](char) { return false; });
        break;
    }
    if (pointer >= size) break;
  }
  return true;
}

// Reserves room for the input and the base href together, plus two for a "/." from finish.
// Encoding can still grow the string.
std::optional<Url> UrlBuilder::parse(std::string_view input, const Url* base) {
  Url url;
  url.href_.reserve(input.size() + (base ? base->href_.size() : 0) + 2);
  Machine machine(url, base, std::nullopt);
  if (!machine.run(input, State::SchemeStart)) return std::nullopt;
  machine.finish();
  return url;
}

// `special` comes from the existing scheme. The stage tells begin_path, open_query and
// open_fragment which offsets are already in place.
UrlBuilder::OverrideResult UrlBuilder::run_override(Url& url, std::string_view input, State state_override) {
  Machine machine(url, nullptr, state_override);
  machine.special = url.scheme_kind_ != Url::SchemeKind::Other;
  switch (state_override) {
    case State::Host:
    case State::Hostname:
    case State::Port:
      // Host and port input is buffered from its first byte. authority_started keeps begin_path
      // from marking the host None.
      machine.stage = Machine::Stage::Authority;
      machine.authority_started = true;
      machine.buffer_begin = 0;
      break;
    case State::PathStart:
      machine.stage = Machine::Stage::Path;
      machine.authority_started = url.host_type_ != HostType::None;
      break;
    case State::Query:
      machine.stage = Machine::Stage::Query;
      break;
    case State::Fragment:
      machine.stage = Machine::Stage::Fragment;
      break;
    default:
      break;
  }
  // run()'s result is dropped. The caller learns what was written from host_set and port_set.
  machine.run(input, state_override);
  return machine.result;
}

UrlBuilder::Parts UrlBuilder::parts_of(const Url& url) {
  std::string_view href = url.href_;
  auto slice = [href](std::uint32_t begin, std::uint32_t end) { return href.substr(begin, end - begin); };
  const Url::Components& c = url.c_;
  Parts parts;
  parts.scheme = slice(0, c.scheme_end);
  if (url.host_type_ != HostType::None) {
    parts.username = slice(c.scheme_end + 3, c.username_end);
    if (c.host_begin > c.username_end + 1) parts.password = slice(c.username_end + 1, c.host_begin - 1);
    parts.host = slice(c.host_begin, c.host_end);
  }
  parts.host_type = url.host_type_;
  parts.port = url.port_;
  // path_begin already lies past any "/.", so the view excludes it.
  parts.path = slice(c.path_begin, c.query_begin);
  parts.opaque_path = url.opaque_path_;
  if (c.query_begin < c.fragment_begin) parts.query = slice(c.query_begin + 1, c.fragment_begin);
  if (c.fragment_begin < href.size()) parts.fragment = href.substr(c.fragment_begin + 1);
  return parts;
}

// Writes the parts in serialised order, setting each offset as its boundary is written. '@' only
// follows non-empty credentials, and a hostless path starting "//" gets "/." as in finish.
Url UrlBuilder::assemble(const Parts& parts) {
  Url url;
  std::string& out = url.href_;
  out.reserve(parts.scheme.size() + parts.username.size() + parts.password.size() +
              (parts.host ? parts.host->size() : 0) + parts.path.size() + (parts.query ? parts.query->size() : 0) +
              (parts.fragment ? parts.fragment->size() : 0) + 16);
  out += parts.scheme;
  url.c_.scheme_end = offset(parts.scheme.size());
  url.scheme_kind_ = classify_scheme(parts.scheme);
  out += ':';
  if (parts.host) {
    out += "//";
    out += parts.username;
    url.c_.username_end = offset(out.size());
    if (!parts.password.empty()) {
      out += ':';
      out += parts.password;
    }
    if (!parts.username.empty() || !parts.password.empty()) out += '@';
    url.c_.host_begin = offset(out.size());
    out += *parts.host;
    url.c_.host_end = offset(out.size());
    if (parts.port) append_port(out, *parts.port);
    url.c_.port_end = offset(out.size());
  } else {
    url.c_.username_end = url.c_.host_begin = url.c_.host_end = url.c_.port_end = offset(out.size());
    if (!parts.opaque_path && parts.path.starts_with("//")) out += "/.";
  }
  url.host_type_ = parts.host ? parts.host_type : HostType::None;
  url.port_ = parts.host ? parts.port : std::nullopt;
  url.opaque_path_ = parts.opaque_path;
  url.c_.path_begin = offset(out.size());
  out += parts.path;
  url.c_.query_begin = offset(out.size());
  if (parts.query) {
    out += '?';
    out += *parts.query;
  }
  url.c_.fragment_begin = offset(out.size());
  if (parts.fragment) {
    out += '#';
    out += *parts.fragment;
  }
  return url;
}

Url::SchemeKind UrlBuilder::classify_scheme(std::string_view scheme) {
  using Kind = Url::SchemeKind;
  // The comparison is exact, so only lowercase names match. The Scheme state lowercases before
  // calling.
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return Kind::Ws;
      break;
    case 3:
      if (scheme == "wss") return Kind::Wss;
      if (scheme == "ftp") return Kind::Ftp;
      break;
    case 4:
      if (scheme == "http") return Kind::Http;
      if (scheme == "file") return Kind::File;
      break;
    case 5:
      if (scheme == "https") return Kind::Https;
      break;
    default:
      break;
  }
  return Kind::Other;
}

std::optional<std::uint16_t> UrlBuilder::default_port(Url::SchemeKind kind) {
  switch (kind) {
    case Url::SchemeKind::Http:
    case Url::SchemeKind::Ws:
      return 80;
    case Url::SchemeKind::Https:
    case Url::SchemeKind::Wss:
      return 443;
    case Url::SchemeKind::Ftp:
      return 21;
    default:
      return std::nullopt;
  }
}

bool UrlBuilder::includes_credentials(const Url& url) {
  return url.host_type_ != HostType::None && url.c_.host_begin > url.c_.scheme_end + 3;
}

}  // namespace tarvelo::url
