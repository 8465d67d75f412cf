/*
 * Checks the URL parser against web-platform-tests data and against hand-written cases the data
 * does not cover. Those cases cover the setters, record properties, invalid UTF-8 input, base
 * handling, getter views, percent decoding and strict domain-to-ASCII. run_conformance passes each
 * data case to a check function that returns a description of the differences. It then compares
 * the outcome with a known-failure list, so the list fails the test when it is wrong in either
 * direction. Each setter case also reparses the resulting href and compares every component with
 * the mutated record.
 */
#include "support/url/url.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::url {
namespace {

namespace json = boost::json;

// ---------------------------------------------------------------------------------------
// Conformance data of the web-platform-tests: urltestdata.json and toascii.json.

json::array load_conformance(const char* name) {
  // Binary mode keeps the bytes as stored, and the whole file is read into one string before
  // parsing.
  std::ifstream file(std::string(TARVELO_CONFORMANCE_DIR) + "/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  json::error_code error;
  json::value data = json::parse(text, error);
  // An empty array signals unreadable or malformed data; run_conformance treats that as a fatal
  // assertion.
  if (error || !data.is_array()) return {};
  return data.as_array();
}

// A case of the data that this implementation does not honour. The key is the case's
// input, followed by " against " and its base when it has one.
struct KnownFailure {
  // Must equal case_key of the data case it excuses.
  std::string key;
  // Why the case fails; kept for readers of the list only.
  std::string reason;
};

std::string case_key(const json::object& test_case) {
  std::string key(test_case.at("input").as_string());
  if (const json::value* base = test_case.if_contains("base"); base && !base->is_null()) {
    key += " against ";
    key += base->as_string();
  }
  return key;
}

// Runs every case of `data` through `check`, which returns what differs from the
// expectation (empty when the case passes). A case fails the test when it does not pass
// and is not listed in `known`, or when it is listed and passes.
void run_conformance(const char* file, const std::vector<KnownFailure>& known,
                     const std::function<std::string(const json::object&)>& check) {
  json::array data = load_conformance(file);
  // ASSERT stops the test here, so a missing data file is never reported as zero passing cases.
  ASSERT_FALSE(data.empty()) << "cannot read " << TARVELO_CONFORMANCE_DIR << "/" << file;
  std::map<std::string, std::string> known_by_key;
  for (const auto& failure : known) known_by_key.emplace(failure.key, failure.reason);
  // all_keys holds every case's key and lets stale known failures be detected; found holds the
  // keys that failed.
  std::set<std::string> all_keys;
  std::set<std::string> found;
  int cases = 0;
  int passed = 0;
  for (const json::value& entry : data) {
    // Only objects are test cases; every other entry is skipped without being counted.
    if (!entry.is_object()) continue;  // the data's comments are strings
    const json::object& test_case = entry.as_object();
    ++cases;
    const std::string key = case_key(test_case);
    all_keys.insert(key);
    const std::string problems = check(test_case);
    const bool listed = known_by_key.contains(key);
    if (problems.empty()) {
      ++passed;
      // A listed case that now passes fails the test, so the list must shrink as the code
      // improves. Serialising the key quotes and escapes it, so control characters in inputs stay
      // visible.
      EXPECT_FALSE(listed) << json::serialize(json::string(key)) << " passes now; take it off the known failures";
    } else {
      found.insert(key);
      // An unlisted case that fails reports its differences.
      EXPECT_TRUE(listed) << json::serialize(json::string(key)) << ": " << problems;
    }
  }
  for (const auto& [key, reason] : known_by_key) {
    // Each listed key must still occur in the data.
    EXPECT_TRUE(all_keys.contains(key)) << "known failure not in the data: " << key;
  }
  // Summary on standard output; found counts distinct failing keys, not failing cases.
  std::cout << "[ DATA     ] " << file << ": " << passed << " of " << cases << " cases pass, " << found.size()
            << " known failures\n";
}

// Compares only the fields the expected object contains. Each mismatch is appended as: field is
// "actual", want followed by the JSON value and "; ".
std::string compare_components(const Url& url, const json::object& expected) {
  std::string differences;
  auto compare = [&](const char* field, std::string_view actual) {
    const json::value* want = expected.if_contains(field);
    // Assumes each expected field that is present holds a JSON string.
    if (want && actual != want->as_string()) {
      differences += std::string(field) + " is \"" + std::string(actual) + "\", want " + json::serialize(*want) + "; ";
    }
  };
  compare("href", url.href());
  compare("origin", url.origin());
  compare("protocol", url.protocol());
  compare("username", url.username());
  compare("password", url.password());
  compare("host", url.host());
  compare("hostname", url.hostname());
  compare("port", url.port());
  compare("pathname", url.pathname());
  compare("search", url.search());
  compare("hash", url.hash());
  return differences;
}

std::string check_url_case(const json::object& test_case) {
  const std::string_view input = test_case.at("input").as_string();
  const json::value& base = test_case.at("base");
  // A null base means the input is parsed on its own; otherwise the base text is parsed along with
  // it.
  std::optional<Url> url = base.is_null() ? Url::parse(input) : Url::parse(input, std::string_view(base.as_string()));
  // Cases marked failure pass only when parsing fails; their components are never compared.
  if (test_case.contains("failure")) return url ? "parses as " + url->href() + " but must fail" : "";
  if (!url) return "does not parse";
  return compare_components(*url, test_case);
}

// Every URL case is expected to pass, so any failure is reported.
TEST(UrlConformance, UrlTestData) { run_conformance("urltestdata.json", {}, check_url_case); }

// Each input is the host of "https://{input}/x", and also the value given to the host and
// hostname setters of "https://x/x" (which keep "x" when the input fails).
std::string check_to_ascii_case(const json::object& test_case) {
  const std::string input(test_case.at("input").as_string());
  const json::value& output = test_case.at("output");
  std::string problems;
  // Embeds the input as the host of a full URL, so the parser's own host handling does the
  // conversion.
  auto url = Url::parse("https://" + input + "/x");
  // A null output means the host must be rejected.
  if (output.is_null()) {
    if (url) problems += "parses as " + url->href() + "; ";
  } else if (!url) {
    problems += "does not parse; ";
  } else {
    const std::string want(output.as_string());
    // Host, hostname, path and the full href must all agree with the expected ASCII host.
    if (url->host() != want || url->hostname() != want || url->pathname() != "/x" ||
        url->href() != "https://" + want + "/x") {
      problems += "parses as " + url->href() + "; ";
    }
  }
  // On a rejected input both setters must leave the dummy host "x" in place.
  const std::string kept = output.is_null() ? "x" : std::string(output.as_string());
  auto with_host = Url::parse("https://x/x");
  // Parsing this literal is assumed to succeed, so the optional is used directly.
  with_host->set_host(input);
  if (with_host->host() != kept) problems += "host setter gives " + std::string(with_host->host()) + "; ";
  auto with_hostname = Url::parse("https://x/x");
  with_hostname->set_hostname(input);
  if (with_hostname->hostname() != kept) problems += "hostname setter gives " + std::string(with_hostname->hostname()) + "; ";
  return problems;
}

// Domain to ASCII runs on the system's ICU, which the engine uses for hosts too, so both
// read a host alike. ICU 72 implements UTS #46 for Unicode 15.0; the data follows Unicode
// 15.1, whose mapping table changed for these cases.
const std::vector<KnownFailure> kToAsciiKnownFailures = {
    {"\u1E9E.com", "capital sharp s maps to \"ss\" before Unicode 15.1 and to \"\u00DF\" since"},
    {"\u1E9E.foo.com", "capital sharp s maps to \"ss\" before Unicode 15.1 and to \"\u00DF\" since"},
    {"look\u180Eout.net", "U+180E is disallowed before Unicode 15.1 and ignored since"},
    {"look\u206Bout.net", "U+206B is disallowed before Unicode 15.1 and ignored since"},
    {"\u04C0.com", "U+04C0 is disallowed before Unicode 15.1 and maps to U+04CF since"},
    {"\U0002F868.com", "U+2F868 is disallowed before Unicode 15.1 and maps to U+36FC since"},
    {"\u2183.com", "U+2183 is disallowed before Unicode 15.1 and maps to U+2184 since"},
};

// Listed failures are excused here, and any that start passing fail the test.
TEST(UrlConformance, ToAscii) { run_conformance("toascii.json", kToAsciiKnownFailures, check_to_ascii_case); }

// ---------------------------------------------------------------------------------------
// What the data does not cover.

Url parse_or_die(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  // Falls back to "invalid:" so the caller still gets a usable Url after the failure is recorded.
  return url.value_or(*Url::parse("invalid:"));
}

// The setters run the parser with a state override; a URL-pattern matcher canonicalises
// pattern components through them on a dummy URL.
struct SetterCase {
  std::string_view start;
  // Member-function pointer to the setter under test, called on a URL parsed from start.
  void (Url::*setter)(std::string_view);
  std::string_view value;
  // The href after the setter runs; a refused value leaves the start URL unchanged.
  std::string_view expected_href;
};

class UrlSetters : public testing::TestWithParam<SetterCase> {};

// The setter runs first; the href check and the reparse check follow on the mutated record.
TEST_P(UrlSetters, GiveTheExpectedHref) {
  const SetterCase& c = GetParam();
  Url url = parse_or_die(c.start);
  (url.*c.setter)(c.value);
  EXPECT_EQ(url.href(), c.expected_href) << "from " << c.start << " with \"" << c.value << "\"";
  // The record behind the new href must be the one a fresh parse of it gives.
  Url reparsed = parse_or_die(url.href());
  EXPECT_EQ(url.protocol(), reparsed.protocol());
  EXPECT_EQ(url.username(), reparsed.username());
  EXPECT_EQ(url.password(), reparsed.password());
  EXPECT_EQ(url.host(), reparsed.host());
  EXPECT_EQ(url.port(), reparsed.port());
  EXPECT_EQ(url.port_number(), reparsed.port_number());
  EXPECT_EQ(url.host_type(), reparsed.host_type());
  EXPECT_EQ(url.pathname(), reparsed.pathname());
  EXPECT_EQ(url.search(), reparsed.search());
  EXPECT_EQ(url.hash(), reparsed.hash());
}

// Leading tabs and newlines are stripped, the scheme is lower-cased and text from ':' on is
// ignored. Switching between special and non-special schemes is refused, and so are invalid scheme
// characters and a leading digit. Moving to file is refused when there are credentials or a port,
// and leaving file is refused when the host is empty. A port equal to the new scheme's default is
// dropped, as with 443 becoming https.
INSTANTIATE_TEST_SUITE_P(
    Protocol, UrlSetters,
    testing::Values(SetterCase{"https://example.com/", &Url::set_protocol, "http", "http://example.com/"},
                    SetterCase{"https://example.com/", &Url::set_protocol, "\tWS\n:rest", "ws://example.com/"},
                    SetterCase{"http://example.com:443/", &Url::set_protocol, "https", "https://example.com/"},
                    SetterCase{"https://example.com/", &Url::set_protocol, "foo", "https://example.com/"},
                    SetterCase{"foo://example.com/", &Url::set_protocol, "https", "foo://example.com/"},
                    SetterCase{"foo://example.com/", &Url::set_protocol, "b+a-r.1", "b+a-r.1://example.com/"},
                    SetterCase{"https://example.com/", &Url::set_protocol, "ht tp", "https://example.com/"},
                    SetterCase{"https://example.com/", &Url::set_protocol, "1http", "https://example.com/"},
                    SetterCase{"https://u@example.com/", &Url::set_protocol, "file", "https://u@example.com/"},
                    SetterCase{"https://example.com:8080/", &Url::set_protocol, "file", "https://example.com:8080/"},
                    SetterCase{"file:///p", &Url::set_protocol, "https", "file:///p"},
                    SetterCase{"file://h/p", &Url::set_protocol, "https", "https://h/p"}));

// Special hosts are percent-decoded and lower-cased, IPv6 is compressed, and a hex IPv4 part is
// expanded. A value containing a port, a space or nothing at all is refused for special schemes.
// Text from '/' or '?' on is cut off. Non-special schemes keep percent escapes and accept an empty
// host only without credentials or port. Adding a host to a hostless path drops its "/." prefix,
// and opaque paths refuse a host. For file, LOCALHOST becomes the empty host.
INSTANTIATE_TEST_SUITE_P(
    Hostname, UrlSetters,
    testing::Values(
        SetterCase{"https://dummy.invalid/p?q#f", &Url::set_hostname, "Ex%41mple.COM", "https://example.com/p?q#f"},
        SetterCase{"https://dummy.invalid:8080/", &Url::set_hostname, "example.com:1", "https://dummy.invalid:8080/"},
        SetterCase{"https://dummy.invalid/", &Url::set_hostname, "", "https://dummy.invalid/"},
        SetterCase{"https://dummy.invalid/", &Url::set_hostname, "a b", "https://dummy.invalid/"},
        SetterCase{"https://dummy.invalid/p", &Url::set_hostname, "a/b?c", "https://a/p"},
        SetterCase{"https://dummy.invalid/", &Url::set_hostname, "[0:0::1]", "https://[::1]/"},
        SetterCase{"https://dummy.invalid/", &Url::set_hostname, "0x7f.1", "https://127.0.0.1/"},
        SetterCase{"https://dummy.invalid/", &Url::set_hostname, "b\u00FCcher.de", "https://xn--bcher-kva.de/"},
        SetterCase{"foo://dummy/p", &Url::set_hostname, "", "foo:///p"},
        SetterCase{"foo://u@dummy/p", &Url::set_hostname, "", "foo://u@dummy/p"},
        SetterCase{"foo://dummy:1/p", &Url::set_hostname, "", "foo://dummy:1/p"},
        SetterCase{"foo:/p", &Url::set_hostname, "H%41", "foo://H%41/p"},
        SetterCase{"foo:/.//p", &Url::set_hostname, "h", "foo://h//p"},
        SetterCase{"sc:opaque", &Url::set_hostname, "h", "sc:opaque"},
        SetterCase{"file://h/p", &Url::set_hostname, "LOCALHOST", "file:///p"},
        SetterCase{"file://h/p", &Url::set_hostname, "", "file:///p"},
        SetterCase{"file:///p", &Url::set_hostname, "h", "file://h/p"}));

// The port after the host is applied, and a default port removes the explicit one. An empty or
// out-of-range port keeps the old port, while trailing junk after the digits is ignored, as in
// "12x" giving 12. An empty host before the colon refuses the whole value.
INSTANTIATE_TEST_SUITE_P(
    Host, UrlSetters,
    testing::Values(
        SetterCase{"https://dummy.invalid:8080/p", &Url::set_host, "example.com", "https://example.com:8080/p"},
        SetterCase{"https://dummy.invalid/p", &Url::set_host, "example.com:8443", "https://example.com:8443/p"},
        SetterCase{"https://dummy.invalid:8080/p", &Url::set_host, "example.com:443", "https://example.com/p"},
        // The host is set before the port fails, and stays.
        SetterCase{"https://dummy.invalid:8080/p", &Url::set_host, "example.com:65536", "https://example.com:8080/p"},
        SetterCase{"https://dummy.invalid:8080/p", &Url::set_host, "example.com:", "https://example.com:8080/p"},
        SetterCase{"https://dummy.invalid:8080/p", &Url::set_host, "example.com:12x", "https://example.com:12/p"},
        SetterCase{"https://dummy.invalid/p", &Url::set_host, ":8080", "https://dummy.invalid/p"}));

// Empty removes the port, a default port is dropped and leading zeros are stripped. Digits are
// read up to the first non-digit, while a value that starts with a non-digit or is out of range is
// ignored. Tabs are removed first, so "1\t2" gives 12. File URLs and non-special URLs without a
// host refuse a port.
INSTANTIATE_TEST_SUITE_P(
    Port, UrlSetters,
    testing::Values(SetterCase{"https://dummy.invalid/p", &Url::set_port, "8080", "https://dummy.invalid:8080/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "", "https://dummy.invalid/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "443", "https://dummy.invalid/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "0080", "https://dummy.invalid:80/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "65536", "https://dummy.invalid:8080/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "12ab", "https://dummy.invalid:12/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, "ab", "https://dummy.invalid:8080/p"},
                    SetterCase{"https://dummy.invalid:8080/p", &Url::set_port, " 1", "https://dummy.invalid:8080/p"},
                    SetterCase{"https://dummy.invalid/p", &Url::set_port, "1\t2", "https://dummy.invalid:12/p"},
                    SetterCase{"file://h/p", &Url::set_port, "8080", "file://h/p"},
                    SetterCase{"foo://h/p", &Url::set_port, "80", "foo://h:80/p"},
                    SetterCase{"foo:///p", &Url::set_port, "80", "foo:///p"}));

// Space, '?' and '#' are percent-encoded. Dot segments, including the encoded ones, are resolved,
// and a special path never becomes empty. Backslashes act as separators only for special schemes.
// A non-special path that starts with "//" and has no host gets a "/." prefix so it is not read as
// an authority. Opaque paths refuse the setter, and a file drive letter written with '|' is
// normalised and survives "..".
INSTANTIATE_TEST_SUITE_P(
    Pathname, UrlSetters,
    testing::Values(
        SetterCase{"https://dummy.invalid/old?q#f", &Url::set_pathname, "a b/c?d#e",
                   "https://dummy.invalid/a%20b/c%3Fd%23e?q#f"},
        SetterCase{"https://dummy.invalid/old", &Url::set_pathname, "/a/./b/../%2E%2e/c/..", "https://dummy.invalid/"},
        SetterCase{"https://dummy.invalid/old", &Url::set_pathname, "", "https://dummy.invalid/"},
        SetterCase{"https://dummy.invalid/old", &Url::set_pathname, "\\a\\b", "https://dummy.invalid/a/b"},
        SetterCase{"foo://h/old", &Url::set_pathname, "", "foo://h"},
        SetterCase{"foo://h/old", &Url::set_pathname, "a\\b", "foo://h/a\\b"},
        SetterCase{"foo:/old", &Url::set_pathname, "", "foo:/"},
        SetterCase{"foo:/old", &Url::set_pathname, "//x", "foo:/.//x"},
        SetterCase{"sc:opaque", &Url::set_pathname, "x", "sc:opaque"},
        SetterCase{"file:///old", &Url::set_pathname, "C|/x/../..", "file:///C:/"}));

// One leading '?' is dropped and '#' is encoded. The apostrophe is encoded only for special
// schemes. Empty removes the query, while "?" alone leaves an empty query that keeps its '?'.
// Opaque paths accept a query.
INSTANTIATE_TEST_SUITE_P(
    Search, UrlSetters,
    testing::Values(SetterCase{"https://dummy.invalid/p#f", &Url::set_search, "a b'#c", "https://dummy.invalid/p?a%20b%27%23c#f"},
                    SetterCase{"foo://h/p", &Url::set_search, "?'", "foo://h/p?'"},
                    SetterCase{"https://dummy.invalid/p?q#f", &Url::set_search, "", "https://dummy.invalid/p#f"},
                    SetterCase{"https://dummy.invalid/p", &Url::set_search, "?", "https://dummy.invalid/p?"},
                    SetterCase{"https://dummy.invalid/p", &Url::set_search, "??", "https://dummy.invalid/p??"},
                    SetterCase{"sc:opaque", &Url::set_search, "q", "sc:opaque?q"}));

// One leading '#' is dropped, and later '#' stay literal while the space and backtick are encoded.
// Empty removes the fragment, while "#" alone leaves an empty one.
INSTANTIATE_TEST_SUITE_P(
    Hash, UrlSetters,
    testing::Values(SetterCase{"https://dummy.invalid/p?q", &Url::set_hash, "a b#`", "https://dummy.invalid/p?q#a%20b#%60"},
                    SetterCase{"https://dummy.invalid/p#f", &Url::set_hash, "", "https://dummy.invalid/p"},
                    SetterCase{"https://dummy.invalid/p", &Url::set_hash, "#", "https://dummy.invalid/p#"},
                    SetterCase{"sc:opaque", &Url::set_hash, "x", "sc:opaque#x"}));

// Space, '@' and ':' are encoded in the user name. An empty user name keeps ":p" when a password
// remains, and an empty password drops its colon. A tab in a password is percent-encoded rather
// than stripped. File URLs and URLs without a host refuse credentials.
INSTANTIATE_TEST_SUITE_P(
    Userinfo, UrlSetters,
    testing::Values(SetterCase{"https://dummy.invalid/", &Url::set_username, "us er@:", "https://us%20er%40%3A@dummy.invalid/"},
                    SetterCase{"https://u:p@dummy.invalid/", &Url::set_username, "", "https://:p@dummy.invalid/"},
                    SetterCase{"https://u:p@dummy.invalid/", &Url::set_password, "", "https://u@dummy.invalid/"},
                    SetterCase{"https://dummy.invalid/", &Url::set_password, "p\t", "https://:p%09@dummy.invalid/"},
                    SetterCase{"file://h/p", &Url::set_username, "u", "file://h/p"},
                    SetterCase{"foo:///p", &Url::set_password, "p", "foo:///p"}));

TEST(UrlSetters, HrefReplacesTheWholeUrlOnlyWhenTheValueParses) {
  Url url = parse_or_die("https://dummy.invalid/");
  // Set_href returns false for a value that does not parse and leaves the URL unchanged.
  EXPECT_FALSE(url.set_href("not a url"));
  EXPECT_EQ(url.href(), "https://dummy.invalid/");
  // Surrounding spaces are trimmed, the scheme and host are lower-cased, dot segments are resolved
  // and the default port 80 is dropped.
  EXPECT_TRUE(url.set_href("  HTTP://Example.com:80/a/../b  "));
  EXPECT_EQ(url.href(), "http://example.com/b");
  // A default port is stored as no port at all.
  EXPECT_EQ(url.port_number(), std::nullopt);
}

TEST(UrlRecord, ReportsSchemeHostKindPortAndPathKind) {
  struct Case {
    std::string_view input;
    std::string_view scheme;
    bool special;
    bool opaque_path;
    HostType host_type;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"https://app.tarvelo.com/", "https", true, false, HostType::Domain, std::nullopt},
      {"HTTPS://h:443/", "https", true, false, HostType::Domain, std::nullopt},
      {"ws://h:8080", "ws", true, false, HostType::Domain, 8080},
      {"http://[::1]:0/", "http", true, false, HostType::Ipv6, 0},
      {"http://0x7f.1/", "http", true, false, HostType::Ipv4, std::nullopt},
      {"file:///etc", "file", true, false, HostType::Empty, std::nullopt},
      {"sc://h:21/", "sc", false, false, HostType::Opaque, 21},
      {"sc://", "sc", false, false, HostType::Empty, std::nullopt},
      {"sc:/p", "sc", false, false, HostType::None, std::nullopt},
      {"mailto:a@b", "mailto", false, true, HostType::None, std::nullopt},
  };
  for (const Case& c : cases) {
    Url url = parse_or_die(c.input);
    EXPECT_EQ(url.scheme(), c.scheme) << c.input;
    EXPECT_EQ(url.is_special(), c.special) << c.input;
    EXPECT_EQ(url.has_opaque_path(), c.opaque_path) << c.input;
    EXPECT_EQ(url.host_type(), c.host_type) << c.input;
    EXPECT_EQ(url.port_number(), c.port) << c.input;
  }
}

// Inputs reach the parser as bytes (header values, for one), so they need not be UTF-8.
TEST(UrlParse, InvalidUtf8BecomesReplacementCharacters) {
  // Each invalid sequence, whether in the path, the query or the fragment, comes out as a
  // percent-encoded replacement character.
  EXPECT_EQ(parse_or_die("https://h/a\xFF" "b?\xE2\x82#\xC3").href(), "https://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  // An over-long encoding and an encoded surrogate are invalid too.
  EXPECT_EQ(parse_or_die("sc:\xC0\xAF\xED\xA0\x80").href(), "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  // An opaque host keeps the replacement character percent-encoded.
  EXPECT_EQ(parse_or_die("sc://\xFF/").host(), "%EF%BF%BD");
  // A special host refuses the invalid byte, whether it is raw or percent-encoded.
  EXPECT_FALSE(Url::parse("https://\xFF/"));
  EXPECT_FALSE(Url::parse("https://%FF/"));
}

TEST(UrlParse, BaseTextThatDoesNotParseFailsTheParse) {
  // A base text that does not parse makes the whole parse fail, even for a relative input.
  EXPECT_FALSE(Url::parse("path", std::string_view("no base")));
  // "../" climbs one level from the directory "/a/b/", so the result is "/a/x".
  EXPECT_EQ(Url::parse("../x?y", std::string_view("https://h/a/b/c"))->href(), "https://h/a/x?y");
}

TEST(UrlParse, GettersAreViewsIntoTheHref) {
  Url url = parse_or_die("https://u:p@app.tarvelo.com:8443/some/path?q=1#f");
  // Every non-empty getter must point inside the storage of href; the getters are views into it,
  // not copies.
  const char* begin = url.href().data();
  const char* end = begin + url.href().size();
  for (std::string_view part : {url.protocol(), url.username(), url.password(), url.host(), url.hostname(),
                                url.port(), url.pathname(), url.search(), url.hash()}) {
    ASSERT_FALSE(part.empty());
    EXPECT_TRUE(part.data() >= begin && part.data() + part.size() <= end) << part;
  }
}

// Only '%' followed by two hex digits is decoded. In "%%41" the first '%' stays and the second
// decodes to 'A', while a short or non-hex escape is kept as written. "%00" yields a single NUL
// byte, hence the sized string_view.
TEST(PercentDecode, DecodesValidEscapesAndKeepsMalformedOnes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"%41%62%2f", "Ab/"}, {"%%41", "%A"}, {"%4", "%4"}, {"%zz%", "%zz%"}, {"a%", "a%"},
      {"%00", std::string_view("\0", 1)}, {"%E2%98%83", "\xE2\x98\x83"}, {"%F", "%F"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(DomainToAscii, StrictModeAppliesStd3RulesAndDnsLengths) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  struct Case {
    std::string input;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  // Lenient mode accepts underscores, empty labels and labels over 63 bytes, which strict mode
  // refuses, and a trailing dot is fine in both. Spaces, empty input, invalid Punycode labels and
  // invalid UTF-8 fail in both modes. The ideographic full stop separates labels like '.'.
  const Case cases[] = {
      {"Example.COM", "example.com", "example.com"},
      {"a_b.example", "a_b.example", std::nullopt},
      {"a..b", "a..b", std::nullopt},
      {"example.com.", "example.com.", "example.com."},
      {label63 + ".com", label63 + ".com", label63 + ".com"},
      {label64 + ".com", label64 + ".com", std::nullopt},
      {"b\u00FCcher.de", "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"\u2603.com", "xn--n3h.com", "xn--n3h.com"},
      {"a b.com", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      // The same rules where the domain goes through UTS #46 processing; the hyphen rules
      // never apply.
      {"-\u00FC-.de", "xn-----xka.de", "xn-----xka.de"},
      {"ab--\u00FC.de", "xn--ab---3ra.de", "xn--ab---3ra.de"},
      {"a_b.\u00FC", "a_b.xn--tda", std::nullopt},
      {"\u00FC..de", "xn--tda..de", std::nullopt},
      {label64 + "\u00FC", "xn--" + label64 + "-ewg", std::nullopt},
      {"\u00FC\u3002de", "xn--tda.de", "xn--tda.de"},
      {"xn--a.com", std::nullopt, std::nullopt},
      {"\u00FC.xn--a", std::nullopt, std::nullopt},
      {"\xFF\u00FC.de", std::nullopt, std::nullopt},
  };
  // The second argument selects strict mode; a refused domain gives no value.
  for (const Case& c : cases) {
    EXPECT_EQ(domain_to_ascii(c.input, false), c.lenient) << c.input;
    EXPECT_EQ(domain_to_ascii(c.input, true), c.strict) << c.input;
  }
}

}  // namespace
}  // namespace tarvelo::url
