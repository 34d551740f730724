#include "kelvo/number_text.hpp"

#include <charconv>

namespace kelvo {

std::string format_double_f(double value) {
  // The largest double has 309 digits before the point; the sign, point and decimals fit beside.
  char buffer[400];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, written.ptr);
}

std::string format_fixed4(double value) {
  char buffer[400];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  std::string text(buffer, written.ptr);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

}  // namespace kelvo
