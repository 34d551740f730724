/*
 * Checks a map from line numbers to spans, whose two ends widen may only push outward, and the
 * ascending order in which it is walked.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/line_span_map.hpp"

namespace kelvo::kernel {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;
constexpr std::uint32_t kLastLine = 0xFFFFFFFFu;

TEST(LineSpanMap, EachEndMovesOnlyOutward) {
  struct Step {
    std::uint32_t low;
    std::uint32_t high;
    LineSpan after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the reversed case, 5 is below the low end 9 and above the high end 3, so both ends move to
  // 5. The top-bit case fails if ends are compared as signed numbers.
  const Case cases[] = {
      {"grows, never narrows", {{3, 9, {3, 9}}, {5, 12, {3, 12}}, {1, 2, {1, 12}}, {4, 8, {1, 12}}}},
      {"a reversed first pair is kept, each end then judged alone", {{9, 3, {9, 3}}, {5, 5, {5, 5}}}},
      {"a set top bit is the larger", {{1, 5, {1, 5}}, {kTopBit, kTopBit, {1, kTopBit}}}},
      {"one row as both ends, either order", {{6, 6, {6, 6}}, {4, 4, {4, 6}}}},
      {"the other order", {{4, 4, {4, 4}}, {6, 6, {4, 6}}}},
  };
  for (const Case& c : cases) {
    LineSpanMap map;
    for (const Step& step : c.steps) {
      map.widen(7, step.low, step.high);
      ASSERT_EQ(map.size(), 1u) << c.name;
      EXPECT_EQ(map.at(7), step.after) << c.name;
    }
  }
}

TEST(LineSpanMap, WalksLinesInAscendingOrder) {
  LineSpanMap map;
  // The largest line number goes in early, so the walk proves unsigned ordering and that this
  // value is usable as a key.
  for (const std::uint32_t line : {5u, kLastLine, 0u, 3u}) map.widen(line, line, line);
  std::vector<std::uint32_t> walked;
  for (const auto& [line, span] : map) walked.push_back(line);
  EXPECT_EQ(walked, (std::vector<std::uint32_t>{0, 3, 5, kLastLine}));
  EXPECT_EQ(map.at(kLastLine), (LineSpan{kLastLine, kLastLine}));
}

}  // namespace
}  // namespace kelvo::kernel
