#include <gtest/gtest.h>

#include <limits>

#include "kelvo/number_text.hpp"

namespace kelvo {
namespace {

TEST(FormatDoubleF, WritesSixDecimalsWithoutAnExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1e7, "10000000.000000"}, {0.5, "0.500000"},   {1e-6, "0.000001"},  {2e-6, "0.000002"},
      {1e-7, "0.000000"},       {-0.0000005, "-0.000000"}, {0.0000025, "0.000003"}, {-12.25, "-12.250000"},
      {1e21, "1000000000000000000000.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_double_f(c.value), c.text) << c.value;
  const std::string largest = format_double_f(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 309u + 7u);
}

}  // namespace
}  // namespace kelvo
