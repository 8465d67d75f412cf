#pragma once
// URLs as the WHATWG URL Standard defines them: parsing, serialisation, and the
// component getters and setters of the standard's URL API. Any thread; values are
// independent and immutable except through the setters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::url {

enum class HostType { None, Domain, Ipv4, Ipv6, Opaque, Empty };

class Url {
 public:
  // The basic URL parser without a state override. Returns nothing on failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // The serialisation (the URL API's href), and the origin's ASCII serialisation
  // ("null" for an opaque origin).
  const std::string& href() const { return href_; }
  std::string origin() const;

  // Getters of the URL API, with their punctuation: protocol "https:", search "?q" or
  // "", hash "#f" or "".
  std::string_view protocol() const;
  std::string_view username() const;
  std::string_view password() const;
  std::string_view host() const;      // hostname[:port]
  std::string_view hostname() const;  // IPv6 in brackets
  std::string_view port() const;      // "" or decimal digits
  std::string_view pathname() const;
  std::string_view search() const;
  std::string_view hash() const;

  // Setters of the URL API: the basic URL parser run with the matching state override.
  // Each does nothing when the standard says the value is ignored. set_href returns false
  // (and changes nothing) when the new text does not parse.
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  // The URL record.
  std::string_view scheme() const;  // without ":"
  bool is_special() const;
  bool has_opaque_path() const;
  HostType host_type() const;
  std::optional<std::uint16_t> port_number() const;

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  friend struct UrlBuilder;
  enum class SchemeKind : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

  Url() = default;
  void replace_host(std::string_view value, bool hostname_only);

  // href_ holds the serialisation; the components are ranges of it:
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
  //   ["?" query] ["#" fragment]
  // "/." is there only for a URL without host whose path starts with an empty segment.
  std::string href_;
  struct Components {
    std::uint32_t scheme_end = 0;      // index of the ':' after the scheme
    std::uint32_t username_end = 0;    // username is [scheme_end + 3, username_end)
    std::uint32_t host_begin = 0;      // just past '@' when there are credentials
    std::uint32_t host_end = 0;
    std::uint32_t port_end = 0;        // ":" port is [host_end, port_end) when there is a port
    std::uint32_t path_begin = 0;
    std::uint32_t query_begin = 0;     // index of '?', or fragment_begin without query
    std::uint32_t fragment_begin = 0;  // index of '#', or href_.size() without fragment
  } c_;
  HostType host_type_ = HostType::None;
  SchemeKind scheme_kind_ = SchemeKind::Other;
  bool opaque_path_ = false;
  std::optional<std::uint16_t> port_;
};

// domain to ASCII (UTS #46 processing through ICU, then the checks URLs add to it).
// Returns nothing on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// Percent-decodes bytes ("%41" -> "A"); malformed escapes stay as they are.
std::string percent_decode(std::string_view input);

}  // namespace tarvelo::url
