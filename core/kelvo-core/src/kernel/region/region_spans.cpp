/*
 * Finds where a region, swept along its normal between two distances, runs through a body. The
 * region's face is built at the start distance, swept to the end and intersected with the body,
 * and each solid left over becomes one span. Spans come back ordered by their low end.
 */
#include "kernel/region_spans.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

#include "kernel/region.hpp"
#include "region/region_face.hpp"
#include "region/region_sweep.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSpanEndsNotFinite{
    "kernel.section_two_ends_must_both_finite",
    "A section's two ends must both be finite numbers of millimetres"};
constexpr MessageTemplate kSpanCommonFailed{
    "kernel.not_work_out_where_sweep_meets",
    "The geometry kernel could not work out where that sweep meets the body"};
constexpr MessageTemplate kSpanRefused{"kernel.refused_section",
                                       "The geometry kernel refused that section{because}"};

constexpr double kShortestSpan = 1e-6;

}  // namespace

// An empty result has two meanings: with the error set something failed, and without it the sweep
// simply meets nothing or there was nothing to sweep.
std::vector<RegionSpan> region_spans_in_body(const Region& region, double start, double end,
                                             const Shape& body, KernelError& error) {
  if (!std::isfinite(start) || !std::isfinite(end)) {
    error.set(kSpanEndsNotFinite);
    return {};
  }
  const double length = end - start;
  // The absolute value lets the end lie below the start; the signed length then sweeps against the
  // normal.
  if (std::fabs(length) < kShortestSpan || region.outer.empty() || occt_shape(body).IsNull()) {
    return {};
  }
  return run_guarded(
      [&]() -> std::vector<RegionSpan> {
        const RegionFaceAt at = region_face_at(region, start, false, error);
        if (at.face.IsNull()) return {};
        const double area = area_of(at.face);
        if (!(area > 0.0)) {
          error.set(kRegionWithoutArea);
          return {};
        }
        const auto prism = sweep_face(at.face, at.normal, length, error);
        if (!prism) return {};
        BRepAlgoAPI_Common common;
        if (!run_common(common, prism->Shape(), occt_shape(body))) {
          error.set(kSpanCommonFailed);
          return {};
        }
        std::vector<RegionSpan> spans;
        if (common.Shape().IsNull()) return spans;
        // Extents are taken from the region's own origin, not from the face moved to the start.
        // Sweeping from 5 to 20 through a body that fills 0 to 12 along the normal gives a span of
        // 5 to 12, not 0 to 7.
        const gp_Pnt origin(region.frame.origin[0], region.frame.origin[1], region.frame.origin[2]);
        for (TopExp_Explorer solids(common.Shape(), TopAbs_SOLID); solids.More(); solids.Next()) {
          double low = 0.0;
          double high = 0.0;
          // Slivers thinner than the shortest span are dropped without an error.
          if (!extent_along(solids.Current(), origin, at.normal, low, high) ||
              high - low < kShortestSpan) {
            continue;
          }
          spans.push_back({low, high, region_cap_at(solids.Current(), origin, at.normal, low, area),
                           region_cap_at(solids.Current(), origin, at.normal, high, area)});
        }
        // The explorer follows the topology of the result, which says nothing about position along
        // the normal.
        std::stable_sort(spans.begin(), spans.end(),
                         [](const RegionSpan& a, const RegionSpan& b) { return a.low < b.low; });
        return spans;
      },
      [&](const Standard_Failure& failure) {
        error.set(kSpanRefused, {{"because", failure_reason(failure)}});
        return std::vector<RegionSpan>{};
      });
}

}  // namespace kelvo::kernel
