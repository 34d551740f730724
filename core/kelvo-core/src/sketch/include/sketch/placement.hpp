#pragma once
// One motion of the sketch plane (a translation, a turn about a point or a uniform scale about a
// point), applied to a curve in place. A moved curve keeps its number, kind, flags and
// constraints; only its parameters change. Sketch::move_curve and
// Sketch::rewrite_moved_constraints (sketch.hpp) are defined beside these.
#include <cstdint>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

enum class PlacementKind : std::uint8_t { translate = 0, rotate = 1, scale = 2 };

struct Placement2d {
  PlacementKind kind = PlacementKind::translate;
  double x = 0.0;  // translate: the displacement; rotate and scale: the fixed centre
  double y = 0.0;
  double angle = 0.0;   // rotate: counter-clockwise, radians
  double factor = 1.0;  // scale: greater than zero

  bool operator==(const Placement2d&) const = default;
};

Placement2d translation2d(double dx, double dy);
Placement2d rotation2d_about(Vec2 centre, double angle);
Placement2d scale2d_about(Vec2 centre, double factor);

Vec2 place_point(const Placement2d& placement, Vec2 point);
double place_length(const Placement2d& placement, double length);
Vec2 place_direction(const Placement2d& placement, Vec2 direction);
double place_curvature(const Placement2d& placement, double curvature);

// False, leaving the curve as it was, for a kind outside the table, a parameter list of the wrong
// length, or a placement with a number that is not finite (or a scale factor that is not above 0).
bool curve_transform(SketchCurve& curve, const Placement2d& placement);

}  // namespace kelvo::sketch
