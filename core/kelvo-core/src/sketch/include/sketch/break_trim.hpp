#pragma once
// Dividing a sketch curve where other curves cross it. Trim removes the piece of a line, circle
// or arc that a pick point lies on, between the crossings nearest it; break splits a line or an
// arc at one crossing, at the pick point itself, or at every crossing. Sketch::plan_trim,
// Sketch::plan_break and Sketch::add_piece_curve (sketch.hpp) are defined beside these.
#include <cstdint>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

struct CutPoint {
  double param = 0.0;  // on the cut curve: a line's t, a circle's or arc's angle
  Vec2 point;
  std::uint64_t crossing = 0;  // the curve that crosses there

  bool operator==(const CutPoint&) const = default;
};

// A curve to add back, or the part removed: a line (x0, y0, x1, y1), a circle (cx, cy, r) or an
// arc (cx, cy, r, start angle, end angle; the adder stores its end points).
struct CurvePiece {
  CurveKind kind = CurveKind::line;
  std::vector<double> params;

  bool operator==(const CurvePiece&) const = default;
};

struct TrimPlan {
  CurvePiece removed;                  // the piece the pick point lies on
  std::vector<CurvePiece> kept;        // 0, 1 or 2 pieces
  std::vector<std::uint64_t> ignored;  // ellipses and splines, which nothing is measured against
  Vec2 at;                             // the pick point moved onto the curve
};

enum class BreakWhere : std::int32_t { crossing = 0, point = 1, all = 2 };
enum class BreakStatus : std::int32_t { planned = 0, off_curve = 1, nothing_crosses = 2, too_close_to_end = 3 };

struct BreakPlan {
  std::vector<CurvePiece> pieces;  // in order along the curve, at least two
  std::vector<Vec2> breaks;        // where the curve is split, in the same order
  Vec2 at;                         // the pick point moved onto the curve (crossing and point)
  std::vector<std::uint64_t> met;  // the crossing curve of each break at a crossing
  std::vector<std::uint64_t> ignored;
};

// Line, circle and arc (the kinds that can be offset).
bool can_trim_kind(CurveKind kind);
// Line and arc: a circle split at one point is still one closed curve.
bool can_break_kind(CurveKind kind);

// The crossings of `curve` with every other line, circle and arc of the sketch, sorted by
// parameter: none at an end of a line or arc, one per cluster closer than 1e-6 mm along the curve,
// and one where a circle is crossed at angle 0. lo and hi bound a line's or arc's parameter.
std::vector<CutPoint> cut_points(const Sketch& sketch, const SketchCurve& curve, double lo, double hi,
                                 std::vector<std::uint64_t>& ignored);

}  // namespace kelvo::sketch
