#pragma once
// Lengthening a line or an arc from the end nearer the pick point until it meets the nearest other
// line, circle or arc across the extension. The curve keeps its number and constraints: the plan
// is its whole new parameter list. Sketch::plan_extend (sketch.hpp) is defined beside these.
#include <cstdint>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

enum class ExtendStatus : std::int32_t { planned = 0, off_curve = 1, nothing_to_meet = 2 };

struct ExtendPlan {
  bool at_end = false;                 // the end point moves; otherwise the start point
  std::vector<double> params;          // the curve's full list with the moved end rewritten
  Vec2 to;                             // the new end point
  std::uint64_t met = 0;               // the curve the extension reaches
  std::vector<std::uint64_t> ignored;  // ellipses and splines, which nothing is measured against
  Vec2 at;                             // the pick point moved onto the curve
};

// Line and arc: a circle has no end to move.
bool can_extend_kind(CurveKind kind);

}  // namespace kelvo::sketch
