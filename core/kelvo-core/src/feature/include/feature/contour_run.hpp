#pragma once
// The run a contour flange is swept along: its spine with a bend of the stock's radius put into
// every sharp corner between two straight runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvo/curve_geometry.hpp"

namespace kelvo::feature {

// `run` holds the bent run when `status` is bent; otherwise `at` is the member the fault is about
// (for a corner, the first of its two members) and, for a run its bends eat, how long the member is
// and how much of it its two bends would need.
struct ContourRun {
  enum class Status : std::uint8_t { bent, corner_not_straight, doubles_back, run_eaten_by_bends };
  Status status = Status::bent;
  std::size_t at = 0;
  double length = 0.0;
  double eaten = 0.0;
  std::vector<CurveGeometry> run;
};

// `members` are the spine's curves in chain order, each directed along the run; `radius` is the
// bend radius of the run itself, the middle of the metal. Lines come out shortened to where their
// bends start and end, each bend an arc after the line it leaves; tangent joints and arcs are
// carried through as drawn.
ContourRun bent_contour_run(const std::vector<CurveGeometry>& members, double radius);

}  // namespace kelvo::feature
