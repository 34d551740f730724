// The search that pins a failure on one of many named items, against trials whose culprits are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "feature/failing_subset.hpp"

namespace kelvo::feature {
namespace {

// This is the failure the search is told to follow. A trial that fails with the other kind must
// count as not reproducing it.
constexpr std::uint8_t kTooLarge = 4;
constexpr std::uint8_t kOther = 1;

// A trial fails with `kind` when the subset holds every position of `culprits`.
SubsetTrial failing_with(std::set<std::uint64_t> culprits, std::uint8_t kind, std::vector<std::size_t>* sizes) {
  // The culprits and the kind are copied into the trial, but the size list is only pointed to and
  // must outlive it.
  return [culprits, kind, sizes](const std::vector<std::uint64_t>& subset) -> std::optional<std::uint8_t> {
    // The size is noted before the verdict, so passing trials are counted as well.
    sizes->push_back(subset.size());
    const bool all = std::all_of(culprits.begin(), culprits.end(), [&](std::uint64_t c) {
      return std::find(subset.begin(), subset.end(), c) != subset.end();
    });
    return all ? std::optional<std::uint8_t>(kind) : std::nullopt;
  };
}

TEST(ShrinkFailingSubset, NarrowsWithinItsBudget) {
  struct Case {
    const char* what;
    std::uint64_t count;
    std::set<std::uint64_t> culprits;
    std::uint8_t kind;
    ShrinkOutcome expected;
  };
  // Expected values are status, position and trials used. The lower half takes the smaller share
  // of an odd count and is tried first; the upper half is tried as well, never inferred. Position
  // 255 of 256 thus costs 8 halvings of 2 trials, exactly 16. Position 299 of 300 needs 9
  // halvings, or 18 trials, and runs out, while position 0 needs one trial at each of 8 halvings.
  const Case cases[] = {
      {"one item is never tried", 1, {0}, kTooLarge, {ShrinkStatus::not_narrowed, 0, 0}},
      {"no items", 0, {}, kTooLarge, {ShrinkStatus::not_narrowed, 0, 0}},
      {"the first of two fails alone", 2, {0}, kTooLarge, {ShrinkStatus::narrowed, 0, 1}},
      {"the second of two fails alone", 2, {1}, kTooLarge, {ShrinkStatus::narrowed, 1, 2}},
      {"two that fail only together", 2, {0, 1}, kTooLarge, {ShrinkStatus::both_halves, 0, 2}},
      {"0-3, 4-7, 4-5, 4, 5", 8, {5}, kTooLarge, {ShrinkStatus::narrowed, 5, 5}},
      {"a pair split by the second halving", 8, {4, 6}, kTooLarge, {ShrinkStatus::both_halves, 0, 4}},
      {"another kind does not reproduce it", 8, {5}, kOther, {ShrinkStatus::both_halves, 0, 2}},
      {"256 needing both trials each time", 256, {255}, kTooLarge, {ShrinkStatus::narrowed, 255, 16}},
      {"300 run out of trials", 300, {299}, kTooLarge, {ShrinkStatus::not_narrowed, 0, 16}},
      {"300 whose culprit is first", 300, {0}, kTooLarge, {ShrinkStatus::narrowed, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> sizes;
    const ShrinkOutcome outcome = shrink_failing_subset(c.count, kTooLarge, failing_with(c.culprits, c.kind, &sizes), 16);
    EXPECT_EQ(outcome, c.expected);
    // The reported trial count is checked against the calls really made.
    EXPECT_EQ(sizes.size(), outcome.trials);
    EXPECT_LE(outcome.trials, 16u);
  }
}

TEST(SelectIds, NamesTheNarrowedIdOrEveryOne) {
  const std::vector<std::string> three = {"eg:1.0", "eg:1.4", "eg:1.7"};
  // A lone id is named even though the default outcome narrowed nothing, since there is no other
  // candidate.
  EXPECT_EQ(select_ids({"eg:1.2"}, {}), (IdSelection{"eg:1.2", {"eg:1.2"}}));
  EXPECT_EQ(select_ids(three, {ShrinkStatus::narrowed, 1, 2}), (IdSelection{"eg:1.4", {"eg:1.4"}}));
  // Position 3 is past the end of three ids, so the selection falls back to the whole list with no
  // single id.
  EXPECT_EQ(select_ids(three, {ShrinkStatus::narrowed, 3, 2}), (IdSelection{"", three}));
  // The position is 0 here only as a filler, and must not be taken for the first id.
  EXPECT_EQ(select_ids(three, {ShrinkStatus::both_halves, 0, 2}), (IdSelection{"", three}));
  EXPECT_EQ(select_ids(three, {ShrinkStatus::not_narrowed, 0, 16}), (IdSelection{"", three}));
  EXPECT_EQ(select_ids({}, {}), (IdSelection{"", {}}));
}

}  // namespace
}  // namespace kelvo::feature
