#pragma once
// Arithmetic the curve tools share, so that every tool reads a sweep, a layout and a point the
// same way.
#include <cmath>
#include <cstddef>
#include <numbers>

#include "signed_zero.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch::tools {

inline constexpr double kFullTurn = 2.0 * std::numbers::pi;

// Counter-clockwise from a0 to a1, in (0, 2pi]: equal angles are a full turn.
inline double arc_sweep(double a0, double a1) {
  double sweep = std::fmod(a1 - a0, kFullTurn);
  if (!(sweep > 0.0)) sweep += kFullTurn;
  return sweep;
}

// Into [0, 2pi), +0 for zero.
inline double angle_from_zero(double angle) {
  double wrapped = std::fmod(angle, kFullTurn);
  if (wrapped < 0.0) wrapped += kFullTurn;
  // A tiny negative remainder rounds up to exactly 2pi after the addition, which is the angle 0.
  if (wrapped >= kFullTurn) wrapped -= kFullTurn;
  return positive_zero(wrapped);
}

// Into (-pi, pi], +0 for zero.
inline double angle_into_half_turns(double angle) {
  double wrapped = std::fmod(angle, kFullTurn);
  if (wrapped > std::numbers::pi) wrapped -= kFullTurn;
  if (wrapped <= -std::numbers::pi) wrapped += kFullTurn;
  return positive_zero(wrapped);
}

inline Vec2 clean_point(double x, double y) { return {positive_zero(x), positive_zero(y)}; }

inline double squared_distance(Vec2 a, Vec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// From p to the infinite line through a and b; to a itself when a and b coincide.
inline double distance_to_line(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// Whether the record holds at least the parameters its kind is read by; the tools skip records
// that do not rather than read past their lists.
inline bool has_layout(const SketchCurve& curve) {
  switch (curve.kind) {
    case CurveKind::point: return curve.params.size() >= 2;
    case CurveKind::line: return curve.params.size() >= 4;
    case CurveKind::circle: return curve.params.size() >= 3;
    case CurveKind::arc: return curve.params.size() >= 5;
    case CurveKind::ellipse: return curve.params.size() >= 5;
    case CurveKind::spline: return curve.spline.has_value();
  }
  return false;
}

inline Vec2 line_start(const SketchCurve& line) { return LineView{line}.start(); }
inline Vec2 line_end(const SketchCurve& line) { return LineView{line}.end(); }

}  // namespace kelvo::sketch::tools
