#pragma once
// Where a planar region, swept along its own normal, meets a body's material: the spans of height
// the material fills and whether each end of a span is a full cap of the region. No Open CASCADE
// here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct RegionSpan {
  double low = 0.0;  // mm along the region's normal from its frame's origin
  double high = 0.0;
  bool low_capped = false;  // the material's face at that height covers the whole region
  bool high_capped = false;

  bool operator==(const RegionSpan&) const = default;
};

// Sorted by `low`. Empty with `error` clear when nothing is met (no travel, no boundary, no body,
// no common material); empty with `error` set on a refusal.
std::vector<RegionSpan> region_spans_in_body(const kelvo::SketchRegion& region, double start,
                                             double end, const Shape& body, KernelError& error);

}  // namespace kelvo::kernel
