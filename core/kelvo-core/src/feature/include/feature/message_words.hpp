#pragma once
// Texts that go into message arguments: measured numbers and role words.
#include <string>
#include <string_view>

namespace kelvo::feature {

// A measured number as a message shows it: rounded to six decimals (halves away from zero, a zero
// never signed) and then written by format_number. NaN, infinities and numbers too large to carry
// six decimals are written unrounded.
std::string format_number_6dp(double x);
// A measured distance to hundredths (halves away from zero): 2.3456 is "2.35".
std::string format_number_2dp(double x);
// Rounded down to tenths, for a largest size that still fits: 3.69 is "3.6".
std::string format_number_floor_1dp(double x);

// "contour flange" -> "contour_flange": the form message templates select on.
std::string spaces_to_underscores(std::string_view text);

}  // namespace kelvo::feature
