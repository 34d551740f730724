#pragma once
// The hatch of a section view: the cut outline's curves joined end to end into closed loops, and
// thin parallel lines at 45 degrees laid across the loops by the even-odd rule, so a hole inside
// the cut stays clear. Curves that close no loop are counted, so an export can say how much of
// the cut went without hatch.
#include <cstdint>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

using Polyline = std::vector<Vec2>;

struct LoopSet {
  std::vector<Polyline> loops;  // each closed: its last point repeats its first
  std::uint64_t left_out = 0;   // input curves that ended in no loop
};

struct HatchSegment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  bool operator==(const HatchSegment&) const = default;
};

// The curve as straight runs within `tolerance`; a closed one repeats its first point at the end.
// Empty for a spline with nothing usable to draw.
Polyline curve_outline_points(const CurveGeometry& curve, double tolerance);
// Curves closed on their own first, in index order, then the chains joined end to end in the order
// of their first curves.
LoopSet chain_closed_loops(const std::vector<CurveGeometry>& curves, double tolerance);
// Lines along (1, 1) at whole multiples of `spacing` across the hatch direction, at most 20000 of
// them; none for a spacing that is not a positive number.
std::vector<HatchSegment> hatch_loops(const std::vector<Polyline>& loops, double spacing);

}  // namespace kelvo::drawing
