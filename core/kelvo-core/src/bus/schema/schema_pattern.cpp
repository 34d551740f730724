/*
 * Compiles a regular expression into a small instruction program and tests whether it matches
 * anywhere inside a UTF-8 text. The constructor drives Parser, which turns the source into a tree
 * of Node, then Emitter, which flattens that tree into program_; take instructions refer to
 * entries in sets_ by index. found_in then walks the text once, keeping every live position of the
 * program at the same time instead of backtracking, so the work per character is bounded by the
 * program's size. Syntax that cannot be reproduced exactly is refused with std::invalid_argument
 * at construction. Pattern source and text go through the same decoder, so both are compared as
 * code points.
 */
#include "schema/schema_pattern.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvo::bus::schema {

namespace schema_pattern_detail {

using CodeSet = Pattern::CodeSet;
using Instruction = Pattern::Instruction;
using Op = Pattern::Op;

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kReplacement = 0xFFFD;
// Far beyond any pattern a schema states; it bounds the work a counted repetition can ask for.
constexpr std::size_t kMaxInstructions = 20'000;
// Applies to each written count alone. Nested counts multiply, as in (a{1000}){1000}, which is why
// the instruction limit is needed as well.
constexpr std::uint32_t kMaxCount = 1'000;

// The code point at `text[at]`, moving `at` past it; a malformed byte reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // The caller guarantees at < text.size(). Every path moves at forward by one byte or more, so
  // loops over a text end even on malformed input.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    ++at;
    return kReplacement;
  }
  // A sequence cut short gives up only its lead byte, and the next call starts at the byte after
  // it. The text E2 82 therefore reads as two U+FFFD.
  if (at + length > text.size()) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    // Each continuation byte adds six bits. For E2 82 AC, c goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. It rejects overlong
  // forms such as E0 80 80, while the other two tests reject F4 90 80 80 (0x110000) and encoded
  // surrogates.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > kLastCodePoint || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return c;
}

// Sorts and merges ranges so that they end up ascending, disjoint and with a gap between
// neighbours. complement() and CodeSet::contains() both rely on that form. Overlapping and
// adjacent ranges join: a-f, c-k and l-z become a-z.
CodeSet normalised(std::vector<std::pair<char32_t, char32_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  CodeSet set;
  for (const auto& range : ranges) {
    if (!set.ranges.empty() && range.first <= set.ranges.back().second + 1) {
      set.ranges.back().second = std::max(set.ranges.back().second, range.second);
    } else {
      set.ranges.push_back(range);
    }
  }
  return set;
}

// Collects the gaps between the ranges, so the input must come from normalised(). The line
// terminators give 0-9, B-C, E-2027 and 202A-10FFFF in hex. An empty set yields every code point.
CodeSet complement(const CodeSet& set) {
  CodeSet out;
  char32_t from = 0;
  for (const auto& [low, high] : set.ranges) {
    // Testing low > from first keeps low - 1 from wrapping when a range starts at 0.
    if (low > from) out.ranges.emplace_back(from, low - 1);
    from = high + 1;
  }
  // A last range that reaches kLastCodePoint leaves from one past it, and no tail is added.
  if (from <= kLastCodePoint) out.ranges.emplace_back(from, kLastCodePoint);
  return out;
}

// ECMA-262's WhiteSpace and LineTerminator code points, which \s names.
const std::vector<std::pair<char32_t, char32_t>> kSpaces = {
    {0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
const std::vector<std::pair<char32_t, char32_t>> kDigits = {{'0', '9'}};
const std::vector<std::pair<char32_t, char32_t>> kWordCharacters = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
// What "." leaves out.
const std::vector<std::pair<char32_t, char32_t>> kLineTerminators = {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}};

// One piece of the parsed pattern. set is an index into the pattern's sets and matters for take
// only; least and most matter for repeat only, whose single part is the repeated body.
struct Node {
  enum class Kind : std::uint8_t { empty, take, text_start, text_end, sequence, choice, repeat };
  Kind kind = Kind::empty;
  std::uint32_t set = 0;
  std::uint32_t least = 0;
  std::uint32_t most = 0;  // kUnbounded for none
  std::vector<std::unique_ptr<Node>> parts;
};
// Cannot collide with a written count, since number() stops at kMaxCount.
constexpr std::uint32_t kUnbounded = UINT32_MAX;

// Recursive descent over the decoded pattern: choice() calls sequence(), which calls term(), which
// calls atom(), which returns to choice() for a group. at_ is the shared cursor, and each method
// leaves it just past what it consumed.
class Parser {
public:
  Parser(std::string_view source, std::vector<CodeSet>& sets) : sets_(sets) {
    for (std::size_t at = 0; at < source.size();) points_.push_back(next_code_point(source, at));
  }

  std::unique_ptr<Node> parse() {
    std::unique_ptr<Node> node = choice();
    // choice() consumes every '|' and sequence() stops only at '|', ')' or the end, so whatever is
    // left here must start with ')'.
    if (at_ < points_.size()) fail("an unmatched )");
    return node;
  }

private:
  [[noreturn]] void fail(const std::string& what) const {
    // The position counts code points from 1, not bytes. The Pattern constructor catches this and
    // wraps the text in its own message.
    throw std::invalid_argument(what + " at character " + std::to_string(at_ + 1));
  }
  bool more() const { return at_ < points_.size(); }
  // Returns 0 past the end, which looks the same as a real U+0000 in the pattern; callers that
  // must tell them apart also ask more().
  char32_t peek(std::size_t ahead = 0) const { return at_ + ahead < points_.size() ? points_[at_ + ahead] : 0; }
  bool looking_at(char32_t c) const { return more() && points_[at_] == c; }

  std::uint32_t add_set(CodeSet set) {
    sets_.push_back(std::move(set));
    return static_cast<std::uint32_t>(sets_.size() - 1);
  }
  static std::unique_ptr<Node> leaf(Node::Kind kind, std::uint32_t set = 0) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->set = set;
    return node;
  }

  std::unique_ptr<Node> choice() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::choice;
    node->parts.push_back(sequence());
    while (looking_at('|')) {
      ++at_;
      node->parts.push_back(sequence());
    }
    // A lone alternative is handed up directly, so the tree gets a choice node only where a '|'
    // was written.
    if (node->parts.size() == 1) return std::move(node->parts.front());
    return node;
  }

  std::unique_ptr<Node> sequence() {
    auto node = std::make_unique<Node>();
    // With no terms, as in "()" or after the bar in "a|", the node keeps no parts, emits nothing
    // and so matches the empty text.
    node->kind = Node::Kind::sequence;
    while (more() && !looking_at('|') && !looking_at(')')) node->parts.push_back(term());
    return node;
  }

  std::unique_ptr<Node> term() {
    const char32_t c = peek();
    if (c == '^' || c == '$') {
      ++at_;
      if (more() && is_quantifier_start()) fail("a quantifier after an anchor");
      return leaf(c == '^' ? Node::Kind::text_start : Node::Kind::text_end);
    }
    std::unique_ptr<Node> atom_node = atom();
    if (!more() || !is_quantifier_start()) return atom_node;
    auto repeat = std::make_unique<Node>();
    repeat->kind = Node::Kind::repeat;
    quantifier(repeat->least, repeat->most);
    if (looking_at('?')) ++at_;  // lazy: the same texts match
    if (more() && is_quantifier_start()) fail("two quantifiers in a row");
    repeat->parts.push_back(std::move(atom_node));
    return repeat;
  }

  bool is_quantifier_start() const {
    const char32_t c = peek();
    return c == '*' || c == '+' || c == '?' || c == '{';
  }

  std::uint32_t number() {
    if (!more() || peek() < '0' || peek() > '9') fail("a { that is no counted repetition");
    std::uint64_t value = 0;
    while (more() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + (peek() - '0');
      // Checked after each digit, so value never exceeds 10009 and a long run of digits cannot
      // overflow it.
      if (value > kMaxCount) fail("a count above " + std::to_string(kMaxCount));
      ++at_;
    }
    return static_cast<std::uint32_t>(value);
  }

  void quantifier(std::uint32_t& least, std::uint32_t& most) {
    const char32_t c = peek();
    ++at_;
    if (c == '*') {
      least = 0;
      most = kUnbounded;
    } else if (c == '+') {
      least = 1;
      most = kUnbounded;
    } else if (c == '?') {
      least = 0;
      most = 1;
    } else {
      least = number();
      most = least;
      if (looking_at(',')) {
        ++at_;
        // "{2,}" has no upper bound and "{2}" keeps most equal to least. "{,3}" is refused
        // earlier, because number() demands a digit right after the brace.
        most = looking_at('}') ? kUnbounded : number();
      }
      if (!looking_at('}')) fail("a { that is no counted repetition");
      ++at_;
      if (most < least) fail("a repetition whose counts are out of order");
    }
  }

  std::unique_ptr<Node> atom() {
    const char32_t c = peek();
    ++at_;
    switch (c) {
      case '.': return leaf(Node::Kind::take, add_set(complement(normalised(kLineTerminators))));
      case '(': {
        // Plain and (?: groups both yield just their inner node, as found_in() reports no
        // captures.
        if (looking_at('?')) {
          if (peek(1) != ':') fail("a look-around or a named group");
          at_ += 2;
        }
        std::unique_ptr<Node> inner = choice();
        if (!looking_at(')')) fail("an unclosed (");
        ++at_;
        return inner;
      }
      case '[': return leaf(Node::Kind::take, add_set(character_class()));
      case '\\': return leaf(Node::Kind::take, add_set(escape(false)));
      case '*':
      case '+':
      case '?':
      // Steps back so that the reported position is the quantifier itself. fail() does not return,
      // so control cannot drop into the default case.
      case '{': --at_; fail("a quantifier with nothing to repeat");
      // Also takes ']' and '}' outside a class as literal characters; '|' and ')' do not get here
      // because sequence() stops at them.
      default: return leaf(Node::Kind::take, add_set(normalised({{c, c}})));
    }
  }

  // Reads exactly count digits, so the 41 of \x41 gives 4 * 16 + 1 = 65, and further hex digits
  // stay in the pattern as literals.
  std::uint32_t hex_digits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const char32_t d = peek();
      int digit = -1;
      if (d >= '0' && d <= '9') digit = static_cast<int>(d - '0');
      if (d >= 'a' && d <= 'f') digit = static_cast<int>(d - 'a' + 10);
      if (d >= 'A' && d <= 'F') digit = static_cast<int>(d - 'A' + 10);
      if (!more() || digit < 0) fail("a \\x or \\u escape without its hex digits");
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++at_;
    }
    return value;
  }

  // The escape after a backslash, as one set; `in_class` reads \b as a backspace and \- as a dash.
  CodeSet escape(bool in_class) {
    if (!more()) fail("a pattern that ends in a backslash");
    const char32_t c = peek();
    ++at_;
    const auto one = [](char32_t x) { return normalised({{x, x}}); };
    switch (c) {
      case 'd': return normalised(kDigits);
      case 'D': return complement(normalised(kDigits));
      case 'w': return normalised(kWordCharacters);
      case 'W': return complement(normalised(kWordCharacters));
      case 's': return normalised(kSpaces);
      case 'S': return complement(normalised(kSpaces));
      case 't': return one('\t');
      case 'n': return one('\n');
      case 'r': return one('\r');
      case 'f': return one('\f');
      case 'v': return one('\v');
      case '0':
        if (peek() >= '0' && peek() <= '9' && more()) fail("an octal escape");
        return one(0);
      case 'x': return one(hex_digits(2));
      case 'u': {
        if (looking_at('{')) fail("a \\u{...} escape, which needs the unicode flag");
        const char32_t unit = hex_digits(4);
        // next_code_point() never returns a surrogate, so a set holding one could not match, and
        // two such escapes are not joined into one code point.
        if (unit >= 0xD800 && unit <= 0xDFFF) fail("a \\u escape of half a UTF-16 pair");
        return one(unit);
      }
      default: break;
    }
    if (in_class && c == 'b') return one('\b');
    if (in_class && c == '-') return one('-');
    // Only punctuation with a syntactic role may be escaped to mean itself. Others, such as \1, \p
    // or \b outside a class, are refused rather than read as a literal letter or digit.
    static constexpr std::u32string_view kSyntax = U"^$\\.*+?()[]{}|/";
    if (kSyntax.find(c) != std::u32string_view::npos) return one(c);
    --at_;
    fail("an escape it cannot read exactly (\\" + std::string(1, c < 0x80 ? static_cast<char>(c) : '?') + ")");
  }

  // Called with '[' already consumed. Inside the class only '\\', ']', '-' and a leading '^' are
  // special, so "[.(]" holds a dot and a parenthesis.
  CodeSet character_class() {
    const bool negated = looking_at('^');
    if (negated) ++at_;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    // One member of the class: a single code point, or a class escape (`single` false).
    const auto member = [&](bool& single) -> CodeSet {
      if (!more()) fail("an unclosed [");
      const char32_t c = peek();
      ++at_;
      single = true;
      if (c != '\\') return normalised({{c, c}});
      static constexpr std::u32string_view kClassEscapes = U"dDwWsS";
      // Must look at the letter before escape() moves the cursor past it. At the end of the
      // pattern peek() gives 0, and escape() then reports the dangling backslash.
      single = kClassEscapes.find(peek()) == std::u32string_view::npos;
      return escape(true);
    };
    while (!looking_at(']')) {
      bool single = false;
      const CodeSet first = member(single);
      // A dash makes a range only when another member follows. In "[a-]" it is left for the next
      // round, which adds it as a literal.
      if (looking_at('-') && peek(1) != ']' && at_ + 1 < points_.size()) {
        ++at_;
        bool last_single = false;
        const CodeSet last = member(last_single);
        if (!single || !last_single) fail("a range with a class escape at one end");
        // Both ends are single here, so each set is one range of one code point and its first
        // value is that code point.
        const char32_t low = first.ranges.front().first;
        const char32_t high = last.ranges.front().first;
        if (low > high) fail("a range whose ends are out of order");
        ranges.emplace_back(low, high);
        continue;
      }
      ranges.insert(ranges.end(), first.ranges.begin(), first.ranges.end());
    }
    // The loop ends only at ']', since member() fails when the pattern runs out. "[]" gives an
    // empty set that matches nothing, and "[^]" gives one that matches any code point.
    ++at_;
    CodeSet set = normalised(std::move(ranges));
    return negated ? complement(set) : set;
  }

  // Decoded up front, so that lookahead and error positions work in whole characters.
  std::vector<char32_t> points_;
  std::size_t at_ = 0;
  // Refers to the list the caller passed in, which outlives the parser and is what the emitted
  // take instructions index.
  std::vector<CodeSet>& sets_;
};

// Writes a tree as a flat program in which each piece falls through to the instruction after it.
// Jump targets are patched by index, not through a held reference, because add() may reallocate
// the vector.
class Emitter {
public:
  explicit Emitter(std::vector<Instruction>& program) : program_(program) {}

  void emit(const Node& node) {
    switch (node.kind) {
      case Node::Kind::empty: break;
      case Node::Kind::take: add({Op::take, node.set, 0}); break;
      case Node::Kind::text_start: add({Op::text_start, 0, 0}); break;
      case Node::Kind::text_end: add({Op::text_end, 0, 0}); break;
      case Node::Kind::sequence:
        for (const auto& part : node.parts) emit(*part);
        break;
      // Each alternative but the last gets a split before it and a jump after it. "a|b" becomes 0
      // split(1,3), 1 take a, 2 jump 4, 3 take b, and 4 is whatever follows.
      case Node::Kind::choice: {
        std::vector<std::uint32_t> exits;
        for (std::size_t i = 0; i < node.parts.size(); ++i) {
          const bool last = i + 1 == node.parts.size();
          const std::uint32_t split = last ? 0 : add({Op::split, 0, 0});
          if (!last) program_[split].a = here();
          emit(*node.parts[i]);
          if (last) break;
          exits.push_back(add({Op::jump, 0, 0}));
          program_[split].b = here();
        }
        for (const std::uint32_t exit : exits) program_[exit].a = here();
        break;
      }
      case Node::Kind::repeat: emit_repeat(node); break;
    }
  }

  // Every instruction passes through here, so the limit stops a large expansion while it is being
  // written, not afterwards.
  std::uint32_t add(Instruction instruction) {
    if (program_.size() >= kMaxInstructions) {
      throw std::invalid_argument("a pattern longer than " + std::to_string(kMaxInstructions) +
                                  " steps once its repetitions are written out");
    }
    program_.push_back(instruction);
    return static_cast<std::uint32_t>(program_.size() - 1);
  }

private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  void emit_repeat(const Node& node) {
    const Node& body = *node.parts.front();
    // The required copies are written out one after another. Copies share the body's set index, so
    // sets_ does not grow with the count.
    for (std::uint32_t i = 0; i < node.least; ++i) emit(body);
    if (node.most == kUnbounded) {
      // "a+" becomes 0 take a, 1 split(2,4), 2 take a, 3 jump 1. The split comes before the body,
      // so zero further rounds are possible.
      const std::uint32_t loop = add({Op::split, 0, 0});
      program_[loop].a = here();
      emit(body);
      add({Op::jump, loop, 0});
      program_[loop].b = here();
      return;
    }
    // Each optional copy has a split that can leave the whole repetition. "a{2,4}" becomes take,
    // take, split(3,6), take, split(5,6), take. With "{0}" neither loop runs and nothing is
    // emitted.
    std::vector<std::uint32_t> splits;
    for (std::uint32_t i = node.least; i < node.most; ++i) {
      const std::uint32_t split = add({Op::split, 0, 0});
      program_[split].a = here();
      splits.push_back(split);
      emit(body);
    }
    for (const std::uint32_t split : splits) program_[split].b = here();
  }

  std::vector<Instruction>& program_;
};

// The threads alive at one place in the text: each instruction at most once.
class ThreadList {
public:
  explicit ThreadList(std::size_t size) : seen_(size, 0) {}
  void clear() {
    // An instruction is in the list when its mark equals the current stamp, so raising the stamp
    // empties the list without touching seen_. Marks start at 0 and the stamp at 1, so a new list
    // is empty too.
    ++stamp_;
    threads_.clear();
  }
  bool insert(std::uint32_t pc) {
    if (seen_[pc] == stamp_) return false;
    seen_[pc] = stamp_;
    threads_.push_back(pc);
    return true;
  }
  const std::vector<std::uint32_t>& threads() const { return threads_; }

private:
  std::vector<std::uint64_t> seen_;
  std::uint64_t stamp_ = 1;
  std::vector<std::uint32_t> threads_;
};

}  // namespace schema_pattern_detail

bool Pattern::CodeSet::contains(char32_t c) const {
  // Finds the first range that starts after c; the one before it is the only range that can hold
  // c. For '^' (0x5E) among the word characters that is A-Z, which ends at 0x5A, so the answer is
  // false.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t x, const std::pair<char32_t, char32_t>& r) { return x < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->second;
}

Pattern::Pattern(std::string_view source) : source_(source) {
  using namespace schema_pattern_detail;
  try {
    Parser parser(source, sets_);
    const std::unique_ptr<Node> tree = parser.parse();
    Emitter emitter(program_);
    emitter.emit(*tree);
    // Comes last so that the end of the tree falls through to it. It also keeps the program
    // non-empty and gives every take or anchor a valid next instruction.
    emitter.add({Op::accept, 0, 0});
  } catch (const std::invalid_argument& refused) {
    throw std::invalid_argument("the pattern \"" + source_ + "\" holds " + refused.what() +
                                ", which the schema check cannot honour");
  }
}

// Answers only whether a match exists, not where. With "b$" on "ab", 'a' matches nothing and the
// start is entered again; 'b' is the last character, so text_end passes and accept is reached.
bool Pattern::found_in(std::string_view text) const {
  using namespace schema_pattern_detail;
  // Two lists are needed because threads are read from one while the other is filled.
  ThreadList current(program_.size()), next(program_.size());
  std::vector<std::uint32_t> pending;
  bool accepted = false;
  // Follows jumps, splits and anchors from `pc` into `list`, at the start and end as given.
  const auto enter = [&](ThreadList& list, std::uint32_t pc, bool at_start, bool at_end) {
    pending.assign(1, pc);
    while (!pending.empty()) {
      const std::uint32_t at = pending.back();
      pending.pop_back();
      // Visiting an instruction once per list ends loops that consume nothing, as in "(a*)*". An
      // anchor is marked even when it fails, so all calls filling one list must pass the same
      // at_start and at_end.
      if (!list.insert(at)) continue;
      const Instruction& step = program_[at];
      switch (step.op) {
        case Op::jump: pending.push_back(step.a); break;
        case Op::split:
          pending.push_back(step.b);
          pending.push_back(step.a);
          break;
        case Op::text_start:
          if (at_start) pending.push_back(at + 1);
          break;
        case Op::text_end:
          if (at_end) pending.push_back(at + 1);
          break;
        case Op::accept: accepted = true; break;
        case Op::take: break;
      }
    }
  };
  current.clear();
  // For an empty text this is the only step taken, with both anchors open, so "^$" is accepted
  // here.
  enter(current, 0, true, text.empty());
  std::size_t at = 0;
  while (!accepted && at < text.size()) {
    const char32_t c = next_code_point(text, at);
    // Read after the decoder has moved at, so it describes the place behind c, where the next
    // threads stand.
    const bool at_end = at >= text.size();
    next.clear();
    for (const std::uint32_t pc : current.threads()) {
      const Instruction& step = program_[pc];
      // Lists also hold the jumps, splits and anchors passed on the way; only take instructions
      // consume a character and move on.
      if (step.op == Op::take && sets_[step.a].contains(c)) enter(next, pc + 1, false, at_end);
    }
    // A match may begin at any place.
    enter(next, 0, false, at_end);
    std::swap(current, next);
  }
  return accepted;
}

}  // namespace kelvo::bus::schema
