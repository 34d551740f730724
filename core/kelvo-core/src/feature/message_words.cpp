#include "feature/message_words.hpp"

#include <algorithm>
#include <cmath>

#include "kelvo/messages.hpp"

namespace kelvo::feature {

std::string format_number_6dp(double x) {
  const double scaled = x * 1000000.0;
  // Beyond 2^53 every double is whole, so there is nothing left to round; an overflowing scale
  // would otherwise turn a large finite measure into infinity.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return format_number(x);
  const double rounded = std::round(scaled) / 1000000.0;
  return format_number(rounded == 0.0 ? 0.0 : rounded);
}

std::string format_number_2dp(double x) {
  const double rounded = std::round(x * 100.0) / 100.0;
  return format_number(rounded == 0.0 ? 0.0 : rounded);
}

std::string format_number_floor_1dp(double x) {
  // The nudge keeps a tenth the product only just misses, as 2.3 x 10 = 22.999999999999996, from
  // being written a tenth low.
  const double rounded = std::floor(x * 10.0 + 1e-9) / 10.0;
  return format_number(rounded == 0.0 ? 0.0 : rounded);
}

std::string spaces_to_underscores(std::string_view text) {
  std::string copy(text);
  std::replace(copy.begin(), copy.end(), ' ', '_');
  return copy;
}

}  // namespace kelvo::feature
