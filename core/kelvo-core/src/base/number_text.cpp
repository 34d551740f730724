#include "kelvo/number_text.hpp"

#include <charconv>
#include <cmath>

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

namespace {

// The form of a plain decimal number, read whole; `plainly_finite` when its value cannot pass a
// double's range either way (no exponent, and fewer figures than a double's smallest and largest
// normal values are apart from 1).
bool decimal_form(std::string_view text, bool& plainly_finite) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t figures = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    figures += digits();
  }
  if (figures == 0) return false;
  plainly_finite = figures < 300;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
    plainly_finite = false;
  }
  return at == text.size();
}

}  // namespace

std::optional<double> decimal_number(std::string_view text) {
  bool plainly_finite = false;
  if (!decimal_form(text, plainly_finite)) return std::nullopt;
  // from_chars takes no plus sign; the form is already checked, so only the value can fail.
  const std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(body.data(), body.data() + body.size(), value);
  if (read.ec != std::errc() || read.ptr != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool is_decimal_number(std::string_view text) {
  bool plainly_finite = false;
  if (!decimal_form(text, plainly_finite)) return false;
  return plainly_finite || decimal_number(text).has_value();
}

}  // namespace kelvo
