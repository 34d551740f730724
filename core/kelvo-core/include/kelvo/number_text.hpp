#pragma once
// Numbers written as the texts that messages and refusals carry.
#include <string>

namespace kelvo {

// Six decimals after the point and no exponent, as "%f" writes it in the C locale: 1e7 gives
// "10000000.000000", 1e-6 gives "0.000001". Whatever locale the process runs in.
std::string format_double_f(double value);

// Four decimals, then the trailing zeros and a bare point dropped: 0.05 gives "0.05", 15 gives
// "15", 1234.56789 gives "1234.5679". What rounds to nothing is "0", never "-0".
std::string format_fixed4(double value);

}  // namespace kelvo
