#pragma once
// The scripts every page of a web view runs before its own, in order. Any thread.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::bridge {

struct TemplateValue {
  std::string name;
  std::string value;  // JSON text for __TEMPLATE_name__, script text for __RAW_name__
  bool raw = false;
};

// Replaces "__TEMPLATE_name__" by JSON.parse('<value>') (backslashes and single quotes
// escaped) and "__RAW_name__" by the value itself. Fails when a placeholder is left.
std::expected<std::string, std::string> fill_template(std::string_view script, const std::vector<TemplateValue>& values);

struct PageScriptInputs {
  std::string invoke_key;
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;
  bool use_https_scheme = false;
  bool zoom_hotkeys_enabled = false;
  // Component scripts in store order: (component name, script).
  std::vector<std::pair<std::string, std::string>> component_scripts;
  std::vector<std::string> global_api_scripts;
};

// The list, in the order it runs: bootstrap, transport, metadata, the init bundle, the
// component scripts (each in its own function), the global API, then the zoom script when
// zoom keys are on.
std::expected<std::vector<std::string>, std::string> build_page_scripts(const PageScriptInputs& inputs);

// The start-up scripts of built-in families, filled: the path family's separator and
// delimiter, the window family's drag regions, the web-view family's print function.
std::string path_family_script();
std::string window_family_script();
std::string webview_family_script();

}  // namespace tarvelo::bridge
