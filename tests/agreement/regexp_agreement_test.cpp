// Our regular-expression engine against JavaScriptCore's `RegExp`, on the expressions that
// URL patterns generate: every pattern of the web-platform-tests' urlpatterntestdata.json
// is compiled, and each component's expression runs in both engines, with the component's
// flags ("v", or "vi" when it ignores case), on the component values of the case's inputs
// and on a few extra strings. Both must agree on whether it matches and on every capture.
// JavaScriptCore alone needs no display.
#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <unicode/uchar.h>

#include <boost/json.hpp>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/patterns/regexp.h"
#include "support/patterns/unicode_tables.h"
#include "support/patterns/url_pattern.h"
#include "support/patterns/url_pattern_test_data.h"
#include "support/url/url.h"

namespace tarvelo::urlpattern {
namespace {

// Runs a script in a fresh JavaScriptCore context; its value must be a string.
std::expected<std::string, std::string> run_in_javascriptcore(const std::string& script) {
  JSCContext* context = jsc_context_new();
  JSCValue* value = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  std::expected<std::string, std::string> result = std::unexpected(std::string("no string"));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    result = std::unexpected(std::string(jsc_exception_get_message(exception)));
  } else if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    result = std::string(text);
    g_free(text);
  }
  g_object_unref(value);
  g_object_unref(context);
  return result;
}

// For each [source, flags, strings]: the compile error, or for each string null (no match)
// or the captures, whole match first, null for a group that took no part.
constexpr std::string_view kEngineScript = R"js(
JSON.stringify(expressions.map(([source, flags, strings]) => {
  let expression
  try {
    expression = new RegExp(source, flags)
  } catch (error) {
    return { error: String(error) }
  }
  return { results: strings.map((text) => {
    const match = expression.exec(text)
    return match === null ? null : Array.from(match, (capture) => capture === undefined ? null : capture)
  }) }
}))
)js";

json::value run_ours(const regexp::Regex& regex, std::string_view text) {
  std::vector<std::optional<regexp::Capture>> captures;
  if (!regex.search(text, &captures)) return nullptr;
  json::array out;
  for (const auto& capture : captures) {
    if (capture) {
      out.emplace_back(json::string(text.substr(capture->begin, capture->end - capture->begin)));
    } else {
      out.emplace_back(nullptr);
    }
  }
  return out;
}

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// The component values of an input of a case, by component.
std::vector<std::vector<std::string>> input_values(const json::array& inputs) {
  std::vector<std::vector<std::string>> values(std::size(kComponents));
  if (inputs.empty()) return values;
  if (inputs[0].is_object()) {
    const json::object& init = inputs[0].as_object();
    for (std::size_t c = 0; c < std::size(kComponents); ++c) {
      if (const json::value* v = init.if_contains(kComponents[c]); v && v->is_string()) {
        values[c].emplace_back(v->as_string());
      }
    }
    return values;
  }
  if (!inputs[0].is_string()) return values;
  std::optional<url::Url> base;
  if (inputs.size() > 1 && inputs[1].is_string()) base = url::Url::parse(inputs[1].as_string());
  auto parsed = base ? url::Url::parse(inputs[0].as_string(), &*base) : url::Url::parse(inputs[0].as_string());
  if (!parsed) return values;
  auto without_first = [](std::string_view text) { return std::string(text.empty() ? text : text.substr(1)); };
  values[0].emplace_back(parsed->scheme());
  values[1].emplace_back(parsed->username());
  values[2].emplace_back(parsed->password());
  values[3].emplace_back(parsed->hostname());
  values[4].emplace_back(parsed->port());
  values[5].emplace_back(parsed->pathname());
  values[6].push_back(without_first(parsed->search()));
  values[7].push_back(without_first(parsed->hash()));
  return values;
}

// Strings every expression also runs on: empty, case variants, delimiters, escapes,
// non-ASCII and a code point outside the Basic Multilingual Plane.
const std::vector<std::string> kExtraStrings = {"",         "a",       "A",           "/",        "/foo/bar",
                                                "/FOO/Bar", "/a%2Fb",  "foo.example.com", "8080", "x-y_z",
                                                "\xC3\xBC", "\xC3\x9C", "\xF0\x9F\x98\x80", "a.b/c:d", "\xE2\x84\xAA"};

// Expressions where the two engines are known to differ: source -> reason.
const std::map<std::string, std::string> kKnownDifferences = {};

TEST(RegexpAgreement, UrlPatternExpressionsMatchAlikeInJavaScriptCore) {
  const json::array data = load_url_pattern_test_data();
  ASSERT_FALSE(data.empty());

  // Expression (source, ignore case) -> the strings to run it on.
  std::map<std::pair<std::string, bool>, std::set<std::string>> expressions;
  std::size_t patterns = 0;
  for (const json::value& entry : data) {
    if (!entry.is_object()) continue;
    const json::object& test_case = entry.as_object();
    auto pattern = create_from_arguments(test_case.at("pattern").as_array());
    if (!pattern) continue;  // cases of patterns that must not compile
    ++patterns;
    std::vector<std::vector<std::string>> values(std::size(kComponents));
    if (const json::value* inputs = test_case.if_contains("inputs")) values = input_values(inputs->as_array());
    const auto regexps = pattern->component_regexps();
    for (std::size_t c = 0; c < regexps.size(); ++c) {
      auto& strings = expressions[{std::string(regexps[c].source), regexps[c].ignore_case}];
      strings.insert(values[c].begin(), values[c].end());
      strings.insert(kExtraStrings.begin(), kExtraStrings.end());
    }
  }
  ASSERT_GT(patterns, 100u);

  json::array encoded;
  for (const auto& [expression, strings] : expressions) {
    json::array texts;
    for (const std::string& text : strings) texts.emplace_back(json::string(text));
    encoded.push_back(json::array{json::string(expression.first), json::string(expression.second ? "vi" : "v"), texts});
  }
  auto answer = run_in_javascriptcore("const expressions = " + json::serialize(encoded) + ";\n" + std::string(kEngineScript));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const json::array engine_results = json::parse(*answer).as_array();
  ASSERT_EQ(engine_results.size(), expressions.size());

  std::size_t runs = 0;
  std::size_t matches = 0;
  std::set<std::string> differing;
  std::size_t index = 0;
  for (const auto& [expression, strings] : expressions) {
    const auto& [source, ignore_case] = expression;
    const json::object& theirs = engine_results[index++].as_object();
    const std::string shown = "/" + source + "/" + (ignore_case ? "vi" : "v");
    auto ours = regexp::Regex::compile(source, regexp::Flags{ignore_case});
    if (!ours || theirs.contains("error")) {
      const bool same = !ours && theirs.contains("error");
      if (!same) differing.insert(source);
      EXPECT_TRUE(same || kKnownDifferences.contains(source))
          << shown << ": ours " << (ours ? "compiles" : "fails: " + ours.error()) << ", JavaScriptCore "
          << (theirs.contains("error") ? json::serialize(theirs.at("error")) : "compiles");
      continue;
    }
    const json::array& results = theirs.at("results").as_array();
    std::size_t at = 0;
    for (const std::string& text : strings) {
      const json::value mine = run_ours(*ours, text);
      const json::value& engine = results[at++];
      ++runs;
      if (!mine.is_null()) ++matches;
      if (mine == engine) continue;
      differing.insert(source);
      EXPECT_TRUE(kKnownDifferences.contains(source))
          << shown << " on " << json::serialize(json::string(text)) << ": ours " << json::serialize(mine)
          << ", JavaScriptCore " << json::serialize(engine);
    }
  }
  for (const auto& [source, reason] : kKnownDifferences) {
    EXPECT_TRUE(differing.contains(source)) << source << " agrees now; take it off the list";
  }
  std::cout << "[ ENGINE   ] " << patterns << " patterns, " << expressions.size() << " distinct expressions, " << runs
            << " runs compared (" << matches << " matches), " << differing.size() << " expressions differ\n";
}

// Group names follow ID_Start and ID_Continue (plus "$", "_", ZWNJ and ZWJ). Every code
// point of the first two planes, as a name's first and as a later character, is compiled
// in both engines. JavaScriptCore's check goes by general category instead: letters
// (Lu, Ll, Lt, Lm, Lo) start a name, and also Mn, Mc, Nd and Pc continue it. So it refuses
// letter numbers (Nl) and the few Other_ID_Start and Other_ID_Continue characters, and
// accepts U+2E2F VERTICAL TILDE, a letter by category but Pattern_Syntax; we follow the
// identifier properties, as the language asks. Group names of URL patterns come only from
// the program's own patterns, so this decides no grant. Every other difference fails.
bool engine_accepts_by_category(char32_t c, bool first) {
  if (c == '$' || c == '_' || (!first && (c == 0x200C || c == 0x200D))) return true;
  const uint32_t letters = U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK | U_GC_LM_MASK | U_GC_LO_MASK;
  const uint32_t later = U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ND_MASK | U_GC_PC_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (first ? letters : letters | later)) != 0;
}

TEST(RegexpAgreement, GroupNamesAreAcceptedAlike) {
  std::vector<char32_t> code_points;
  for (char32_t c = 0x21; c < 0x20000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) code_points.push_back(c);
  }
  auto source = [](char32_t c, bool first) {
    std::string name = first ? "" : "a";
    unicode::append_utf8(name, c);
    return "(?<" + name + ">x)";
  };
  json::array encoded;
  for (char32_t c : code_points) {
    for (bool first : {true, false}) encoded.push_back(json::array{json::string(source(c, first)), "v", json::array{}});
  }
  auto answer = run_in_javascriptcore("const expressions = " + json::serialize(encoded) + ";\n" + std::string(kEngineScript));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const json::array engine_results = json::parse(*answer).as_array();
  ASSERT_EQ(engine_results.size(), encoded.size());
  std::size_t at = 0;
  std::size_t accepted = 0;
  std::size_t by_category = 0;
  int differences = 0;
  for (char32_t c : code_points) {
    for (bool first : {true, false}) {
      const bool ours = regexp::Regex::compile(source(c, first)).has_value();
      const bool theirs = !engine_results[at++].as_object().contains("error");
      accepted += ours && theirs ? 1 : 0;
      if (ours == theirs) continue;
      if (theirs == engine_accepts_by_category(c, first)) {
        ++by_category;
        continue;
      }
      if (++differences <= 20) {
        ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c)
                      << (first ? " as first" : " as later") << " character of a group name: ours "
                      << (ours ? "accepts" : "refuses") << ", JavaScriptCore " << (theirs ? "accepts" : "refuses");
      }
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(by_category, 0u) << "JavaScriptCore follows the identifier properties now; drop the exception";
  std::cout << "[ ENGINE   ] " << encoded.size() << " group names compared, " << accepted << " accepted by both, "
            << by_category << " differ as JavaScriptCore goes by general category\n";
}

}  // namespace
}  // namespace tarvelo::urlpattern
