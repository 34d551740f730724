// The versions of a list that share runs: each version reads its own values whatever another does,
// and a version made by a few insertions in the middle holds the earlier version's runs elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelvo/run_list.hpp"

namespace kelvo {
namespace {

std::vector<std::uint64_t> counting(std::uint64_t count) {
  std::vector<std::uint64_t> values;
  for (std::uint64_t i = 0; i < count; ++i) values.push_back(i * 7919 % 100003);
  return values;
}

TEST(RunList, ACopyNeverSeesAnotherCopysChanges) {
  RunList<std::uint64_t> list(counting(300));
  const RunList<std::uint64_t> kept = list;
  list.edit(150) = 1;
  list.push_back(2);
  EXPECT_EQ(kept.to_vector(), counting(300));
  std::vector<std::uint64_t> changed = counting(300);
  changed[150] = 1;
  changed.push_back(2);
  EXPECT_EQ(list.to_vector(), changed);
  EXPECT_NE(list, kept);
  list.assign(3, 9);
  EXPECT_EQ(list, (RunList<std::uint64_t>{9, 9, 9}));
  EXPECT_THROW(list.at(3), std::out_of_range);
}

TEST(RunList, AVersionWithValuesInsertedHoldsTheEarlierRunsAroundThem) {
  const RunList<std::uint64_t> earlier(counting(4000));
  std::vector<std::uint64_t> values = counting(4000);
  values.insert(values.begin() + 3000, {1, 2, 3});
  values.insert(values.begin() + 1000, {4, 5});
  RunList<std::uint64_t> later(values);
  later.share_runs_of(earlier);
  ASSERT_EQ(later.to_vector(), values);
  // Shared runs hold the very values: count the positions whose value lives in the earlier list.
  std::size_t shared = 0;
  for (std::size_t i = 0; i < later.size(); ++i) {
    const std::size_t before = i < 1000 ? i : i < 3002 ? i - 2 : i - 5;
    if (before < earlier.size() && &later[i] == &earlier[before]) ++shared;
  }
  EXPECT_GT(shared, later.size() - 4 * RunList<std::uint64_t>::max_run);
  EXPECT_EQ(later, RunList<std::uint64_t>(values));
}

}  // namespace
}  // namespace kelvo
