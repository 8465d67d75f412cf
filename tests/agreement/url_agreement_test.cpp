// Our URL parser against the engine's `URL`. The permission table judges a page by the
// origin our parser reads from the page's URL, while the engine loads the page by the URL
// it reads itself; where the two disagree, a page could be judged by the wrong origin.
// Every input is parsed by both, and every component compared, failure against failure.
//
// The inputs: the web-platform-tests' urltestdata.json, the URL fuzz target's corpus as
// checked in, a small corpus of inputs the fuzzer found (data/agreement/url_inputs.json),
// and inputs made here by a deterministic generator from pieces that URL parsers get
// wrong. Differences that are the engine's own are listed with a reason below; any other
// difference fails, and so does a listed one that no longer shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <boost/json.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agreement/engine_page.h"
#include "support/url/percent_encoding.h"
#include "support/url/url.h"

namespace tarvelo::testing {
namespace {

namespace json = boost::json;
using url::Url;

struct Case {
  std::string input;
  std::optional<std::string> base;
};

std::string case_key(const Case& c) { return c.base ? c.input + " against " + *c.base : c.input; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto sequence = url::detail::read_utf8_sequence(text, i);
    if (!sequence.valid) return false;
    i += sequence.length;
  }
  return true;
}

constexpr const char* kFields[] = {"href",     "origin",   "protocol", "username", "password", "host",
                                   "hostname", "port",     "pathname", "search",   "hash"};

// The components in kFields order, or nothing when the input does not parse.
std::optional<std::vector<std::string>> ours(const Case& c) {
  std::optional<Url> base;
  if (c.base) {
    base = Url::parse(*c.base);
    if (!base) return std::nullopt;
  }
  std::optional<Url> parsed = base ? Url::parse(c.input, &*base) : Url::parse(c.input);
  if (!parsed) return std::nullopt;
  return std::vector<std::string>{parsed->href(),     parsed->origin(),   std::string(parsed->protocol()),
                                  std::string(parsed->username()), std::string(parsed->password()),
                                  std::string(parsed->host()),     std::string(parsed->hostname()),
                                  std::string(parsed->port()),     std::string(parsed->pathname()),
                                  std::string(parsed->search()),   std::string(parsed->hash())};
}

// The same from the engine, for all cases in one script.
constexpr std::string_view kEngineScript = R"js(
return JSON.stringify(cases.map(([input, base]) => {
  let url
  try {
    url = base === null ? new URL(input) : new URL(input, base)
  } catch {
    return null
  }
  return [url.href, url.origin, url.protocol, url.username, url.password, url.host, url.hostname, url.port,
          url.pathname, url.search, url.hash]
}))
)js";

EnginePage& engine() {
  static EnginePage page;
  return page;
}

using Components = std::vector<std::string>;  // in kFields order
std::size_t field(std::string_view name) {
  for (std::size_t f = 0; f < std::size(kFields); ++f) {
    if (kFields[f] == name) return f;
  }
  return std::size(kFields);
}

// A difference that is the engine's own: `explains` is given the case and both results
// (nothing for a failure) and says whether the rule accounts for what differs.
struct KnownDifference {
  std::string name;
  std::string reason;
  std::function<bool(const Case&, const std::optional<Components>& ours, const std::optional<Components>& engine)>
      explains;
};

bool is_special_scheme(std::string_view url) {
  for (std::string_view scheme : {"http:", "https:", "ws:", "wss:", "ftp:", "file:"}) {
    if (url.starts_with(scheme)) return true;
  }
  return false;
}

bool has_ace_label(std::string_view host) {
  for (std::size_t at = 0; at <= host.size();) {
    if (host.substr(at).starts_with("xn--")) return true;
    const std::size_t dot = host.find('.', at);
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return false;
}

// The only fields that differ, when both parse.
bool only_differ_in(const Components& ours, const Components& engine, std::initializer_list<std::string_view> names) {
  for (std::size_t f = 0; f < std::size(kFields); ++f) {
    if (ours[f] == engine[f]) continue;
    if (std::find(names.begin(), names.end(), kFields[f]) == names.end()) return false;
  }
  return true;
}

const KnownDifference kFileOrigin{
    "file origin",
    "the engine gives file: URLs (and blob: URLs of them) the origin \"file://\"; the standard leaves it to the implementation and "
    "advises an opaque origin (\"null\"), which we keep: it grants nothing",
    [](const Case&, const auto& ours, const auto& engine) {
      const bool file = ours && ((*ours)[field("protocol")] == "file:" ||
                                 ((*ours)[field("protocol")] == "blob:" && (*ours)[field("pathname")].starts_with("file:")));
      return file && engine && (*engine)[field("origin")] == "file://" &&
             only_differ_in(*ours, *engine, {"origin"});
    }};

const KnownDifference kAceLabels{
    "ACE labels",
    "the engine runs UTS #46 on an all-ASCII host with an \"xn--\" label and fails where the decoded label is "
    "invalid; the test data (and we) leave such a host as it is. The engine loads no page there, so no "
    "page can call with that origin",
    [](const Case&, const auto& ours, const auto& engine) {
      if (!ours) return false;
      // UTS #46 itself (through the ICU the engine uses too) must reject the host.
      const std::string& host = (*ours)[field("hostname")];
      if (!engine) return has_ace_label(host) && !url::domain_to_ascii(host, false);
      // A blob: URL whose inner URL is such a one: the engine gives it an opaque origin.
      return (*ours)[field("protocol")] == "blob:" && (*engine)[field("origin")] == "null" &&
             (*ours)[field("origin")].find("xn--") != std::string::npos && only_differ_in(*ours, *engine, {"origin"});
    }};

const KnownDifference kBackslashAgainstNonSpecialBase{
    "backslash against a non-special base",
    "the engine reads \"\\\" as \"/\" in relative input against a non-special base (\"\\\\a\" against "
    "sc://host/p becomes an authority); the standard does so only for special URLs",
    [](const Case& c, const auto&, const auto&) {
      return c.base && !is_special_scheme(*c.base) && c.input.find('\\') != std::string::npos &&
             !is_special_scheme(c.input);
    }};

const KnownDifference kEmptyPathWithHost{
    "empty path of a non-special URL with a host",
    "the engine gives \"foo://host?q\" the path \"/\"; the standard keeps it empty",
    [](const Case&, const auto& ours, const auto& engine) {
      return ours && engine && (*ours)[field("pathname")].empty() && (*engine)[field("pathname")] == "/" &&
             only_differ_in(*ours, *engine, {"href", "pathname"});
    }};

const KnownDifference kDriveLetterAfterHost{
    "drive letter after a file host",
    "after a non-empty file host the engine keeps \"c|\" as it is; the standard turns it into \"c:\"",
    [](const Case&, const auto& ours, const auto& engine) {
      return ours && engine && (*ours)[field("protocol")] == "file:" && !(*ours)[field("host")].empty() &&
             only_differ_in(*ours, *engine, {"href", "pathname", "origin"}) &&
             (*ours)[field("pathname")].find(':') != std::string::npos &&
             (*engine)[field("pathname")].find('|') != std::string::npos;
    }};

const KnownDifference kSchemeOnlyAgainstSameScheme{
    "scheme alone against a base of that scheme",
    "the engine fails \"http:/\" against an http: base; the standard takes the base's authority",
    [](const Case& c, const auto& ours, const auto& engine) {
      return c.base && ours && !engine && c.input.find_first_not_of("htps:/") == std::string::npos &&
             c.base->starts_with(c.input.substr(0, c.input.find(':') + 1));
    }};

// The base URL of a case as we parse it.
std::optional<Url> parsed_base(const Case& c) { return c.base ? Url::parse(*c.base) : std::nullopt; }

const KnownDifference kLoneDriveLetterBase{
    "file base whose path is a lone drive letter",
    "against a base such as \"file:///C:\" the engine drops the drive letter or the slash after it; the "
    "standard keeps a drive letter when resolving (\"_\" gives \"file:///C:/_\")",
    [](const Case& c, const auto& ours, const auto& engine) {
      const auto base = parsed_base(c);
      if (!base || base->protocol() != "file:" || base->pathname().size() != 3 || base->pathname()[2] != ':') {
        return false;
      }
      return ours && engine && only_differ_in(*ours, *engine, {"href", "pathname", "origin"});
    }};

const KnownDifference kDotSlashOfNonSpecialBase{
    "\"/.\" path of a non-special base",
    "resolving against a non-special base whose path begins \"/.\" (\"al:/.=x/y\"), the engine drops those two "
    "characters; they are a real path segment",
    [](const Case& c, const auto& ours, const auto& engine) {
      const auto base = parsed_base(c);
      if (!base || is_special_scheme(base->href()) || !base->pathname().starts_with("/.")) return false;
      return ours && engine && (*engine)[field("pathname")] == (*ours)[field("pathname")].substr(2) &&
             only_differ_in(*ours, *engine, {"href", "pathname"});
    }};

// Parses every case with both and fails on each difference that no rule explains, and on a
// rule that explains nothing (the engine has caught up).
void compare_with_engine(const char* what, const std::vector<Case>& cases, const std::vector<KnownDifference>& known) {
  ASSERT_TRUE(engine().ready());
  json::array encoded;
  for (const Case& c : cases) {
    encoded.push_back(json::array{json::string(c.input), c.base ? json::value(json::string(*c.base)) : json::value()});
  }
  auto answer =
      engine().evaluate("(() => {\nconst cases = " + json::serialize(encoded) + ";\n" + std::string(kEngineScript) + "})()");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  json::value engine_results = json::parse(*answer);
  ASSERT_TRUE(engine_results.is_array());
  ASSERT_EQ(engine_results.as_array().size(), cases.size());

  std::vector<std::size_t> explained(known.size());
  std::size_t agree = 0;
  std::size_t both_fail = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json::value& answer_of_case = engine_results.as_array()[i];
    std::optional<Components> theirs;
    if (!answer_of_case.is_null()) {
      theirs.emplace();
      for (const json::value& component : answer_of_case.as_array()) theirs->emplace_back(component.as_string());
    }
    const auto mine = ours(cases[i]);
    if (mine == theirs) {
      ++(mine ? agree : both_fail);
      continue;
    }
    std::string difference;
    if (!mine) {
      difference = "we fail, the engine gives \"" + (*theirs)[0] + "\"";
    } else if (!theirs) {
      difference = "the engine fails, we give \"" + (*mine)[0] + "\"";
    } else {
      for (std::size_t f = 0; f < std::size(kFields); ++f) {
        if ((*mine)[f] != (*theirs)[f]) {
          difference += std::string(kFields[f]) + ": ours \"" + (*mine)[f] + "\", engine \"" + (*theirs)[f] + "\"; ";
        }
      }
    }
    const KnownDifference* rule = nullptr;
    for (std::size_t k = 0; k < known.size() && rule == nullptr; ++k) {
      if (known[k].explains(cases[i], mine, theirs)) {
        ++explained[k];
        rule = &known[k];
      }
    }
    EXPECT_NE(rule, nullptr) << json::serialize(json::string(case_key(cases[i]))) << ": " << difference;
    // Whatever else is known to differ, a web origin never may: the only exception is a
    // blob: URL whose inner URL the engine cannot load at all.
    if (mine && theirs && (*mine)[field("origin")] != "null" && (*mine)[field("protocol")] != "file:" &&
        !(rule != nullptr && rule->name == kAceLabels.name)) {
      EXPECT_EQ((*mine)[field("origin")], (*theirs)[field("origin")]) << case_key(cases[i]);
    }
  }
  std::cout << "[ ENGINE   ] " << what << ": " << cases.size() << " inputs compared: " << agree << " parse alike, "
            << both_fail << " fail in both\n";
  for (std::size_t k = 0; k < known.size(); ++k) {
    EXPECT_GT(explained[k], 0u) << "no difference of the kind \"" << known[k].name << "\" is left; take it off the list";
    std::cout << "[ ENGINE   ]   known difference, " << known[k].name << ": " << explained[k] << "\n";
  }
}

// ---------------------------------------------------------------------------------------

std::vector<Case> wpt_cases() {
  std::vector<Case> cases;
  json::value data = json::parse(read_file(std::filesystem::path(TARVELO_CONFORMANCE_DIR) / "urltestdata.json"));
  for (const json::value& entry : data.as_array()) {
    if (!entry.is_object()) continue;
    const json::object& object = entry.as_object();
    const json::value& base = object.at("base");
    cases.push_back({std::string(object.at("input").as_string()),
                     base.is_null() ? std::nullopt : std::optional<std::string>(base.as_string())});
  }
  return cases;
}

const std::vector<KnownDifference> kWptKnownDifferences = {kFileOrigin, kAceLabels, kBackslashAgainstNonSpecialBase,
                                                           kSchemeOnlyAgainstSameScheme};

TEST(UrlAgreement, WebPlatformTestInputs) {
  const auto cases = wpt_cases();
  ASSERT_GT(cases.size(), 800u);
  compare_with_engine("urltestdata.json", cases, kWptKnownDifferences);
}

// The fuzz target's input: the URL, optionally followed by a NUL byte and a base URL.
// Inputs the page could not hold as text (not UTF-8) are left out.
std::vector<Case> fuzz_cases(std::size_t& left_out) {
  std::vector<Case> cases;
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TARVELO_SOURCE_DIR) / "fuzz/corpus/url_fuzzer")) {
    files.insert(entry.path());
  }
  for (const auto& path : files) {
    const std::string data = read_file(path);
    const std::size_t nul = data.find('\0');
    Case c{data.substr(0, nul), nul == std::string::npos ? std::nullopt : std::optional(data.substr(nul + 1))};
    if (c.base && c.base->empty()) c.base.reset();
    if (!is_valid_utf8(c.input) || (c.base && !is_valid_utf8(*c.base))) {
      ++left_out;
      continue;
    }
    cases.push_back(std::move(c));
  }
  json::value found = json::parse(read_file(std::filesystem::path(TARVELO_TESTS_DIR) / "data/agreement/url_inputs.json"));
  for (const json::value& entry : found.as_array()) {
    const json::array& pair = entry.as_array();
    cases.push_back({std::string(pair[0].as_string()),
                     pair[1].is_null() ? std::nullopt : std::optional<std::string>(pair[1].as_string())});
  }
  return cases;
}

// Deterministic inputs: each a scheme, credentials, host, port, path, query and fragment
// drawn from pieces that parsers treat differently, sometimes with a tab, newline or
// space slipped in, sometimes against a base.
std::vector<Case> generated_cases() {
  const std::vector<std::string> schemes = {"http://", "https://", "HTTPS:", "hTtP:\\\\", "https:/", "file:", "file:///",
                                            "file://", "ws://", "wss:", "foo://", "foo:", "", "//", "\\\\", "/",
                                            "blob:https://", "data:", "javascript:", "ftp://"};
  const std::vector<std::string> credentials = {"", "", "", "user@", "u:p@", "@", ":@", "a%40b:c d@", "u@v@", "\xC3\xBC:\xC3\xA9@"};
  const std::vector<std::string> hosts = {
      "example.com", "EXAMPLE.com.", "0x7f.1", "127.0.0.1", "1.2.3", "0300.0250.0.1", "4294967295", "4294967296",
      "09.1", "1.2.3.4.", "a.0x", "a.09", "[::1]", "[::ffff:1.2.3.4]", "[1:2:3:4:5:6:7:8]", "[1::2::3]", "[v1.x]",
      "[0:0:0:0:0:0:13.1.68.3]", "b\xC3\xBC" "cher.de", "xn--nxasmq6b.com", "xn--a.com", "\xE2\x98\x83.com",
      "ex%41mple.com", "%zz", "a..b", "fa\xC3\x9F.de", "\xEF\xBC\xA1.com", "\xEF\xBC\x8E", "\xD9\xA1.\xD9\xA2",
      "a\xE2\x80\x8D" "b.com", "a b", "a<b", "a%00b", "", "x", "%30.%30", "\xE3\x80\x82" "com"};
  const std::vector<std::string> ports = {"", "", ":", ":80", ":443", ":0080", ":65535", ":65536", ":8a", ":-1"};
  const std::vector<std::string> paths = {"", "/", "/a/../b", "/./c/.", "/%2e%2E/x", "\\x\\..\\y", "/a b", "/\xC3\xBC",
                                          "/..", "/a/.%2e/b", "//x", "/C:/..", "/c|/x", "/%", "/a?b", "/\x7F"};
  const std::vector<std::string> queries = {"", "", "?", "?a=b c", "?'\"<>", "?\xC3\xBC", "?%zz", "??#"};
  const std::vector<std::string> fragments = {"", "", "#", "#x y", "#`", "#\xC3\xBC", "#%"};
  const std::vector<std::optional<std::string>> bases = {std::nullopt, std::nullopt, "http://example.org/foo/bar",
                                                         "file:///tmp/x", "sc://host/p?q", "about:blank"};
  const std::vector<std::string> noise = {"\t", "\n", " ", "\r", "\x01"};

  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&](std::size_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  auto pick = [&](const auto& list) -> const auto& { return list[next(list.size())]; };

  std::vector<Case> cases;
  for (int i = 0; i < 3000; ++i) {
    std::string input = pick(schemes) + pick(credentials) + pick(hosts) + pick(ports) + pick(paths) + pick(queries) +
                        pick(fragments);
    if (next(4) == 0) input.insert(next(input.size() + 1), pick(noise));
    if (next(8) == 0) input = pick(noise) + input + pick(noise);
    // Noise may have split a multi-byte sequence; such input never comes from a page.
    if (!is_valid_utf8(input)) continue;
    cases.push_back({std::move(input), pick(bases)});
  }
  return cases;
}

const std::vector<KnownDifference> kGeneratedKnownDifferences = {
    kFileOrigin,          kAceLabels,          kBackslashAgainstNonSpecialBase, kEmptyPathWithHost,
    kDriveLetterAfterHost, kLoneDriveLetterBase, kDotSlashOfNonSpecialBase,      kSchemeOnlyAgainstSameScheme};

TEST(UrlAgreement, FuzzerAndGeneratedInputs) {
  std::size_t left_out = 0;
  auto cases = fuzz_cases(left_out);
  ASSERT_GT(cases.size(), 10u);
  const auto generated = generated_cases();
  cases.insert(cases.end(), generated.begin(), generated.end());
  std::cout << "[ ENGINE   ] " << left_out << " corpus inputs left out (not UTF-8)\n";
  compare_with_engine("fuzzer and generated inputs", cases, kGeneratedKnownDifferences);
}

}  // namespace
}  // namespace tarvelo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check()) {
    std::cerr << "no display: run under xvfb-run\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
