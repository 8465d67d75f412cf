#include "support/url/domain.h"

#include <unicode/uidna.h>

#include <optional>
#include <string>

#include "support/url/percent_encoding.h"
#include "support/url/url.h"

namespace tarvelo::url {
namespace detail {
namespace {

// ICU's UTS #46 processor with the options URLs use: bidi and joiner rules on,
// non-transitional processing, and the STD3 ASCII rules only for be-strict callers. The
// instances are immutable once opened, so all threads share them.
const UIDNA* uts46_processor(bool be_strict) {
  auto open = [](uint32_t options) -> UIDNA* {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* processor = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? processor : nullptr;
  };
  constexpr uint32_t kOptions =
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
  static UIDNA* const lenient = open(kOptions);
  static UIDNA* const strict = open(kOptions | UIDNA_USE_STD3_RULES);
  return be_strict ? strict : lenient;
}

// ICU always reports the hyphen rules and the DNS length limits; URLs ask for the hyphen
// rules never (CheckHyphens is off) and for the length limits only when strict
// (VerifyDnsLength). Every other error fails the domain.
constexpr uint32_t kHyphenErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr uint32_t kDnsLengthErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// An ASCII domain none of whose labels carries the ACE prefix comes out of UTS #46
// lowercased and otherwise unchanged (its STD3 and length checks aside), so it skips ICU.
bool is_plain_ascii_domain(std::string_view domain) {
  if (!is_ascii(domain)) return false;
  std::size_t label_start = 0;
  while (label_start <= domain.size()) {
    if (starts_with_ace_prefix(domain.substr(label_start))) return false;
    std::size_t dot = domain.find('.', label_start);
    if (dot == std::string_view::npos) break;
    label_start = dot + 1;
  }
  return true;
}

bool is_ldh(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// UseSTD3ASCIIRules and VerifyDnsLength on an ASCII domain: 1 to 253 octets without the
// root label, each label 1 to 63 letters, digits and hyphens.
bool passes_strict_checks(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t label_length = 0;
  for (char c : domain) {
    if (c == '.') {
      if (label_length == 0) return false;
      label_length = 0;
      continue;
    }
    if (!is_ldh(c) || ++label_length > 63) return false;
  }
  return label_length != 0;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* processor = uts46_processor(be_strict);
  if (processor == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  const auto length = static_cast<int32_t>(domain.size());
  // ASCII output is rarely much longer than the input; one retry covers the rest.
  std::string result(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t written = uidna_nameToASCII_UTF8(processor, domain.data(), length, result.data(),
                                             static_cast<int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      result.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    uint32_t ignored = kHyphenErrors | (be_strict ? 0 : kDnsLengthErrors);
    if ((info.errors & ~ignored) != 0) return std::nullopt;
    result.resize(static_cast<std::size_t>(written));
    return result;
  }
  return std::nullopt;
}

}  // namespace
}  // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  using namespace detail;
  std::optional<std::string> result;
  if (is_plain_ascii_domain(domain)) {
    result.emplace();
    result->reserve(domain.size());
    for (char c : domain) *result += ascii_lower(c);
  } else {
    result = uts46_to_ascii(domain, be_strict);
    if (!result) return std::nullopt;
  }
  if (be_strict && !passes_strict_checks(*result)) return std::nullopt;
  if (!is_valid_domain_result(*result)) return std::nullopt;
  return result;
}

}  // namespace tarvelo::url
