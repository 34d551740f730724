// The pattern rules below the bus: the short number text of the path refusals, and the skip mask
// with the number of copies it leaves.
#include "modelling/pattern_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::bus {
namespace {

TEST(PatternRules, NumbersLoseTheirTrailingZerosAndABarePoint) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{12.5, "12.5"}, {100, "100"}, {0.25, "0.25"}, {1.0 / 3, "0.333333"}, {30, "30"},
               {1e-7, "0"},    {-4e-7, "-0"}, {104, "104"}};
  for (const auto& c : cases) EXPECT_EQ(format_number_trimmed(c.value), c.text) << c.value;
}

TEST(PatternRules, SkippedInstancesLeaveTheOthersWhereTheyAre) {
  SkipInstances skip;
  ASSERT_FALSE(check_skip_instances(json::object(), 5, skip));
  EXPECT_EQ(skip.copies_left, 4u);
  ASSERT_FALSE(check_skip_instances({{"skipInstances", {1, 2, 3}}}, 6, skip));
  EXPECT_EQ(skip.copies_left, 2u);
  EXPECT_EQ(skip.skipped, (std::vector<bool>{false, true, true, true, false, false}));
  // An entry that is no whole number reads as instance 0, the original.
  const std::optional<Outcome> fraction = check_skip_instances({{"skipInstances", {2.5}}}, 5, skip);
  ASSERT_TRUE(fraction);
  EXPECT_EQ(fraction->error.messageArgs, json({{"instance", 0}, {"last", "4"}, {"count", 5}}));
}

}  // namespace
}  // namespace kelvo::bus
