#include "support/json/text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_stack.hpp>

#include <charconv>
#include <memory>

namespace tarvelo::json {
namespace {

constexpr std::size_t kMaxDepth = 128;

std::string describe(const boost::system::error_code& ec) {
  if (ec == boost::json::error::incomplete) return "EOF while parsing a value";
  if (ec == boost::json::error::extra_data) return "trailing characters";
  if (ec == boost::json::error::too_deep) return "recursion limit exceeded";
  if (ec == boost::json::error::syntax) return "expected value";
  return ec.message();
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// Index just past the string that starts at `i` (a '"').
std::optional<std::size_t> skip_string(std::string_view text, std::size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Index just past the value that starts at `i`.
std::optional<std::size_t> skip_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return std::nullopt;
  if (text[i] == '"') return skip_string(text, i);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        auto end = skip_string(text, i);
        if (!end) return std::nullopt;
        i = *end - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::nullopt;
  }
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ' &&
         text[i] != '\t' && text[i] != '\n' && text[i] != '\r') {
    ++i;
  }
  return i;
}

}  // namespace

std::string at_position(std::string_view description, std::string_view text, std::size_t end) {
  if (end > text.size()) end = text.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::string(description) + " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

namespace {

// Builds the value as Boost.JSON's own parser does, except for numbers with a fraction or
// an exponent: the library's conversion of those can be a unit in the last place off (one
// Math.random() value in ten, sent by a page, came out as another number), so their text
// is converted again with std::from_chars, which rounds correctly as JSON.parse does.
class PreciseHandler {
 public:
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  using error_code = boost::system::error_code;
  using string_view = boost::json::string_view;

  boost::json::value_stack stack;
  // Values of the text being read: an upper bound on how far `stack` has grown.
  std::size_t values = 0;

  // Forgets all of the previous text, read or refused: values, count and any number it
  // ended in the middle of.
  void start() {
    stack.reset();
    values = 0;
    number_.clear();
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t n, error_code&) { return ++values, stack.push_object(n), true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t n, error_code&) { return ++values, stack.push_array(n), true; }
  bool on_key_part(string_view s, std::size_t, error_code&) { return stack.push_chars(s), true; }
  bool on_key(string_view s, std::size_t, error_code&) { return stack.push_key(s), true; }
  bool on_string_part(string_view s, std::size_t, error_code&) { return stack.push_chars(s), true; }
  bool on_string(string_view s, std::size_t, error_code&) { return ++values, stack.push_string(s), true; }
  bool on_number_part(string_view s, error_code&) { return number_.append(s.data(), s.size()), true; }
  bool on_int64(std::int64_t i, string_view, error_code&) { return ++values, number_.clear(), stack.push_int64(i), true; }
  bool on_uint64(std::uint64_t u, string_view, error_code&) { return ++values, number_.clear(), stack.push_uint64(u), true; }
  bool on_double(double d, string_view s, error_code&) {
    std::string_view text(s.data(), s.size());
    if (!number_.empty()) text = number_.append(s.data(), s.size());
    // Out of a double's range, from_chars leaves the library's value (an infinity) as it is.
    std::from_chars(text.data(), text.data() + text.size(), d);
    number_.clear();
    return ++values, stack.push_double(d), true;
  }
  bool on_bool(bool b, error_code&) { return ++values, stack.push_bool(b), true; }
  bool on_null(error_code&) { return ++values, stack.push_null(), true; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  std::string number_;
};

using Parser = boost::json::basic_parser<PreciseHandler>;

// Up to this many values, a thread's parser keeps the scratch stack it collected them on
// for its next text: 32 MiB at most, enough for a byte array of a megabyte sent as numbers.
constexpr std::size_t kKeptValues = std::size_t{1} << 21;

}  // namespace

std::expected<boost::json::value, std::string> parse_text(std::string_view text) {
  // The values of a container wait on the parser's scratch stack until it closes. For a
  // large array that stack grows many times over, and on new memory every page is a
  // fault: that took six times as long as reading the text. So each thread reuses its
  // parser, whose stack keeps its size across texts, unless a text made it very large.
  thread_local std::unique_ptr<Parser> kept;
  if (!kept) {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    kept = std::make_unique<Parser>(options);
  }
  std::unique_ptr<Parser> owned = std::move(kept);
  Parser& parser = *owned;
  parser.reset();
  parser.handler().start();
  struct GiveBack {
    std::unique_ptr<Parser>& owned;
    ~GiveBack() {
      if (owned->handler().values <= kKeptValues) kept = std::move(owned);
    }
  } give_back{owned};
  boost::system::error_code ec;
  std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec && consumed < text.size()) ec = boost::json::error::extra_data;
  if (ec) {
    // The problem was seen on the character after the last one accepted.
    return std::unexpected(at_position(describe(ec), text, consumed + 1));
  }
  if (!parser.done()) {
    return std::unexpected(at_position(describe(boost::json::error::incomplete), text, text.size()));
  }
  return parser.handler().stack.release();
}

std::optional<ObjectLayout> object_layout(std::string_view text) {
  ObjectLayout layout;
  std::size_t i = skip_space(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == '}') {
    layout.end = i + 1;
    return layout;
  }
  while (i < text.size()) {
    if (text[i] != '"') return std::nullopt;
    auto key_end = skip_string(text, i);
    if (!key_end) return std::nullopt;
    boost::system::error_code ec;
    boost::json::value key = boost::json::parse(text.substr(i, *key_end - i), ec);
    if (ec || !key.is_string()) return std::nullopt;
    i = skip_space(text, *key_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = skip_space(text, i + 1);
    auto value_end = skip_value(text, i);
    if (!value_end) return std::nullopt;
    layout.members.push_back({std::string(key.get_string()), *value_end});
    i = skip_space(text, *value_end);
    if (i < text.size() && text[i] == ',') {
      i = skip_space(text, i + 1);
      continue;
    }
    if (i < text.size() && text[i] == '}') {
      layout.end = i + 1;
      return layout;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarvelo::json
