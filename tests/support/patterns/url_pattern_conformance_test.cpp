// Runs the URL-pattern conformance data of web-platform-tests (urlpatterntestdata.json)
// the way its own harness does: construct the pattern, compare the component pattern
// strings, then test() and exec() every input. Cases this implementation does not pass
// are listed below with the reason; an unlisted failure or a listed case that passes fails
// the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "support/patterns/url_pattern.h"
#include "support/patterns/url_pattern_test_data.h"
#include "support/url/url.h"

namespace tarvelo::urlpattern {
namespace {

namespace json = boost::json;

// Index in the data file -> why it fails.
const std::map<std::size_t, std::string> kKnownFailures = {
};

// The three accessors below index parallel arrays by a name's position in this list, so their
// arrays must keep this same order.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// The function-local static loads the data once, on first use. case_indices triggers that load at
// test registration, and every test then reads the same array.
const json::array& cases() {
  static const json::array data = load_url_pattern_test_data();
  return data;
}

// The name must be one of kComponents; its position in that list selects the matching accessor
// result.
const std::string& pattern_component(const UrlPattern& p, std::string_view name) {
  const std::string* values[] = {&p.protocol(), &p.username(), &p.password(), &p.hostname(),
                                 &p.port(),     &p.pathname(), &p.search(),   &p.hash()};
  return *values[std::find(std::begin(kComponents), std::end(kComponents), name) - std::begin(kComponents)];
}

// Same lookup as above, over the eight per-component results of a match.
const ComponentResult& result_component(const MatchResult& r, std::string_view name) {
  const ComponentResult* values[] = {&r.protocol, &r.username, &r.password, &r.hostname,
                                     &r.port,     &r.pathname, &r.search,   &r.hash};
  return *values[std::find(std::begin(kComponents), std::end(kComponents), name) - std::begin(kComponents)];
}

// Same lookup as above, over the optional fields of an Init.
const std::optional<std::string>& init_component(const Init& init, std::string_view name) {
  const std::optional<std::string>* values[] = {&init.protocol, &init.username, &init.password, &init.hostname,
                                                &init.port,     &init.pathname, &init.search,   &init.hash};
  return *values[std::find(std::begin(kComponents), std::end(kComponents), name) - std::begin(kComponents)];
}

// A missing key counts as not listed. boost::json's as_array and as_string throw if the data holds
// another type.
bool lists(const json::object& entry, const char* key, std::string_view component) {
  const json::value* list = entry.if_contains(key);
  if (list == nullptr) return false;
  const json::array& array = list->as_array();
  return std::any_of(array.begin(), array.end(), [&](const json::value& v) { return v.as_string() == component; });
}

// Renders a group value the way the harness would print it: quoted text, or undefined for a group
// that took no part.
std::string show(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "undefined"; }

// The component pattern the harness expects when the case does not spell it out.
std::string expected_pattern(const json::object& entry, std::string_view component) {
  // Order of precedence: an explicit expected_obj value, then an exactly-empty listing, then the
  // init's own value, then "*" if the init sets an earlier component, then the base URL's value,
  // and finally "*".
  if (const json::value* expected = entry.if_contains("expected_obj")) {
    if (const json::value* v = expected->as_object().if_contains(component)) return std::string(v->as_string());
  }
  if (lists(entry, "exactly_empty_components", component)) return "";
  const json::array& args = entry.at("pattern").as_array();
  if (!args.empty() && args[0].is_object()) {
    if (const json::value* v = args[0].as_object().if_contains(component)) return std::string(v->as_string());
  }
  // The base comes from the init's baseURL or from a second string argument. It stays empty when
  // parsing does not yield a URL.
  std::optional<url::Url> base;
  if (!args.empty() && args[0].is_object() && args[0].as_object().contains("baseURL")) {
    base = url::Url::parse(args[0].as_object().at("baseURL").as_string());
  } else if (args.size() > 1 && args[1].is_string()) {
    base = url::Url::parse(args[1].as_string());
  }
  // For each component, these are the components that precede it in URL order. If the init sets
  // any of them, the component defaults to "*" instead of inheriting from the base. For example,
  // with {protocol, baseURL}, hostname becomes "*". Username and password never inherit from the
  // base, so their lists are empty.
  static const std::map<std::string_view, std::vector<const char*>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  // Only an init object can set components; a string pattern falls through to the base URL.
  if (!args.empty() && args[0].is_object()) {
    const auto& earlier = kEarlier.at(component);
    if (std::any_of(earlier.begin(), earlier.end(), [&](const char* c) { return args[0].as_object().contains(c); })) {
      return "*";
    }
  }
  if (base && component != "username" && component != "password") {
    if (component == "protocol") return std::string(base->scheme());
    if (component == "hostname") return std::string(base->hostname());
    if (component == "port") return std::string(base->port());
    if (component == "pathname") return std::string(base->pathname());
    // The base's search and hash include their leading '?' or '#', which the pattern omits: "?q=1"
    // gives "q=1", and an empty value stays empty.
    const std::string_view value = component == "search" ? base->search() : base->hash();
    return std::string(value.empty() ? value : value.substr(1));
  }
  return "*";
}

// Returns a description of what went wrong, or nothing when the case passes.
std::optional<std::string> run_case(const json::object& entry) {
  const json::array& args = entry.at("pattern").as_array();
  // An expected_obj given as a string, rather than an object, marks a case whose construction must
  // fail.
  const bool expect_error = entry.contains("expected_obj") && entry.at("expected_obj").is_string();

  if (args.size() > 1 && args[0].is_object() && args[1].is_string()) {
    // An init together with a separate base URL: the API has no such form, which is the
    // refusal the case expects.
    return expect_error ? std::nullopt : std::optional<std::string>("init with a base URL argument");
  }
  std::expected<UrlPattern, std::string> pattern = create_from_arguments(args);
  if (expect_error) {
    if (pattern) return "constructed, expected an error";
    return std::nullopt;
  }
  // Without a pattern there is nothing left to compare, so the construction error is the whole
  // report.
  if (!pattern) return "construction failed: " + pattern.error();

  // Mismatches are gathered into one string separated by "; ", so a single run reports every
  // component that differs.
  std::string problems;
  for (const char* component : kComponents) {
    const std::string expected = expected_pattern(entry, component);
    const std::string& actual = pattern_component(*pattern, component);
    if (actual != expected) problems += std::string(component) + " pattern \"" + actual + "\" != \"" + expected + "\"; ";
  }
  if (!problems.empty()) return problems;

  const json::value* inputs_value = entry.if_contains("inputs");
  // A case without inputs only checks construction and the component patterns.
  if (inputs_value == nullptr) return std::nullopt;
  const json::array& inputs = inputs_value->as_array();
  const json::value& expected_match = entry.at("expected_match");
  // More than one input with an init first means the second input is a base URL.
  if (!inputs.empty() && inputs[0].is_object() && inputs.size() > 1) {
    // Same as above: an init input cannot come with a base URL.
    return expected_match.is_string() ? std::nullopt : std::optional<std::string>("init input with a base URL");
  }
  // A string expected_match means test() should throw, which this API cannot do.
  if (expected_match.is_string()) return "expected test() to throw, which this API cannot do";

  bool tested = false;
  std::optional<MatchResult> result;
  // An empty input list is matched as an empty Init.
  if (inputs.empty()) {
    tested = pattern->test(Init{});
    result = pattern->exec(Init{});
  } else if (inputs[0].is_string()) {
    const std::string input(inputs[0].as_string());
    std::optional<std::string> base;
    if (inputs.size() > 1) base = std::string(inputs[1].as_string());
    tested = pattern->test(input, base);
    result = pattern->exec(input, base);
    // The hot path must agree with the string form.
    std::optional<url::Url> parsed;
    // The Url overload is compared only when the input, resolved against its base if one is given,
    // parses. Otherwise only the string form is checked.
    if (base) {
      if (auto base_url = url::Url::parse(*base)) parsed = url::Url::parse(input, &*base_url);
    } else {
      parsed = url::Url::parse(input);
    }
    if (parsed && pattern->test(*parsed) != tested) problems += "test(Url) disagrees with test(string); ";
  } else {
    const Init input = to_init(inputs[0].as_object());
    tested = pattern->test(input);
    result = pattern->exec(input);
  }
  // exec() must succeed exactly when test() returns true.
  if (tested != result.has_value()) problems += "test() and exec() disagree; ";
  // A null expected_match means the input must not match.
  if (expected_match.is_null()) {
    if (result) problems += "matched, expected no match; ";
    return problems.empty() ? std::nullopt : std::optional<std::string>(problems);
  }
  if (!result) return problems + "no match, expected a match";

  const json::object& expected = expected_match.as_object();
  // When the expectation gives no inputs, the inputs passed in are expected back unchanged.
  const json::array& expected_inputs =
      expected.contains("inputs") ? expected.at("inputs").as_array() : inputs;
  if (expected_inputs.size() != result->inputs.size()) {
    problems += "inputs length differs; ";
  } else {
    for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
      const MatchInput& actual = result->inputs[i];
      // A string input must come back as the string alternative with the same text.
      if (expected_inputs[i].is_string()) {
        const auto* text = std::get_if<std::string>(&actual);
        if (text == nullptr || *text != std::string_view(expected_inputs[i].as_string())) problems += "inputs[" + std::to_string(i) + "] differs; ";
        continue;
      }
      const auto* init = std::get_if<Init>(&actual);
      const Init wanted = to_init(expected_inputs[i].as_object());
      for (const char* component : kComponents) {
        // A non-init result flags all eight components as differing.
        if (init == nullptr || init_component(*init, component) != init_component(wanted, component)) {
          problems += "inputs[" + std::to_string(i) + "]." + component + " differs; ";
        }
      }
    }
  }

  // For each component, both the matched input and its groups are compared.
  for (const char* component : kComponents) {
    std::string expected_input;
    std::map<std::string, std::optional<std::string>> expected_groups;
    if (const json::value* v = expected.if_contains(component)) {
      expected_input = std::string(v->as_object().at("input").as_string());
      for (const auto& [name, value] : v->as_object().at("groups").as_object()) {
        expected_groups[std::string(name)] =
            value.is_null() ? std::nullopt : std::optional<std::string>(std::string(value.as_string()));
      }
    } else if (!lists(entry, "exactly_empty_components", component)) {
      expected_groups["0"] = "";
    }
    const ComponentResult& actual = result_component(*result, component);
    // Copying the groups into a std::map makes the comparison independent of their order.
    std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(), actual.groups.end());
    if (actual.input != expected_input) {
      problems += std::string(component) + ".input \"" + actual.input + "\" != \"" + expected_input + "\"; ";
    }
    if (actual_groups != expected_groups) {
      problems += std::string(component) + ".groups {";
      for (const auto& [name, value] : actual_groups) problems += name + ":" + show(value) + " ";
      problems += "} != {";
      for (const auto& [name, value] : expected_groups) problems += name + ":" + show(value) + " ";
      problems += "}; ";
    }
  }
  return problems.empty() ? std::nullopt : std::optional<std::string>(problems);
}

// Used only in failure messages, to show the pattern arguments and inputs in JSON form.
std::string describe(const json::object& entry) {
  std::string out = "pattern " + json::serialize(entry.at("pattern"));
  if (const json::value* inputs = entry.if_contains("inputs")) out += " inputs " + json::serialize(*inputs);
  return out;
}

// More than 300 entries guards against a missing or truncated data file; the directory is printed
// to show where the file was looked for.
TEST(UrlPatternConformance, DataIsPresent) { ASSERT_GT(cases().size(), 300u) << TARVELO_CONFORMANCE_DIR; }

class UrlPatternConformanceCase : public testing::TestWithParam<std::size_t> {};

// A listed case that passes fails the test, so the list cannot go stale. A listed case that fails
// is skipped rather than counted.
TEST_P(UrlPatternConformanceCase, BehavesAsExpected) {
  const std::size_t index = GetParam();
  const json::object& entry = cases().at(index).as_object();
  const std::optional<std::string> failure = run_case(entry);
  const auto known = kKnownFailures.find(index);
  if (known != kKnownFailures.end()) {
    if (!failure) FAIL() << "case " << index << " is listed as failing but passes: " << describe(entry);
    GTEST_SKIP() << "known failure: " << known->second;
  }
  EXPECT_FALSE(failure.has_value()) << "case " << index << ": " << describe(entry) << "\n  " << failure.value_or("");
}

// One parameter per entry, in file order.
std::vector<std::size_t> case_indices() {
  std::vector<std::size_t> indices(cases().size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return indices;
}

// Naming each test case_N keeps the test name equal to the data index, which is also the key of
// kKnownFailures.
INSTANTIATE_TEST_SUITE_P(Data, UrlPatternConformanceCase, testing::ValuesIn(case_indices()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return "case_" + std::to_string(param.param);
                         });

// Runs every case again. The final equality holds only when every unlisted case passes and every
// listed case fails.
TEST(UrlPatternConformance, Summary) {
  std::size_t passed = 0;
  for (const json::value& entry : cases()) passed += run_case(entry.as_object()) ? 0 : 1;
  std::cout << "[ urlpattern ] " << passed << " of " << cases().size() << " conformance cases pass ("
            << kKnownFailures.size() << " listed as known failures)\n";
  EXPECT_EQ(passed + kKnownFailures.size(), cases().size());
}

}  // namespace
}  // namespace tarvelo::urlpattern
