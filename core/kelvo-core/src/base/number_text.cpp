#include "kelvo/number_text.hpp"

#include <charconv>

namespace kelvo {

std::string format_double_f(double value) {
  // The largest double has 309 digits before the point; the sign, point and decimals fit beside.
  char buffer[400];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, written.ptr);
}

}  // namespace kelvo
