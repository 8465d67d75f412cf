#include <gtest/gtest.h>

#include "bridge/page_scripts.h"

namespace tarvelo::bridge {
namespace {

TEST(PageScripts, TemplatesBecomeJsonParseAndRawTextIsVerbatim) {
  auto filled = fill_template("a(__TEMPLATE_v__); __RAW_r__; __TEMPLATE_v__",
                              {{"v", R"({"k":"it's \\ here"})"}, {"r", "call('x')", true}});
  ASSERT_TRUE(filled.has_value()) << filled.error();
  EXPECT_EQ(*filled, R"(a(JSON.parse('{"k":"it\'s \\\\ here"}')); call('x'); JSON.parse('{"k":"it\'s \\\\ here"}'))");
  auto unfilled = fill_template("x = __TEMPLATE_missing__", {});
  ASSERT_FALSE(unfilled.has_value());
  EXPECT_EQ(unfilled.error(), "unfilled template placeholder __TEMPLATE_missing__");
}

TEST(PageScripts, OrderAndContents) {
  PageScriptInputs inputs{.invoke_key = "0123456789abcdefghij",
                          .window_label = "main",
                          .webview_label = "we\"ird",
                          .component_scripts = {{"opener", "clicks()"}, {"window", "drags()"}},
                          .global_api_scripts = {"api()"}};
  auto scripts = build_page_scripts(inputs);
  ASSERT_TRUE(scripts.has_value()) << scripts.error();
  ASSERT_EQ(scripts->size(), 7u);
  const auto& list = *scripts;
  EXPECT_NE(list[0].find("'isShell'"), std::string::npos);
  EXPECT_NE(list[1].find(R"(const invokeKey = JSON.parse('"0123456789abcdefghij"'))"), std::string::npos);
  EXPECT_NE(list[1].find("function processIpcMessage"), std::string::npos);
  EXPECT_NE(list[1].find(R"(JSON.parse('"plugin:__SHELL_CHANNEL__|fetch"'))"), std::string::npos);
  EXPECT_NE(list[2].find(R"(currentWebview: { label: "we\"ird" })"), std::string::npos);
  for (const char* part : {"__SHELL_PATTERN__", R"(JSON.parse('{"pattern":"brownfield"}'))", "'ipc'", "runCallback",
                           R"(JSON.parse('"http"'))"}) {
    EXPECT_NE(list[3].find(part), std::string::npos) << part;
  }
  EXPECT_EQ(list[3].find("Object.freeze(Object.prototype)"), std::string::npos);
  // The dispatch function of events closes the init bundle.
  EXPECT_NE(list[3].find("__internal_unstable_listeners_function_id__"), std::string::npos);
  EXPECT_LT(list[3].find("runCallback"), list[3].find("__internal_unstable_listeners_function_id__"));
  EXPECT_EQ(list[4], "(function () { clicks() })();");
  EXPECT_EQ(list[5], "(function () { drags() })();");
  EXPECT_EQ(list[6], "api()");
  for (const auto& script : list) EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);

  inputs.freeze_prototype = true;
  inputs.use_https_scheme = true;
  auto frozen = build_page_scripts(inputs);
  EXPECT_NE((*frozen)[3].find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_NE((*frozen)[3].find(R"(JSON.parse('"https"'))"), std::string::npos);
  EXPECT_EQ(frozen->size(), 7u) << "no zoom script unless zoom keys are on";

  inputs.zoom_hotkeys_enabled = true;
  auto zoomed = build_page_scripts(inputs);
  ASSERT_EQ(zoomed->size(), 8u);
  EXPECT_NE(zoomed->back().find("set_webview_zoom"), std::string::npos);
  EXPECT_NE(zoomed->back().find(R"(JSON.parse('"macos"'))"), std::string::npos);
}

TEST(PageScripts, BuiltInFamilyScriptsAreFilled) {
  EXPECT_NE(path_family_script().find(R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"), std::string::npos);
  EXPECT_NE(window_family_script().find(R"(const osName = JSON.parse('"macos"'))"), std::string::npos);
  EXPECT_NE(window_family_script().find("'plugin:window|internal_toggle_maximize'"), std::string::npos);
  EXPECT_NE(webview_family_script().find("'plugin:webview|print'"), std::string::npos);
  for (const auto& script : {path_family_script(), window_family_script(), webview_family_script()}) {
    EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvelo::bridge
