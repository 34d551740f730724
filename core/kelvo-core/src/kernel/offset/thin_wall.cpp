/*
 * After a failed build, finds out whether thinness was the cause: the caller's builds_at tries the
 * probe thickness, and if that works the recorded error is replaced by one that says so.
 */
#include "offset/thin_wall.hpp"

#include <cmath>

#include "kernel/kernel.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kWallTooThin{
    "kernel.wall_too_thin_skins_apart",
    "That wall is too thin for the geometry kernel \u2014 at {thickness} mm its two skins lie too close "
    "together to be told apart, though a {probe} mm wall builds. Use a thicker wall."};

}  // namespace

bool refuse_as_too_thin(double thickness, KernelError& error, const std::function<bool(double)>& builds_at) {
  if (!error.reports_failure() || !std::isfinite(thickness) || thickness == 0.0) return false;
  if (std::abs(thickness) >= kThinWallProbe) return false;
  // copysign keeps the probe on the same side as the wall that failed.
  if (!builds_at(std::copysign(kThinWallProbe, thickness))) return false;
  error = KernelError{};
  error.kind = KernelError::Kind::wall_too_thin;
  error.set(kWallTooThin, {{"thickness", stream_number_text(std::abs(thickness))},
                           {"probe", stream_number_text(kThinWallProbe)}});
  return true;
}

}  // namespace kelvo::kernel
