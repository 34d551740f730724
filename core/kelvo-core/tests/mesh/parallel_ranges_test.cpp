// Work split over ranges at once must give what one loop gives: every index once, the ranges in
// order, the first failure in range order, and sorts equal to a plain sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "parallel_ranges.hpp"

namespace {

namespace parallel = kelvo::mesh::parallel;

TEST(ParallelRanges, EveryIndexOnceInOrderedContiguousRanges) {
  struct Case {
    std::size_t count;
    std::size_t smallest;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 100}, Case{1000, 1}, Case{100003, 1024}, Case{5, 0}}) {
    SCOPED_TRACE(testing::Message() << c.count << " by " << c.smallest);
    const std::size_t ranges = parallel::range_count(c.count, c.smallest);
    ASSERT_GE(ranges, 1u);
    std::vector<int> visits(c.count, 0);
    std::vector<std::pair<std::size_t, std::size_t>> spans(ranges, {1, 0});
    parallel::for_ranges(c.count, c.smallest, [&](std::size_t range, std::size_t from, std::size_t to) {
      spans[range] = {from, to};
      for (std::size_t i = from; i < to; ++i) ++visits[i];
    });
    EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](int n) { return n == 1; }));
    EXPECT_EQ(spans.front().first, 0u);
    EXPECT_EQ(spans.back().second, c.count);
    for (std::size_t r = 1; r < ranges; ++r) EXPECT_EQ(spans[r].first, spans[r - 1].second);
  }
}

TEST(ParallelRanges, FirstFailureInRangeOrderAfterEveryRangeStopped) {
  constexpr std::size_t kCount = 64000;
  const std::size_t ranges = parallel::range_count(kCount, 1000);
  for (const std::size_t failing : {std::size_t{0}, ranges / 2, ranges - 1}) {
    SCOPED_TRACE(failing);
    std::vector<int> done(kCount, 0);
    try {
      parallel::for_ranges(kCount, 1000, [&](std::size_t range, std::size_t from, std::size_t to) {
        if (range >= failing) throw std::runtime_error("range " + std::to_string(range));
        for (std::size_t i = from; i < to; ++i) done[i] = 1;
      });
      ADD_FAILURE() << "no failure thrown";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(std::string(failure.what()), "range " + std::to_string(failing));
    }
    // Every range before the failing one ran to its end before the call came back.
    const std::size_t finished = kCount * failing / ranges;
    EXPECT_EQ(std::count(done.begin(), done.end(), 1), static_cast<std::ptrdiff_t>(finished));
  }
}

TEST(ParallelRanges, SortsAsAPlainSort) {
  std::mt19937_64 random(7);
  // Sizes below one range, a few ranges and the most ranges, so merges meet an odd count too.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{3 * 65536 + 7},
                                  std::size_t{16 * 65536 + 123}}) {
    SCOPED_TRACE(count);
    std::vector<std::uint32_t> keys(count);
    for (std::uint32_t& key : keys) key = static_cast<std::uint32_t>(random() % 5000);  // many repeats
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto by_key = [&](std::uint32_t a, std::uint32_t b) { return std::pair(keys[a], a) < std::pair(keys[b], b); };
    std::vector<std::uint32_t> expected = order;
    std::sort(expected.begin(), expected.end(), by_key);
    parallel::sort(order.begin(), order.end(), by_key);
    EXPECT_EQ(order, expected);
    std::vector<std::uint32_t> plain = keys;
    std::sort(plain.begin(), plain.end());
    parallel::sort(keys.begin(), keys.end(), std::less<>());
    EXPECT_EQ(keys, plain);
  }
}

}  // namespace
