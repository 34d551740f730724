/*
 * Decides whether start, end and outer boundary can make an extrusion, returning true or setting
 * the error to the failed rule.
 */
#include "extrusion/extrusion_checks.hpp"

#include <cmath>

#include "kernel/kernel.hpp"

namespace kelvo::kernel {

bool extrusion_distances_finite(double start, double end, KernelError& error) {
  if (std::isfinite(start) && std::isfinite(end)) return true;
  error.set(kExtrusionNotFinite);
  return false;
}

bool extrusion_travel_usable(double start, double end, const MessageTemplate& too_short,
                             KernelError& error) {
  // The sign is dropped, so a backward sweep is measured like a forward one: start 5 and end 2
  // travel 3.
  const double travel = std::fabs(end - start);
  if (travel < kMinimumLength) {
    error.set(too_short, {{"minimum", stream_number_text(kMinimumLength)}});
    return false;
  }
  return check_length(travel, "extrusion_distance", error);
}

bool region_has_boundary(const Region& region, KernelError& error) {
  if (!region.outer.empty()) return true;
  error.set(kRegionNoBoundary);
  return false;
}

}  // namespace kelvo::kernel
