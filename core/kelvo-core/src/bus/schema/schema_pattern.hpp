#pragma once
// The regular expressions of "pattern" keywords, read as JSON Schema reads them: ECMA-262 syntax,
// matched over the text's code points and found anywhere in it unless anchored. The texts are a
// client's, so a match never backtracks: it takes time in proportion to the text's length times
// the pattern's size, whatever either holds. What this cannot read exactly (back references,
// look-arounds, word boundaries, property classes, UTF-16 halves) is refused where the schema is
// compiled, never matched approximately.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::bus::schema {

class Pattern {
public:
  // Throws std::invalid_argument saying what in `source` it cannot honour.
  explicit Pattern(std::string_view source);

  bool found_in(std::string_view text) const;
  const std::string& source() const { return source_; }

  // Code points as closed ranges, sorted and apart.
  struct CodeSet {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool contains(char32_t c) const;
  };
  enum class Op : std::uint8_t { take, split, jump, text_start, text_end, accept };
  struct Instruction {
    Op op = Op::accept;
    std::uint32_t a = 0;  // take: the set; split, jump: a target
    std::uint32_t b = 0;  // split: the other target
  };

private:
  std::string source_;
  std::vector<CodeSet> sets_;
  std::vector<Instruction> program_;
};

}  // namespace kelvo::bus::schema
