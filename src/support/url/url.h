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
  Url() = default;
  std::string href_;
  // Offsets of the components inside href_ are private to the implementation.
  struct Components {
    std::uint32_t protocol_end = 0;  // index just past ':'
    std::uint32_t username_start = 0, username_end = 0;
    std::uint32_t password_start = 0, password_end = 0;
    std::uint32_t host_start = 0, host_end = 0;
    std::uint32_t port_start = 0, port_end = 0;  // digits only
    std::uint32_t pathname_start = 0;
    std::uint32_t search_start = 0;  // index of '?' or npos-like end marker
    std::uint32_t hash_start = 0;    // index of '#' or end marker
  } c_;
  HostType host_type_ = HostType::None;
  bool opaque_path_ = false;
  bool has_search_ = false;
  bool has_hash_ = false;
  std::optional<std::uint16_t> port_;
  friend struct UrlBuilder;
};

// domain to ASCII (UTS #46 processing through libidn2, then the standard's checks).
// Returns nothing on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// Percent-decodes bytes ("%41" -> "A"); malformed escapes stay as they are.
std::string percent_decode(std::string_view input);

}  // namespace tarvelo::url
