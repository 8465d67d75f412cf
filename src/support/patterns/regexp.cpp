/*
 * Compiles JavaScript-style regular expressions, with character classes in unicode-sets syntax,
 * into a small instruction program and searches text with it by backtracking. Regex::compile turns
 * the UTF-8 pattern into code points, and Parser builds a syntax tree plus a list of code-point
 * sets. Any error is reported by throwing SyntaxError, which compile catches and turns into a
 * message. Compiler then lays the tree out as instructions, with lookaround bodies as separate
 * sub-programs. Regex::search runs one Machine from each start position in turn; captures live in
 * a vector of slots whose every write is logged on the Machine's stack so backtracking can undo
 * it.
 */
#include "support/patterns/regexp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "support/patterns/unicode_tables.h"

namespace tarvelo::regexp {
namespace {

// Marks a slot that holds no position: an unmatched or cleared group, or a progress register not
// yet written.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
// The maximum of a quantifier with no upper bound; explicit counts are capped one below it so that
// "{n,}" and "{n,m}" never coincide.
constexpr std::uint32_t kInfinite = std::numeric_limits<std::uint32_t>::max();
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// Counted repetition is compiled by copying its body; this bounds the program a pattern
// such as "(a{1000}){1000}" may produce.
constexpr std::size_t kMaxInstructions = 200'000;

// ---------------------------------------------------------------------------------------
// Sets of code points, kept as sorted, disjoint, non-adjacent ranges.

struct Range {
  char32_t first;
  char32_t last;
};

// Most operations end in normalize, which sorts the ranges and merges overlapping and touching
// ones. range and single skip it, as one range is already in that form when first <= last.
class CharSet {
 public:
  CharSet() = default;
  static CharSet single(char32_t c) { return range(c, c); }
  static CharSet range(char32_t first, char32_t last) {
    CharSet s;
    s.ranges_.push_back({first, last});
    return s;
  }
  static CharSet from_ranges(std::vector<Range> ranges) {
    CharSet s;
    s.ranges_ = std::move(ranges);
    s.normalize();
    return s;
  }

  void add(char32_t first, char32_t last) {
    ranges_.push_back({first, last});
    normalize();
  }
  void add(const CharSet& other) {
    ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    normalize();
  }

  CharSet complement() const {
    CharSet out;
    char32_t next = 0;
    for (const Range& r : ranges_) {
      // Each gap between consecutive ranges becomes a range, with next starting at 0: {0x41-0x5A}
      // gives 0x0-0x40 and 0x5B-0x10FFFF.
      if (r.first > next) out.ranges_.push_back({next, r.first - 1});
      next = r.last + 1;
    }
    // After a range ending at 0x10FFFF, next is 0x110000 and no final range is added.
    if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
    return out;
  }

  CharSet intersect(const CharSet& other) const {
    CharSet out;
    std::size_t i = 0, j = 0;
    // Walks both sorted lists once; whichever range ends first cannot overlap anything later in
    // the other list, so it is the one passed over. {a-m} with {c-d, k-z} gives c-d and k-m.
    while (i < ranges_.size() && j < other.ranges_.size()) {
      const Range& a = ranges_[i];
      const Range& b = other.ranges_[j];
      const char32_t first = std::max(a.first, b.first);
      const char32_t last = std::min(a.last, b.last);
      if (first <= last) out.ranges_.push_back({first, last});
      if (a.last < b.last) {
        ++i;
      } else {
        ++j;
      }
    }
    return out;
  }

  CharSet subtract(const CharSet& other) const { return intersect(other.complement()); }

  bool contains(char32_t c) const {
    // upper_bound finds the first range starting after c, so only the range before it can hold c.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t value, const Range& r) { return value < r.first; });
    return it != ranges_.begin() && c <= std::prev(it)->last;
  }

  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  void normalize() {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> merged;
    for (const Range& r : ranges_) {
      // The + 1 merges touching ranges as well as overlapping ones: 'a'-'c' and 'd'-'f' become
      // 'a'-'f'.
      if (!merged.empty() && r.first <= merged.back().last + 1) {
        merged.back().last = std::max(merged.back().last, r.last);
      } else {
        merged.push_back(r);
      }
    }
    ranges_ = std::move(merged);
  }

  std::vector<Range> ranges_;
};

// Code points that simple case folding changes. Case-insensitive sets hold folded
// ("canonical") code points only, and complements are taken among canonical code points,
// as the unicode-sets mode prescribes.
CharSet non_canonical_code_points() {
  // One single-point range per folded source code point; from_ranges merges them into runs.
  std::vector<Range> ranges;
  unicode::for_each_case_fold([&](char32_t from, char32_t) { ranges.push_back({from, from}); });
  return CharSet::from_ranges(std::move(ranges));
}

// A set in the form the matcher reads: a bitmap for ASCII, ranges for the rest.
class MatchSet {
 public:
  MatchSet() = default;
  explicit MatchSet(const CharSet& set) : ranges_(set.ranges()) {
    for (const Range& r : ranges_) {
      // Code points below 128 are also set in the bitmap, in word c >> 6 at bit c & 63, so 'A'
      // (65) is bit 1 of the second word.
      for (char32_t c = r.first; c <= r.last && c < 128; ++c) ascii_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }
  bool contains(char32_t c) const {
    // ASCII is answered from the bitmap alone; the ranges are searched only for larger code
    // points.
    if (c < 128) return (ascii_[c >> 6] >> (c & 63)) & 1;
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t value, const Range& r) { return value < r.first; });
    return it != ranges_.begin() && c <= std::prev(it)->last;
  }

 private:
  std::array<std::uint64_t, 2> ascii_{};
  std::vector<Range> ranges_;
};

// ---------------------------------------------------------------------------------------
// Syntax tree.

enum class NodeKind { Empty, Char, Set, Seq, Alt, Group, Repeat, Assert, Look, Backref };
// Compiler indexes an opcode table with these values, so their order must stay Begin, End,
// WordBoundary, NotWordBoundary.
enum class AssertKind { Begin, End, WordBoundary, NotWordBoundary };

// One struct serves every kind, and each kind reads only its own fields. children holds the one
// child of Group, Repeat and Look, the items of Seq, and the alternatives of Alt.
struct Node {
  NodeKind kind = NodeKind::Empty;
  char32_t ch = 0;
  std::size_t set_index = 0;
  std::vector<std::unique_ptr<Node>> children;
  std::size_t capture = 0;  // Group: 1-based index, 0 for a non-capturing group
  std::uint32_t min = 0, max = 0;
  bool greedy = true;
  std::size_t first_capture = 0, end_capture = 0;  // Repeat: groups inside, [first, end)
  AssertKind assertion = AssertKind::Begin;
  bool behind = false, negate = false;
  std::size_t backref = 0;
  std::u32string backref_name;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr make(NodeKind kind) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  return node;
}

// ---------------------------------------------------------------------------------------
// Program.

enum class Op : std::uint8_t {
  Char,
  Set,
  Split,  // continue at a, retry at b
  Jump,
  Save,
  ClearSlots,     // slots [a, b) become unset
  MarkPosition,   // slot a = position
  CheckProgress,  // fail when position == slot a (an empty iteration)
  AssertBegin,
  AssertEnd,
  WordBoundary,
  NotWordBoundary,
  Backref,
  Look,  // sub-program at a; b: bit 0 negate, bit 1 behind
  Match,
};

// backward makes Char, Set and Backref read leftwards, as inside a lookbehind.
struct Inst {
  Op op;
  bool backward = false;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

}  // namespace

// Slots 2g and 2g + 1 hold where group g begins and ends, group 0 being the whole match. The
// progress registers of repetitions follow them, so slot_count is 2 × (capture_count + 1) plus the
// number of registers.
struct Program {
  std::vector<Inst> code;
  std::vector<MatchSet> sets;
  std::size_t capture_count = 0;
  std::size_t slot_count = 0;
  MatchSet word_characters;  // for \b and \B
  bool ignore_case = false;
  bool anchored = false;
};

namespace {

struct SyntaxError {
  std::string message;
};

// Parser and Compiler report every error by throwing; only Regex::compile catches it.
[[noreturn]] void fail(std::string message) { throw SyntaxError{std::move(message)}; }

// Each decode_utf8 call reads one code point and moves pos past it.
std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(unicode::decode_utf8(text, pos));
  return out;
}

bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

bool is_decimal_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Counts capture groups before parsing, so that a numbered reference can point at a group further
// on and "\N" can be judged against the total. Escaped characters are skipped, and brackets nest
// inside classes. A "(" counts unless followed by "?"; after "?", only "(?<name" counts, not
// "(?<=" or "(?<!".
std::size_t count_groups(std::u32string_view p) {
  std::size_t count = 0;
  int class_depth = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '\\') {
      ++i;
    } else if (class_depth > 0) {
      if (c == '[') ++class_depth;
      if (c == ']') --class_depth;
    } else if (c == '[') {
      class_depth = 1;
    } else if (c == '(') {
      if (i + 1 >= p.size() || p[i + 1] != '?') {
        ++count;
      } else if (i + 3 < p.size() && p[i + 2] == '<' && p[i + 3] != '=' && p[i + 3] != '!') {
        ++count;
      }
    }
  }
  return count;
}

class Parser {
 public:
  Parser(std::u32string pattern, bool ignore_case)
      : p_(std::move(pattern)), ignore_case_(ignore_case), total_groups_(count_groups(p_)) {
    // The non-canonical set is needed only under case folding.
    if (ignore_case_) non_canonical_ = non_canonical_code_points();
  }

  NodePtr parse() {
    NodePtr root = parse_disjunction();
    // Parsing stops early at a ")" with no open group or at a stray character.
    if (!at_end()) fail(peek() == ')' ? "unmatched ')'" : "unexpected character");
    // Named references are resolved only after the whole pattern is read, so "\k<x>" may come
    // before the group "(?<x>...)".
    for (Node* ref : named_refs_) {
      auto it = std::find_if(names_.begin(), names_.end(),
                             [&](const auto& entry) { return entry.first == ref->backref_name; });
      if (it == names_.end()) fail("reference to an undefined group name");
      ref->backref = it->second;
    }
    return root;
  }

  std::vector<CharSet> take_sets() { return std::move(sets_); }
  std::size_t capture_count() const { return captures_; }

 private:
  // --- Reading -------------------------------------------------------------------------
  bool at_end() const { return i_ >= p_.size(); }
  char32_t peek(std::size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }
  bool has(std::size_t ahead) const { return i_ + ahead < p_.size(); }
  bool looking_at(std::u32string_view text) const {
    return p_.size() - std::min(i_, p_.size()) >= text.size() && std::u32string_view(p_).substr(i_, text.size()) == text;
  }
  char32_t next() {
    if (at_end()) fail("unexpected end of pattern");
    return p_[i_++];
  }
  void expect(char32_t c, const char* message) {
    if (at_end() || p_[i_] != c) fail(message);
    ++i_;
  }

  // --- Structure -----------------------------------------------------------------------
  // Bounds the recursion of parsing (and of compiling the tree) on deeply nested input.
  class NestingGuard {
   public:
    // Every parse_disjunction and parse_class_body holds one guard, and the destructor gives the
    // depth back even when fail throws; the 257th nested level fails.
    explicit NestingGuard(std::size_t& depth) : depth_(depth) {
      if (++depth_ > kMaxNesting) fail("groups or classes nested too deeply");
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    static constexpr std::size_t kMaxNesting = 256;
    std::size_t& depth_;
  };

  NodePtr parse_disjunction() {
    NestingGuard guard(nesting_);
    std::vector<NodePtr> alternatives;
    // An empty alternative, as in "a|" or "()", is an empty Seq that matches the empty string.
    alternatives.push_back(parse_alternative());
    while (!at_end() && peek() == '|') {
      ++i_;
      alternatives.push_back(parse_alternative());
    }
    if (alternatives.size() == 1) return std::move(alternatives.front());
    NodePtr node = make(NodeKind::Alt);
    node->children = std::move(alternatives);
    return node;
  }

  // Stops before "|" or ")" without consuming them; the caller decides what they mean.
  NodePtr parse_alternative() {
    NodePtr node = make(NodeKind::Seq);
    while (!at_end() && peek() != '|' && peek() != ')') node->children.push_back(parse_term());
    return node;
  }

  bool at_quantifier() const {
    const char32_t c = peek();
    return has(0) && (c == '*' || c == '+' || c == '?' || c == '{');
  }

  NodePtr assertion(AssertKind kind) {
    NodePtr node = make(NodeKind::Assert);
    node->assertion = kind;
    // An assertion cannot be repeated: "^*" fails.
    if (at_quantifier()) fail("nothing to repeat");
    return node;
  }

  NodePtr parse_term() {
    const char32_t c = peek();
    if (c == '^') {
      ++i_;
      return assertion(AssertKind::Begin);
    }
    if (c == '$') {
      ++i_;
      return assertion(AssertKind::End);
    }
    // \b and \B are taken here as assertions, before parse_atom could read them as escapes.
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      i_ += 2;
      return assertion(c == '\\' && p_[i_ - 1] == 'b' ? AssertKind::WordBoundary : AssertKind::NotWordBoundary);
    }
    // For "(?<=" and "(?<!" the third character is "<", so the cursor skips three characters and
    // next() reads "=" or "!"; for "(?=" and "(?!" it skips two. Lookarounds take no quantifier.
    if (looking_at(U"(?=") || looking_at(U"(?!") || looking_at(U"(?<=") || looking_at(U"(?<!")) {
      NodePtr node = make(NodeKind::Look);
      node->behind = peek(2) == '<';
      i_ += node->behind ? 3 : 2;
      node->negate = next() == '!';
      node->children.push_back(parse_disjunction());
      expect(')', "unterminated group");
      if (at_quantifier()) fail("nothing to repeat");
      return node;
    }
    // The capture count before the atom tells parse_quantifier which groups the atom contains.
    const std::size_t captures_before = captures_;
    NodePtr atom = parse_atom();
    return parse_quantifier(std::move(atom), captures_before);
  }

  std::uint32_t parse_count() {
    if (!is_decimal_digit(peek()) || !has(0)) fail("incomplete quantifier");
    std::uint64_t value = 0;
    while (has(0) && is_decimal_digit(peek())) {
      // Saturates at kInfinite - 1, so "{99999999999}" does not overflow and stays distinct from
      // an open upper bound.
      value = std::min<std::uint64_t>(value * 10 + (next() - '0'), kInfinite - 1);
    }
    return static_cast<std::uint32_t>(value);
  }

  NodePtr parse_quantifier(NodePtr atom, std::size_t captures_before) {
    if (!at_quantifier()) return atom;
    std::uint32_t min = 0, max = kInfinite;
    switch (next()) {
      case '*':
        break;
      case '+':
        min = 1;
        break;
      case '?':
        max = 1;
        break;
      default:  // '{'
        min = parse_count();
        max = min;
        // After "{n,", a closing "}" means no upper bound; otherwise a second count must follow.
        if (peek() == ',' && has(0)) {
          ++i_;
          max = (has(0) && peek() == '}') ? kInfinite : parse_count();
        }
        expect('}', "incomplete quantifier");
        if (max < min) fail("numbers out of order in {} quantifier");
    }
    NodePtr node = make(NodeKind::Repeat);
    node->min = min;
    node->max = max;
    if (has(0) && peek() == '?') {
      ++i_;
      node->greedy = false;
    }
    // Groups numbered from first_capture up to end_capture, end excluded, lie inside the atom. In
    // "(a)(b)*" the repeat covers group 2 only, [2, 3).
    node->first_capture = captures_before + 1;
    node->end_capture = captures_ + 1;
    node->children.push_back(std::move(atom));
    return node;
  }

  NodePtr parse_atom() {
    const char32_t c = next();
    switch (c) {
      case '.': {
        // Anything but LF, CR, U+2028 and U+2029, folded when case is ignored.
        CharSet dot = CharSet::range(0, kMaxCodePoint).subtract(line_terminators());
        return set_node(canonical(dot));
      }
      case '(':
        return parse_group();
      case '[':
        return set_node(parse_class_body());
      case '\\':
        return parse_atom_escape();
      case '*':
      case '+':
      case '?':
      case '{':
        // fail never returns, so no case falls through to the next.
        fail("nothing to repeat");
      case '}':
      case ']':
        fail("lone quantifier brackets");
      default:
        return char_node(c);
    }
  }

  NodePtr parse_group() {
    NodePtr node = make(NodeKind::Group);
    if (has(0) && peek() == '?') {
      ++i_;
      const char32_t kind = next();
      if (kind == '<') {
        std::u32string name = parse_group_name();
        // Named groups take numbers from the same sequence as plain ones, in order of their
        // opening parentheses, as count_groups counts them.
        node->capture = ++captures_;
        if (std::any_of(names_.begin(), names_.end(), [&](const auto& e) { return e.first == name; })) {
          fail("duplicate capture group name");
        }
        names_.emplace_back(std::move(name), node->capture);
      } else if (kind != ':') {
        fail("invalid group");
      }
    } else {
      node->capture = ++captures_;
    }
    node->children.push_back(parse_disjunction());
    expect(')', "unterminated group");
    return node;
  }

  // After "<"; consumes the closing ">".
  std::u32string parse_group_name() {
    std::u32string name;
    while (true) {
      if (at_end()) fail("invalid capture group name");
      char32_t c = next();
      if (c == '>') break;
      if (c == '\\') {
        if (next() != 'u') fail("invalid capture group name");
        c = parse_unicode_escape();
      }
      const bool valid = name.empty()
                             ? (c == '$' || c == '_' || unicode::is_id_start(c))
                             : (c == '$' || c == 0x200C || c == 0x200D || unicode::is_id_continue(c));
      if (!valid) fail("invalid capture group name");
      name.push_back(c);
    }
    if (name.empty()) fail("invalid capture group name");
    return name;
  }

  NodePtr parse_atom_escape() {
    const char32_t c = next();
    if (c == 'k') {
      // The name is only recorded here; parse resolves it once all groups are known.
      if (next() != '<') fail("invalid named reference");
      NodePtr node = make(NodeKind::Backref);
      node->backref_name = parse_group_name();
      named_refs_.push_back(node.get());
      return node;
    }
    if (c >= '1' && c <= '9') {
      // Checked against all groups of the pattern, later ones included; the value saturates at
      // 2^30 so that a long digit run cannot overflow.
      std::uint64_t value = c - '0';
      while (has(0) && is_decimal_digit(peek())) value = std::min<std::uint64_t>(value * 10 + (next() - '0'), 1u << 30);
      if (value > total_groups_) fail("invalid escape");
      NodePtr node = make(NodeKind::Backref);
      node->backref = static_cast<std::size_t>(value);
      return node;
    }
    if (auto set = class_escape(c)) return set_node(std::move(*set));
    return char_node(parse_character_escape(c));
  }

  // \d \D \s \S \w \W; nothing for other letters.
  std::optional<CharSet> class_escape(char32_t c) {
    CharSet base;
    switch (c) {
      case 'd':
      case 'D':
        base = CharSet::range('0', '9');
        break;
      case 's':
      case 'S':
        base = white_space();
        break;
      case 'w':
      case 'W':
        base = word_characters();
        break;
      case 'p':
      case 'P':
        fail("Unicode property escapes are not supported");
      default:
        return std::nullopt;
    }
    CharSet set = canonical(base);
    // Complements are taken after canonicalising, so under case folding they range over canonical
    // code points only.
    if (c == 'D' || c == 'S' || c == 'W') set = complement(set);
    return set;
  }

  char32_t parse_character_escape(char32_t c) {
    switch (c) {
      case 'f':
        return 0x0C;
      case 'n':
        return 0x0A;
      case 'r':
        return 0x0D;
      case 't':
        return 0x09;
      case 'v':
        return 0x0B;
      case 'c': {
        const char32_t letter = has(0) ? peek() : 0;
        // \cJ and \cj both give 10: the letter's code modulo 32.
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) fail("invalid unicode escape");
        ++i_;
        return letter % 32;
      }
      case '0':
        // \0 must not be followed by a digit, so "\01" is rejected.
        if (has(0) && is_decimal_digit(peek())) fail("invalid decimal escape");
        return 0;
      case 'x': {
        const int high = hex_value(peek());
        const int low = hex_value(peek(1));
        // Past the end, peek returns 0, which hex_value rejects.
        if (!has(1) || high < 0 || low < 0) fail("invalid escape");
        i_ += 2;
        return static_cast<char32_t>(high * 16 + low);
      }
      case 'u':
        return parse_unicode_escape();
      default:
        // Only syntax characters and "/" may be escaped to stand for themselves.
        if (is_syntax_character(c) || c == '/') return c;
        fail("invalid escape");
    }
  }

  // After "\u".
  char32_t parse_unicode_escape() {
    if (has(0) && peek() == '{') {
      ++i_;
      std::uint32_t value = 0;
      std::size_t digits = 0;
      while (has(0) && hex_value(peek()) >= 0) {
        value = value * 16 + static_cast<std::uint32_t>(hex_value(next()));
        // Checked after each digit, so a long run of digits fails as soon as it passes U+10FFFF.
        if (value > kMaxCodePoint) fail("invalid unicode escape");
        ++digits;
      }
      if (digits == 0) fail("invalid unicode escape");
      expect('}', "invalid unicode escape");
      return value;
    }
    const auto read4 = [&](std::size_t at) -> int {
      int value = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        const int digit = has(at + k) ? hex_value(peek(at + k)) : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
      }
      return value;
    };
    const int value = read4(0);
    if (value < 0) fail("invalid unicode escape");
    i_ += 4;
    if (value >= 0xD800 && value <= 0xDBFF && looking_at(U"\\u")) {
      const int trail = read4(2);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        i_ += 6;
        return 0x10000 + ((static_cast<char32_t>(value) - 0xD800) << 10) + (static_cast<char32_t>(trail) - 0xDC00);
      }
    }
    return static_cast<char32_t>(value);
  }

  // --- Character classes (unicode-sets syntax) -----------------------------------------
  // After "["; consumes the closing "]".
  CharSet parse_class_body() {
    NestingGuard guard(nesting_);
    bool negate = false;
    if (has(0) && peek() == '^') {
      ++i_;
      negate = true;
    }
    CharSet set = parse_class_contents();
    expect(']', "unterminated character class");
    // [^...] is complemented only after its contents are built.
    return negate ? complement(set) : set;
  }

  CharSet parse_class_contents() {
    if (at_end()) fail("unterminated character class");
    // "[]" is the empty set, which matches nothing, and "[^]" is its complement.
    if (peek() == ']') return CharSet{};
    bool first_is_range = false;
    CharSet acc = parse_union_item(first_is_range);
    // The operator after the first item fixes the form of this level: a chain of "&&", a chain of
    // "--", or a plain union. Mixing them, as in "[a&&b--c]", fails at the check after the loop;
    // nested brackets are the way to combine them.
    const bool intersection = looking_at(U"&&");
    const bool subtraction = looking_at(U"--");
    if (intersection || subtraction) {
      // A range cannot be an operand: "[a-z&&b]" fails, while "[[a-z]&&b]" is accepted.
      if (first_is_range) fail("invalid set operation in character class");
      const std::u32string_view op = intersection ? U"&&" : U"--";
      while (looking_at(op)) {
        i_ += 2;
        // "&&&" is rejected rather than read as "&&" followed by "&".
        if (intersection && has(0) && peek() == '&') fail("invalid set operation in character class");
        CharSet operand = parse_class_operand();
        acc = intersection ? acc.intersect(operand) : acc.subtract(operand);
      }
      if (!at_end() && peek() != ']') fail("invalid set operation in character class");
      return acc;
    }
    while (!at_end() && peek() != ']') {
      if (looking_at(U"&&") || looking_at(U"--")) fail("invalid set operation in character class");
      bool is_range = false;
      acc.add(parse_union_item(is_range));
    }
    return acc;
  }

  bool at_operand_escape() const {
    if (peek() != '\\' || !has(1)) return false;
    // These escapes name sets; \p fails in class_escape, and \q begins a class string.
    return std::u32string_view(U"dDsSwWpPq").find(peek(1)) != std::u32string_view::npos;
  }

  CharSet parse_union_item(bool& is_range) {
    is_range = false;
    if (peek() == '[' || at_operand_escape()) return parse_class_operand();
    const char32_t first = parse_class_set_character();
    // A "-" followed by another "-" starts a subtraction, not a range.
    if (has(0) && peek() == '-' && peek(1) != '-') {
      ++i_;
      const char32_t last = parse_class_set_character();
      if (last < first) fail("range out of order in character class");
      is_range = true;
      return canonical(CharSet::range(first, last));
    }
    return canonical(CharSet::single(first));
  }

  CharSet parse_class_operand() {
    if (at_end()) fail("unterminated character class");
    if (peek() == '[') {
      ++i_;
      return parse_class_body();
    }
    if (at_operand_escape()) {
      i_ += 1;
      const char32_t c = next();
      if (c == 'q') return parse_class_strings();
      // The optional is never empty here: each letter accepted by at_operand_escape other than q
      // has a case in class_escape, and p and P fail there.
      return *class_escape(c);
    }
    return canonical(CharSet::single(parse_class_set_character()));
  }

  // After "\q"; only single code points are supported as class strings.
  CharSet parse_class_strings() {
    expect('{', "invalid escape");
    CharSet set;
    std::size_t length = 0;
    char32_t last = 0;
    while (true) {
      if (at_end()) fail("unterminated class string");
      if (peek() == '}' || peek() == '|') {
        // Each alternative must be exactly one code point: "\q{a|b}" gives {a, b}, while "\q{ab}"
        // and "\q{}" fail.
        if (length != 1) fail("strings in character classes are not supported");
        set.add(canonical(CharSet::single(last)));
        length = 0;
        if (next() == '}') break;
        continue;
      }
      last = parse_class_set_character();
      ++length;
    }
    return set;
  }

  char32_t parse_class_set_character() {
    if (at_end()) fail("unterminated character class");
    const char32_t c = peek();
    // Doubled punctuators such as "!!" are reserved in this syntax, and unescaped brackets,
    // braces, parentheses, "/", "-" and "|" are not allowed as characters.
    if (has(1) && peek(1) == c &&
        std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos) {
      fail("invalid set operation in character class");
    }
    if (std::u32string_view(U"()[]{}/-|").find(c) != std::u32string_view::npos) {
      fail("invalid character in character class");
    }
    ++i_;
    if (c != '\\') return c;
    const char32_t e = next();
    // Inside a class "\b" is backspace, not a word boundary, and some punctuators may be escaped
    // to stand for themselves.
    if (e == 'b') return 0x08;
    if (std::u32string_view(U"&-!#%,:;<=>@`~").find(e) != std::u32string_view::npos) return e;
    return parse_character_escape(e);
  }

  // --- Sets under case folding ----------------------------------------------------------
  CharSet canonical(const CharSet& set) const {
    // Adds the fold target of every member, then removes the code points that fold to something
    // else. Under case folding, {'A'} first gains 'a' and then loses 'A', leaving {'a'}; the
    // machine folds each input character before testing, so 'A' and 'a' both match.
    if (!ignore_case_) return set;
    std::vector<Range> ranges = set.ranges();
    unicode::for_each_case_fold([&](char32_t from, char32_t to) {
      if (set.contains(from)) ranges.push_back({to, to});
    });
    return CharSet::from_ranges(std::move(ranges)).subtract(non_canonical_);
  }

  CharSet complement(const CharSet& set) const {
    CharSet out = set.complement();
    // A case-insensitive set may hold canonical code points only, so the complement drops the
    // others too.
    return ignore_case_ ? out.subtract(non_canonical_) : out;
  }

  static CharSet line_terminators() {
    CharSet s;
    s.add(0x0A, 0x0A);
    s.add(0x0D, 0x0D);
    s.add(0x2028, 0x2029);
    return s;
  }

  static CharSet white_space() {
    CharSet s = line_terminators();
    for (const Range& r : {Range{0x09, 0x0D}, Range{0x20, 0x20}, Range{0xA0, 0xA0}, Range{0x1680, 0x1680},
                           Range{0x2000, 0x200A}, Range{0x202F, 0x202F}, Range{0x205F, 0x205F},
                           Range{0x3000, 0x3000}, Range{0xFEFF, 0xFEFF}}) {
      s.add(r.first, r.last);
    }
    return s;
  }

 public:
  // Public so that word_boundary_characters can reuse it.
  static CharSet word_characters() {
    CharSet s;
    s.add('a', 'z');
    s.add('A', 'Z');
    s.add('0', '9');
    s.add('_', '_');
    return s;
  }

 private:
  NodePtr set_node(CharSet set) {
    NodePtr node = make(NodeKind::Set);
    // The index is the set's place in sets_, and Regex::compile moves the sets into the program in
    // that same order.
    node->set_index = sets_.size();
    sets_.push_back(std::move(set));
    return node;
  }

  NodePtr char_node(char32_t c) {
    NodePtr node = make(NodeKind::Char);
    // Stored folded, to be compared with folded input characters.
    node->ch = ignore_case_ ? unicode::simple_case_fold(c) : c;
    return node;
  }

  std::u32string p_;
  std::size_t i_ = 0;
  bool ignore_case_;
  // From count_groups, used to check numbered references; captures_ counts groups as they are
  // parsed.
  std::size_t total_groups_;
  std::size_t captures_ = 0;
  std::size_t nesting_ = 0;
  CharSet non_canonical_;
  std::vector<CharSet> sets_;
  std::vector<std::pair<std::u32string, std::size_t>> names_;
  std::vector<Node*> named_refs_;
};

// ---------------------------------------------------------------------------------------
// Code generation.

class Compiler {
 public:
  explicit Compiler(Program& program) : program_(program) {}

  void compile(const Node& root) {
    // Save 0 and Save 1 record the whole match as group 0.
    emit(Op::Save, 0);
    generate(root, false);
    emit(Op::Save, 1);
    emit(Op::Match);
    // Lookaround bodies are separate sub-programs placed after the main one; bodies may
    // queue further ones.
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      // The pair is copied out because generate may append to pending_ and move its elements. The
      // Look instruction's operand is patched to where the body starts, and a lookbehind body is
      // generated backward.
      auto [at, node] = pending_[k];
      program_.code[at].a = pc();
      generate(*node->children.front(), node->behind);
      emit(Op::Match);
    }
    program_.slot_count = 2 * (program_.capture_count + 1) + registers_;
  }

 private:
  std::uint32_t pc() const { return static_cast<std::uint32_t>(program_.code.size()); }

  std::uint32_t emit(Op op, std::uint32_t a = 0, std::uint32_t b = 0, bool backward = false) {
    // The limit makes compile fail with a syntax error instead of letting counted repetitions grow
    // the program without bound.
    if (program_.code.size() >= kMaxInstructions) fail("regular expression too large");
    program_.code.push_back(Inst{op, backward, a, b});
    return pc() - 1;
  }

  void generate(const Node& node, bool backward) {
    switch (node.kind) {
      case NodeKind::Empty:
        return;
      case NodeKind::Char:
        emit(Op::Char, node.ch, 0, backward);
        return;
      case NodeKind::Set:
        emit(Op::Set, static_cast<std::uint32_t>(node.set_index), 0, backward);
        return;
      case NodeKind::Seq:
        if (backward) {
          // When reading leftwards, the last item of a sequence must be matched first.
          for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) generate(**it, true);
        } else {
          for (const auto& child : node.children) generate(*child, false);
        }
        return;
      case NodeKind::Alt: {
        std::vector<std::uint32_t> exits;
        for (std::size_t k = 0; k < node.children.size(); ++k) {
          const bool last = k + 1 == node.children.size();
          // Each alternative but the last gets a Split that tries it and falls back to the next,
          // and each ends with a Jump to the common exit. Starting at pc p, "a|b|c" gives
          // Split(p+1, p+3), a, Jump p+7, Split(p+4, p+6), b, Jump p+7, c.
          const std::uint32_t split = last ? 0 : emit(Op::Split);
          if (!last) program_.code[split].a = pc();
          generate(*node.children[k], backward);
          if (!last) {
            exits.push_back(emit(Op::Jump));
            program_.code[split].b = pc();
          }
        }
        for (std::uint32_t at : exits) program_.code[at].a = pc();
        return;
      }
      case NodeKind::Group: {
        if (node.capture == 0) {
          generate(*node.children.front(), backward);
          return;
        }
        const auto start = static_cast<std::uint32_t>(2 * node.capture);
        // Matching backward meets the group's end before its start, so the two Save targets swap.
        emit(Op::Save, backward ? start + 1 : start);
        generate(*node.children.front(), backward);
        emit(Op::Save, backward ? start : start + 1);
        return;
      }
      case NodeKind::Repeat:
        generate_repeat(node, backward);
        return;
      case NodeKind::Assert: {
        static constexpr Op kOps[] = {Op::AssertBegin, Op::AssertEnd, Op::WordBoundary, Op::NotWordBoundary};
        emit(kOps[static_cast<int>(node.assertion)]);
        return;
      }
      case NodeKind::Look: {
        const std::uint32_t at = emit(Op::Look, 0, (node.negate ? 1u : 0u) | (node.behind ? 2u : 0u));
        // The body is compiled after the main program, and at is patched then.
        pending_.emplace_back(at, &node);
        return;
      }
      case NodeKind::Backref:
        emit(Op::Backref, static_cast<std::uint32_t>(node.backref), 0, backward);
        return;
    }
  }

  void clear_captures(const Node& node) {
    // Nothing is emitted when the repeated atom holds no groups.
    if (node.end_capture > node.first_capture) {
      emit(Op::ClearSlots, static_cast<std::uint32_t>(2 * node.first_capture),
           static_cast<std::uint32_t>(2 * node.end_capture));
    }
  }

  void generate_repeat(const Node& node, bool backward) {
    const Node& body = *node.children.front();
    // The required iterations are copied min times, and each copy starts by clearing the inner
    // groups so that captures of an earlier iteration do not survive into a later one.
    for (std::uint32_t k = 0; k < node.min; ++k) {
      clear_captures(node);
      generate(body, backward);
    }
    if (node.max == node.min) return;
    // Iterations past the minimum may not match the empty string (that would loop).
    const auto progress = static_cast<std::uint32_t>(2 * (program_.capture_count + 1) + registers_++);
    // In the unbounded form, Split chooses between one more iteration and the exit. MarkPosition
    // stores where the iteration began, and CheckProgress fails it if nothing was consumed, so
    // "(a*)*" cannot loop forever.
    if (node.max == kInfinite) {
      const std::uint32_t loop = emit(Op::Split);
      const std::uint32_t body_start = pc();
      emit(Op::MarkPosition, progress);
      clear_captures(node);
      generate(body, backward);
      emit(Op::CheckProgress, progress);
      emit(Op::Jump, loop);
      set_branches(loop, body_start, pc(), node.greedy);
      return;
    }
    std::vector<std::uint32_t> splits;
    // In the bounded form there are max - min optional copies, each behind a Split whose other
    // branch goes to the common exit after them all. "a{1,3}" gives a, then twice Split,
    // MarkPosition, a, CheckProgress.
    for (std::uint32_t k = node.min; k < node.max; ++k) {
      splits.push_back(emit(Op::Split));
      program_.code[splits.back()].a = pc();
      emit(Op::MarkPosition, progress);
      clear_captures(node);
      generate(body, backward);
      emit(Op::CheckProgress, progress);
    }
    // at + 1 is the copy's MarkPosition; greedy puts the body first.
    for (std::uint32_t at : splits) set_branches(at, at + 1, pc(), node.greedy);
  }

  void set_branches(std::uint32_t split, std::uint32_t body, std::uint32_t exit, bool greedy) {
    // The branch in a is tried first, and the one in b is pushed as the choice to return to.
    program_.code[split].a = greedy ? body : exit;
    program_.code[split].b = greedy ? exit : body;
  }

  Program& program_;
  std::size_t registers_ = 0;
  std::vector<std::pair<std::uint32_t, const Node*>> pending_;
};

CharSet word_boundary_characters(bool ignore_case) {
  CharSet s = Parser::word_characters();
  // Under case folding, long s and the Kelvin sign fold into word characters.
  if (ignore_case) {
    s.add(0x017F, 0x017F);
    s.add(0x212A, 0x212A);
  }
  return s;
}

// True when every path through the pattern begins with "^", so search need only try position 0.
// Only Assert, Seq, Group and Alt are followed; an empty sequence or a repeat counts as
// unanchored.
bool starts_anchored(const Node& node) {
  switch (node.kind) {
    case NodeKind::Assert:
      return node.assertion == AssertKind::Begin;
    case NodeKind::Seq:
      return !node.children.empty() && starts_anchored(*node.children.front());
    case NodeKind::Group:
      return starts_anchored(*node.children.front());
    case NodeKind::Alt:
      return std::all_of(node.children.begin(), node.children.end(),
                         [](const NodePtr& child) { return starts_anchored(*child); });
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// Matching: a backtracking machine with an explicit stack of choice points and undo
// records, so deep inputs cannot exhaust the call stack.

struct Backtrack {
  std::uint32_t pc;  // resume point of a choice; kUndo marks an undo record
  std::uint32_t slot;
  std::size_t value;  // position of a choice, old slot value of an undo record
};
// No program reaches this many instructions, so this value is never a real resume point.
constexpr std::uint32_t kUndo = std::numeric_limits<std::uint32_t>::max();

// How many times one search may go back to a choice point: a hundred thousand, and more for
// every byte of input so that a lazy or greedy scan of a long input still completes.
// Matching is exponential in the worst case and the input comes from pages; a search that
// needs more gives up and counts as no match, which for a permission means no grant.
// Ordinary URL-pattern expressions on URL components need a few hundred at most.
constexpr std::size_t kBacktrackAllowance = 100'000;
// A 1,000-byte input allows 100,000 + 64 × 1,000 = 164,000 backtracks.
constexpr std::size_t kBacktracksPerByte = 64;

// One Machine serves a whole search: the stack and the backtrack count carry over between start
// positions, so the limit covers the search, not each attempt.
class Machine {
 public:
  Machine(const Program& program, std::string_view input) : program_(program), input_(input) {
    stack_.reserve(64);  // enough for typical URL components without regrowing
  }

  // The search went over its backtracking limit: whatever run() answered, there is no match.
  bool exhausted() const { return exhausted_; }

  // Runs from start_pc at start_pos until a Match (true) or until every choice pushed since entry
  // is spent (false); on true, slots hold the captures of the match found.
  bool run(std::uint32_t start_pc, std::size_t start_pos, std::vector<std::size_t>& slots) {
    // The stack height on entry: a nested run for a lookaround shares the stack and only ever pops
    // down to its own base.
    const std::size_t base = stack_.size();
    std::uint32_t pc = start_pc;
    std::size_t pos = start_pos;
    while (true) {
      const Inst& in = program_.code[pc];
      bool ok = true;
      switch (in.op) {
        case Op::Char: {
          char32_t c = 0;
          // Under case folding the input character is folded; pattern characters and sets already
          // hold folded code points.
          ok = read(pos, in.backward, c) && fold(c) == in.a;
          ++pc;
          break;
        }
        case Op::Set: {
          char32_t c = 0;
          ok = read(pos, in.backward, c) && program_.sets[in.a].contains(fold(c));
          ++pc;
          break;
        }
        case Op::Split:
          // The alternative in b is saved with the current position, and a is followed now.
          stack_.push_back({in.b, 0, pos});
          pc = in.a;
          break;
        case Op::Jump:
          pc = in.a;
          break;
        case Op::Save:
        case Op::MarkPosition:
          set_slot(slots, in.a, pos);
          ++pc;
          break;
        case Op::ClearSlots:
          for (std::uint32_t s = in.a; s < in.b; ++s) {
            // Slots already unset are left alone, which avoids an undo record.
            if (slots[s] != kUnset) set_slot(slots, s, kUnset);
          }
          ++pc;
          break;
        case Op::CheckProgress:
          // The register holds where this iteration started, so an unchanged position means the
          // iteration matched empty.
          ok = slots[in.a] != pos;
          ++pc;
          break;
        case Op::AssertBegin:
          ok = pos == 0;
          ++pc;
          break;
        case Op::AssertEnd:
          ok = pos == input_.size();
          ++pc;
          break;
        case Op::WordBoundary:
        case Op::NotWordBoundary:
          // A boundary is where the characters on either side differ in being word characters;
          // both ends of the text count as non-word.
          ok = (is_word_before(pos) != is_word_at(pos)) == (in.op == Op::WordBoundary);
          ++pc;
          break;
        case Op::Backref:
          ok = match_backref(slots, in.a, in.backward, pos);
          ++pc;
          break;
        case Op::Look: {
          // The lookaround runs on a copy of the slots with its own base, and its choice points
          // are discarded when it returns, so backtracking never re-enters it.
          std::vector<std::size_t> inner = slots;
          const bool matched = run(in.a, pos, inner);
          // A negative lookaround must not turn an abandoned search into a match.
          if (exhausted_) {
            stack_.resize(base);
            return false;
          }
          const bool negate = in.b & 1;
          ok = matched != negate;
          // Only a successful positive lookaround passes its captures on, through set_slot so that
          // backtracking past this point undoes them; a negative one keeps none.
          if (ok && !negate) {
            for (std::uint32_t s = 0; s < slots.size(); ++s) {
              if (inner[s] != slots[s]) set_slot(slots, s, inner[s]);
            }
          }
          ++pc;
          break;
        }
        case Op::Match:
          // Choice points left on the stack are dropped: the first match found in priority order
          // is the result.
          stack_.resize(base);
          return true;
      }
      if (ok) continue;
      // Backtrack to the most recent choice point, undoing slot writes on the way.
      while (true) {
        if (stack_.size() == base) return false;
        const Backtrack top = stack_.back();
        stack_.pop_back();
        // Undo records restore slot values until a choice point is reached. Reaching base means no
        // match from this start, with every slot back as it was.
        if (top.pc == kUndo) {
          slots[top.slot] = top.value;
          continue;
        }
        // Only resumed choice points count toward the limit, not undo records.
        if (++backtracks_ > backtrack_limit_) {
          exhausted_ = true;
          stack_.resize(base);
          return false;
        }
        pc = top.pc;
        pos = top.value;
        break;
      }
    }
  }

 private:
  char32_t fold(char32_t c) const { return program_.ignore_case ? unicode::simple_case_fold(c) : c; }

  bool read(std::size_t& pos, bool backward, char32_t& c) const {
    if (backward) {
      if (pos == 0) return false;
      c = unicode::decode_utf8_backward(input_, pos);
      return true;
    }
    if (pos >= input_.size()) return false;
    const auto byte = static_cast<unsigned char>(input_[pos]);
    // ASCII bytes are read directly, without the decoder.
    if (byte < 0x80) {
      c = byte;
      ++pos;
    } else {
      c = unicode::decode_utf8(input_, pos);
    }
    return true;
  }

  bool is_word_before(std::size_t pos) const {
    if (pos == 0) return false;
    return program_.word_characters.contains(unicode::decode_utf8_backward(input_, pos));
  }
  bool is_word_at(std::size_t pos) const {
    if (pos >= input_.size()) return false;
    return program_.word_characters.contains(unicode::decode_utf8(input_, pos));
  }

  void set_slot(std::vector<std::size_t>& slots, std::uint32_t slot, std::size_t value) {
    stack_.push_back({kUndo, slot, slots[slot]});
    slots[slot] = value;
  }

  bool match_backref(const std::vector<std::size_t>& slots, std::uint32_t group, bool backward,
                     std::size_t& pos) const {
    const std::size_t begin = slots[2 * group];
    const std::size_t end = slots[2 * group + 1];
    // A reference to a group that has not matched, or was cleared, matches the empty string.
    if (begin == kUnset || end == kUnset) return true;
    const std::string_view captured = input_.substr(begin, end - begin);
    std::size_t at = pos;
    // Backward, the captured text is compared from its end, one code point at a time, with both
    // sides folded.
    if (backward) {
      std::size_t k = captured.size();
      while (k > 0) {
        char32_t c = 0;
        if (!read(at, true, c)) return false;
        if (fold(c) != fold(unicode::decode_utf8_backward(captured, k))) return false;
      }
    } else {
      std::size_t k = 0;
      while (k < captured.size()) {
        char32_t c = 0;
        if (!read(at, false, c)) return false;
        if (fold(c) != fold(unicode::decode_utf8(captured, k))) return false;
      }
    }
    // pos moves only when the whole reference matched.
    pos = at;
    return true;
  }

  const Program& program_;
  std::string_view input_;
  std::vector<Backtrack> stack_;
  // Initialised from input_, which is declared before it and so is set first.
  const std::size_t backtrack_limit_ = kBacktrackAllowance + kBacktracksPerByte * input_.size();
  std::size_t backtracks_ = 0;
  bool exhausted_ = false;
};

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, Flags flags) {
  try {
    Parser parser(to_code_points(pattern), flags.ignore_case);
    NodePtr root = parser.parse();
    auto program = std::make_shared<Program>();
    program->ignore_case = flags.ignore_case;
    program->capture_count = parser.capture_count();
    // The sets are converted in order, so each Set node's set_index still names its set.
    for (const CharSet& set : parser.take_sets()) program->sets.emplace_back(set);
    program->anchored = starts_anchored(*root);
    program->word_characters = MatchSet(word_boundary_characters(flags.ignore_case));
    Compiler(*program).compile(*root);
    return Regex(std::move(program));
  } catch (const SyntaxError& error) {
    // Every SyntaxError becomes one message, "Invalid regular expression: /pattern/: reason".
    return std::unexpected("Invalid regular expression: /" + std::string(pattern) + "/: " + error.message);
  }
}

std::size_t Regex::capture_count() const { return program_->capture_count; }

// Tries start positions from 0 with one Machine; captures, when asked for, are byte offsets into
// input, and groups that did not take part stay empty.
bool Regex::search(std::string_view input, std::vector<std::optional<Capture>>* captures) const {
  const Program& program = *program_;
  Machine machine(program, input);
  // Failed attempts undo all their slot writes, so the same slots start every attempt unset.
  std::vector<std::size_t> slots(program.slot_count, kUnset);
  std::size_t start = 0;
  while (true) {
    const bool matched = machine.run(0, start, slots);
    // Over the limit, the search ends as no match without trying later start positions.
    if (machine.exhausted()) return false;
    if (matched) {
      if (captures != nullptr) {
        captures->assign(program.capture_count + 1, std::nullopt);
        for (std::size_t g = 0; g <= program.capture_count; ++g) {
          if (slots[2 * g] != kUnset && slots[2 * g + 1] != kUnset) {
            (*captures)[g] = Capture{slots[2 * g], slots[2 * g + 1]};
          }
        }
      }
      return true;
    }
    // Start positions go up to input.size() itself, where only an empty match can succeed; an
    // anchored pattern gets the first attempt only.
    if (program.anchored || start >= input.size()) return false;
    // Moves start past one code point, so attempts begin only on code point boundaries.
    unicode::decode_utf8(input, start);
  }
}

std::size_t count_capturing_groups(std::string_view pattern) {
  // The same count that numbered references are checked against.
  return count_groups(to_code_points(pattern));
}

}  // namespace tarvelo::regexp
