/*
 * Fills placeholders in the embedded page scripts and builds the ordered list that a web view runs
 * before each page's own scripts. fill_template applies each named value in list order, either
 * wrapped as a JSON.parse expression or inserted verbatim, and rejects any text that still holds a
 * placeholder marker. build_page_scripts fills the small scripts first, inlines them into the init
 * bundle and stops at the first failure. The family helpers fill only fixed values.
 */
#include "bridge/page_scripts.h"

#include "bridge/scripts.h"
#include "support/json/writer.h"

namespace tarvelo::bridge {
namespace {

// The bridge's own scripts describe the desktop the web app was written for, whose
// semantics (drag regions, URL forms) this shell follows.
constexpr std::string_view kPageOsName = "macos";

// The search resumes after the inserted text, so a replacement is never rescanned. For example,
// replacing "a" by "aa" in "aa" gives "aaaa" and stops.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::expected<std::string, std::string> fill_template(std::string_view script, const std::vector<TemplateValue>& values) {
  std::string out(script);
  for (const TemplateValue& v : values) {
    // Values apply in list order. A raw value inserted earlier can still hold a placeholder that a
    // later entry fills.
    if (v.raw) {
      out = replace_all(std::move(out), "__RAW_" + v.name + "__", v.value);
    } else {
      out = replace_all(std::move(out), "__TEMPLATE_" + v.name + "__", json::parse_expression(v.value));
    }
  }
  // The markers are checked only after every value has been applied, so unfilled markers inside
  // inserted text are caught too. Text such as __SHELL_CHANNEL__ carries neither marker and
  // passes.
  for (std::string_view marker : {"__TEMPLATE_", "__RAW_"}) {
    if (auto at = out.find(marker); at != std::string::npos) {
      return std::unexpected("unfilled template placeholder " + out.substr(at, out.find("__", at + marker.size()) + 2 - at));
    }
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> build_page_scripts(const PageScriptInputs& inputs) {
  // Each fill returns its failure at once, so the list is never built from a partly filled set.
  auto transport = fill_template(scripts::transport,
                                 {{"invoke_key", json::string_literal(inputs.invoke_key)},
                                  {"os_name", json::string_literal(kPageOsName)},
                                  {"fetch_channel_data_command", json::string_literal("plugin:__SHELL_CHANNEL__|fetch")},
                                  {"process_ipc_message_fn", std::string(scripts::process_ipc_message), true}});
  if (!transport) return std::unexpected(transport.error());
  // The labels are raw, but they are already JS string literals, so they appear in the script as
  // quoted strings without going through JSON.parse.
  auto metadata = fill_template(scripts::metadata, {{"window_label", json::string_literal(inputs.window_label), true},
                                                    {"webview_label", json::string_literal(inputs.webview_label), true}});
  if (!metadata) return std::unexpected(metadata.error());
  auto pattern = fill_template(scripts::pattern, {{"pattern", R"({"pattern":"brownfield"})"}});
  if (!pattern) return std::unexpected(pattern.error());
  auto router = fill_template(scripts::ipc, {{"isolation_origin", json::string_literal("")}});
  if (!router) return std::unexpected(router.error());
  auto core = fill_template(scripts::core, {{"os_name", json::string_literal(kPageOsName)},
                                            {"protocol_scheme", json::string_literal(inputs.use_https_scheme ? "https" : "http")}});
  if (!core) return std::unexpected(core.error());
  // The pattern, ipc and core scripts were filled above and go in raw. freeze_prototype is listed
  // even when it is off: its empty value removes the marker rather than leaving it to fail the
  // check.
  auto init = fill_template(scripts::init,
                            {{"freeze_prototype", inputs.freeze_prototype ? "Object.freeze(Object.prototype)" : "", true},
                             {"pattern_script", *pattern, true},
                             {"ipc_script", *router, true},
                             {"core_script", *core, true},
                             {"event_initialization_script", std::string(scripts::event_initialization), true}});
  if (!init) return std::unexpected(init.error());

  std::vector<std::string> out = {std::string(scripts::bootstrap), std::move(*transport), std::move(*metadata),
                                  std::move(*init)};
  // Each component script runs inside its own function, so its top-level declarations stay out of
  // the page and apart from other components.
  for (const auto& [name, script] : inputs.component_scripts) out.push_back("(function () { " + script + " })();");
  for (const auto& script : inputs.global_api_scripts) out.push_back(script);
  if (inputs.zoom_hotkeys_enabled) {
    // A failed fill here drops the whole list, not just the zoom script.
    auto zoom = fill_template(scripts::zoom, {{"os_name", json::string_literal(kPageOsName)}});
    if (!zoom) return std::unexpected(zoom.error());
    out.push_back(std::move(*zoom));
  }
  return out;
}

// These templates are filled from constants, so filling cannot fail.
std::string path_family_script() {
  return fill_template(scripts::path, {{"sep", json::string_literal("/")}, {"delimiter", json::string_literal(":")}})
      .value_or(std::string());
}

std::string window_family_script() {
  return fill_template(scripts::drag_region, {{"os_name", json::string_literal(kPageOsName)}}).value_or(std::string());
}

std::string webview_family_script() { return std::string(scripts::print); }

}  // namespace tarvelo::bridge
