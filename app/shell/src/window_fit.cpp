/*
 * Takes the margin off the work area, answers nothing when the framed window fits in what is left,
 * and otherwise sizes each side on its own from that room, the frame and the scaled minimum.
 */
#include "window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::shell {

namespace {

// Signed 64-bit operands keep the difference from wrapping: a work area narrower than the margin
// gives 0.
std::int64_t less_or_zero(std::int64_t a, std::int64_t b) { return std::max<std::int64_t>(a - b, 0); }

// The negated test also sends NaN to 0.
std::uint32_t clamped_to_u32(double value) {
  if (!(value > 0)) return 0;
  return value >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(value);
}

// With 992 available, a 1440 window without frame and minimum 656 at scale 1 becomes 992; with 500
// available it becomes 656.
std::uint32_t fitted_dimension(std::int64_t available, std::uint32_t outer, std::uint32_t inner,
                               std::uint32_t minimum, double scale) {
  const std::int64_t frame = less_or_zero(outer, inner);
  const std::int64_t room = less_or_zero(available, frame);
  const double shrunk = static_cast<double>(std::min<std::int64_t>(room, inner));
  return clamped_to_u32(std::max(shrunk, std::round(minimum * scale)));
}

}  // namespace

std::optional<PixelSize> fitted_inner_size(const FitInput& input) {
  const std::int64_t available_width = less_or_zero(input.work_area.width, fit_margin);
  const std::int64_t available_height = less_or_zero(input.work_area.height, fit_margin);
  if (input.outer.width <= available_width && input.outer.height <= available_height) return std::nullopt;
  return PixelSize{
      fitted_dimension(available_width, input.outer.width, input.inner.width, input.minimum.width, input.scale),
      fitted_dimension(available_height, input.outer.height, input.inner.height, input.minimum.height, input.scale)};
}

}  // namespace kelvo::shell
