/*
 * Reads the deep-link component's settings from JSON. Reader specialisations cover the role,
 * protocol and associated-domain types, which the generic reader can then apply to whole vectors.
 * parse_settings treats a missing or null value as the defaults and rejects unknown top-level
 * keys. It reads "desktop" by hand, because that key may hold one protocol object or an array of
 * them.
 */
#include "deeplink/deeplink_settings.h"

#include "support/json/reader.h"

namespace tarvelo::json {

template <>
struct Reader<deeplink::BundleTypeRole> {
  // Only the five capitalised names listed map to roles.
  static std::expected<deeplink::BundleTypeRole, Error> read(const boost::json::value& value) {
    using deeplink::BundleTypeRole;
    static constexpr std::pair<std::string_view, BundleTypeRole> kVariants[] = {
        {"Editor", BundleTypeRole::Editor}, {"Viewer", BundleTypeRole::Viewer}, {"Shell", BundleTypeRole::Shell},
        {"QLGenerator", BundleTypeRole::QLGenerator}, {"None", BundleTypeRole::None}};
    return read_variant<BundleTypeRole>(value, kVariants);
  }
};

template <>
struct Reader<deeplink::Protocol> {
  // Every field is optional, so {} gives a protocol with no schemes or domains, no name and the
  // Editor role.
  static std::expected<deeplink::Protocol, Error> read(const boost::json::value& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct DesktopProtocol"));
    deeplink::Protocol out;
    ObjectReader reader(value.get_object(), {"schemes", "domains", "name", "role"});
    if (auto e = reader.unknown()) return std::unexpected(*e);
    if (auto e = reader.optional("schemes", out.schemes)) return std::unexpected(*e);
    if (auto e = reader.optional("domains", out.domains)) return std::unexpected(*e);
    if (auto e = reader.optional("name", out.name)) return std::unexpected(*e);
    if (auto e = reader.optional("role", out.role)) return std::unexpected(*e);
    return out;
  }
};

template <>
struct Reader<deeplink::AssociatedDomain> {
  static std::expected<deeplink::AssociatedDomain, Error> read(const boost::json::value& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct AssociatedDomain"));
    deeplink::AssociatedDomain out;
    // Both the camelCase and kebab-case spellings are listed as known, so either passes the
    // unknown-key check. Each pair is then read by one optional call that takes the second
    // spelling as an alternative.
    ObjectReader reader(value.get_object(), {"host", "scheme", "path", "pathPattern", "path-pattern", "pathPrefix",
                                             "path-prefix", "pathSuffix", "path-suffix", "appLink", "app-link"});
    if (auto e = reader.unknown()) return std::unexpected(*e);
    if (auto e = reader.required("host", out.host)) return std::unexpected(*e);
    if (auto scheme_end = out.host.find("://"); scheme_end != std::string::npos) {
      return std::unexpected("host `" + out.host + "` cannot start with a scheme, please remove the `" +
                             out.host.substr(0, scheme_end) + "://` prefix");
    }
    // Fields left unset keep the struct defaults: scheme stays ["https", "http"] and appLink stays
    // true.
    if (auto e = reader.optional("scheme", out.scheme)) return std::unexpected(*e);
    if (auto e = reader.optional("path", out.path)) return std::unexpected(*e);
    if (auto e = reader.optional("pathPattern", out.path_pattern, "path-pattern")) return std::unexpected(*e);
    if (auto e = reader.optional("pathPrefix", out.path_prefix, "path-prefix")) return std::unexpected(*e);
    if (auto e = reader.optional("pathSuffix", out.path_suffix, "path-suffix")) return std::unexpected(*e);
    if (auto e = reader.optional("appLink", out.app_link, "app-link")) return std::unexpected(*e);
    return out;
  }
};

}  // namespace tarvelo::json

namespace tarvelo::deeplink {

std::expected<Settings, std::string> parse_settings(const boost::json::value* settings) {
  Settings out;
  // An absent pointer and JSON null both give empty desktop and mobile lists.
  if (!settings || settings->is_null()) return out;
  if (!settings->is_object()) return std::unexpected(json::invalid_type(*settings, "struct Config"));
  json::ObjectReader reader(settings->get_object(), {"desktop", "mobile"});
  if (auto e = reader.unknown()) return std::unexpected(*e);
  // "desktop" is in the known-key list only for the unknown check and is read here directly. A
  // null value leaves the list empty.
  if (const auto* desktop = settings->get_object().if_contains("desktop"); desktop && !desktop->is_null()) {
    if (desktop->is_array()) {
      auto protocols = json::read<std::vector<Protocol>>(*desktop);
      if (!protocols) return std::unexpected(protocols.error());
      out.desktop = std::move(*protocols);
    } else {
      auto protocol = json::read<Protocol>(*desktop);
      if (!protocol) return std::unexpected(protocol.error());
      out.desktop.push_back(std::move(*protocol));
    }
  }
  if (auto e = reader.optional("mobile", out.mobile)) return std::unexpected(*e);
  return out;
}

}  // namespace tarvelo::deeplink
