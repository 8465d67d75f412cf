#pragma once
// The basic URL parser's state machine, writing the serialisation of the URL record
// directly (components appear in the href in the order the parser produces them), and
// the assembly of a URL from separately given components, which the setters use.
// Internal to the URL unit. Any thread; a builder serves one parse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/url/url.h"

namespace tarvelo::url {

struct UrlBuilder {
  enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // The basic URL parser without state override, on input that is already trimmed of
  // leading and trailing C0 controls and spaces and stripped of tabs and newlines.
  static std::optional<Url> parse(std::string_view input, const Url* base);

  // Where an override run got to before it stopped.
  struct OverrideResult {
    bool host_set = false;
    bool port_set = false;
  };
  // Runs the parser with a state override over `input` (stripped of tabs and newlines).
  // `url` holds the href up to where the overridden component starts (for Query and
  // Fragment, including its '?' or '#'), with the offsets and fields of everything before
  // it, and port_ set to the port the URL has. The parsed component is appended to it.
  static OverrideResult run_override(Url& url, std::string_view input, State state_override);

  // The components of a URL as views into its href; assemble() builds the URL they
  // describe, so that a setter can replace some of them and keep the others.
  struct Parts {
    std::string_view scheme;
    std::string_view username;
    std::string_view password;
    std::optional<std::string_view> host;  // serialised; nothing when the host is null
    HostType host_type = HostType::None;
    std::optional<std::uint16_t> port;
    std::string_view path;  // serialised, without the "/." that may precede it
    bool opaque_path = false;
    std::optional<std::string_view> query;     // without '?'
    std::optional<std::string_view> fragment;  // without '#'
  };
  static Parts parts_of(const Url& url);
  static Url assemble(const Parts& parts);

  static Url::SchemeKind classify_scheme(std::string_view scheme);
  static std::optional<std::uint16_t> default_port(Url::SchemeKind kind);
  static bool includes_credentials(const Url& url);

 private:
  struct Machine;  // the running state of one parse
};

}  // namespace tarvelo::url
