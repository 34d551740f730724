/*
 * Finds where a profile swept along a slot first meets solid material, and how far a tool should
 * run past that contact. The bodies' farthest extent bounds a probing sweep, the spans it reports
 * are turned into distances along the slot and merged, and the first run reaching ahead of the
 * sketch plane gives the stop. A reported stop has a positive distance, whichever way the slot
 * points.
 */
#include "feature/extent_stops.hpp"

#include <algorithm>

#include "document/body.hpp"
#include "feature/body_extents.hpp"
#include "feature/line_intervals.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

namespace {
constexpr double kStopTolerance = 1e-6;
}

std::optional<double> farthest_reach(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                                     const ExtentSlot& slot) {
  return farthest_solid_extent(bodies, frame, slot.direction);
}

FirstStop first_stop_from_spans(const std::vector<kernel::RegionSpan>& spans, double direction) {
  std::vector<LineInterval> runs;
  runs.reserve(spans.size());
  for (const kernel::RegionSpan& span : spans) {
    // Measured along the slot, a backward sweep meets the high end of a span first.
    if (direction > 0) {
      runs.push_back({span.low, span.high, span.low_capped, span.high_capped});
    } else {
      // With direction -1 a span from -8 to -3 becomes the run 3 to 8, and the cap flags swap
      // along with the ends they describe.
      runs.push_back({-span.high, -span.low, span.high_capped, span.low_capped});
    }
  }
  // The first run that qualifies wins, so the loop depends on the merged runs being in ascending
  // order.
  for (const LineInterval& run : merge_line_intervals(std::move(runs))) {
    if (run.end <= kStopTolerance) continue;  // wholly behind the sketch plane
    if (run.start > kStopTolerance) return {true, run.start, run.start_flag, run.end - run.start};
    // The sketch plane lies in this material: the sweep stops where it leaves it.
    return {true, run.end, run.end_flag, 0.0};
  }
  return {};
}

FirstStop find_first_stop(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                          const kelvo::SketchRegion& profile, const ExtentSlot& slot, kernel::KernelError& error) {
  const std::optional<double> reach = farthest_reach(bodies, frame, slot);
  if (!reach) return {};
  // The reach is signed along the frame's normal, so the margin has to be added in the slot's
  // direction: a reach of -20 with a margin of 2 gives -22. A product that is not positive below
  // means nothing lies ahead of the plane.
  const double length = *reach + slot.direction * reach_margin(*reach);
  if (slot.direction * length <= kStopTolerance) return {};
  kelvo::SketchRegion swept = profile;
  swept.frame = frame;
  std::vector<kernel::RegionSpan> spans;
  for (const doc::Body* body : bodies) {
    if (body == nullptr || !body->is_exact_solid()) continue;
    std::vector<kernel::RegionSpan> found = kernel::region_spans_in_body(swept, 0.0, length, body->brep_solid().shape, error);
    // A failure on one body drops the spans already found, because a stop chosen from some of the
    // bodies could lie too far.
    if (error.reports_failure()) return {};
    spans.insert(spans.end(), found.begin(), found.end());
  }
  return first_stop_from_spans(spans, slot.direction);
}

double reach_into_stop(const FirstStop& stop) {
  // Half the depth caps the overlap so that the tool ends inside the material it stops on: a depth
  // of 4 with a margin of 3 overlaps by 2. A stop where the sweep leaves material has depth 0 and
  // gets no overlap.
  const double overlap = stop.depth > kStopTolerance ? std::min(stop.depth / 2, reach_margin(stop.distance)) : 0.0;
  return stop.distance + overlap;
}

}  // namespace kelvo::feature
