#pragma once
// Numbers written as the texts that messages and refusals carry.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// Six decimals after the point and no exponent, as "%f" writes it in the C locale: 1e7 gives
// "10000000.000000", 1e-6 gives "0.000001". Whatever locale the process runs in.
std::string format_double_f(double value);

// Four decimals, then the trailing zeros and a bare point dropped: 0.05 gives "0.05", 15 gives
// "15", 1234.56789 gives "1234.5679". What rounds to nothing is "0", never "-0".
std::string format_fixed4(double value);

// A number as a file writes it in plain decimal, read whole: an optional sign, digits with at most
// one point (".5" and "5." too), an optional exponent, and a finite value. Nothing when the text is
// anything else ("10abc", "10,5", "", " 1", "nan", "inf", "0x10", "1e999"), which a reader that took
// the leading digits would read as some other number.
std::optional<double> decimal_number(std::string_view text);
// Whether decimal_number reads the text, without working out its value: for a reader that checks
// numbers another parser converts.
bool is_decimal_number(std::string_view text);

}  // namespace kelvo
