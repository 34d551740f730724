/*
 * Checks two ways of writing a double as plain decimal text and the strict reader for such text.
 * The writers differ in trailing zeros and in the sign of a value that rounds to zero. The reader
 * accepts a text whole or not at all, and is_decimal_number must agree with it in each tabled
 * case.
 */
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
  // A negative value that rounds to zero keeps its minus sign here, whereas format_fixed4 drops
  // it.
  const Case cases[] = {
      {1e7, "10000000.000000"}, {0.5, "0.500000"},   {1e-6, "0.000001"},  {2e-6, "0.000002"},
      {1e-7, "0.000000"},       {-0.0000005, "-0.000000"}, {0.0000025, "0.000003"}, {-12.25, "-12.250000"},
      {1e21, "1000000000000000000000.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_double_f(c.value), c.text) << c.value;
  const std::string largest = format_double_f(std::numeric_limits<double>::max());
  // The largest double has 309 digits before the point; the point and six decimals add seven.
  EXPECT_EQ(largest.size(), 309u + 7u);
}

TEST(FormatFixed4, RoundsToFourDecimalsAndDropsTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // Zeros are trimmed only after the point, so 100 keeps its own.
  const Case cases[] = {
      {0.05, "0.05"},   {10, "10"},         {15, "15"},   {0.0001, "0.0001"}, {0.00004, "0"}, {-0.00004, "0"},
      {-0.0, "0"},      {2.5, "2.5"},       {-0.5, "-0.5"}, {0.12, "0.12"},   {1234.56789, "1234.5679"},
      {100, "100"},     {0.00005, "0.0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed4(c.value), c.text) << c.value;
}

TEST(DecimalNumber, ReadsTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // A digit is needed on at least one side of the point, and an exponent needs digits.
  // Out-of-range text such as "1e999" is refused instead of becoming infinity.
  const Case cases[] = {
      {"10", 10},        {"-2.5", -2.5},    {"+3", 3},         {".5", 0.5},        {"5.", 5},
      {"1e3", 1000},     {"-1.5E-2", -0.015}, {"1e+2", 100},    {"0", 0},
      {"10abc", {}},     {"10,5", {}},      {"40.0abc", {}},   {"", {}},           {" 1", {}},
      {"1 ", {}},        {".", {}},         {"-", {}},         {"e5", {}},         {"1e", {}},
      {"1e+", {}},       {"nan", {}},       {"inf", {}},       {"-infinity", {}},  {"0x10", {}},
      {"1e999", {}},     {"1.2.3", {}},     {"++1", {}},       {"1d3", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decimal_number(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(is_decimal_number(c.text), c.value.has_value()) << '"' << c.text << '"';
  }
  // 320 nines exceed the largest double, about 1.8e308, while 299 still fit.
  const std::string long_figures(320, '9');
  EXPECT_FALSE(is_decimal_number(long_figures)) << "past the largest double";
  EXPECT_TRUE(is_decimal_number(long_figures.substr(0, 299)));
  // A nonzero text too small for a double is refused, not read as 0.
  EXPECT_FALSE(is_decimal_number("0." + std::string(400, '0') + "1")) << "below the smallest double";
}

}  // namespace
}  // namespace kelvo
