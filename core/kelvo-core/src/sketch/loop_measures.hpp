#pragma once
// What profile finding measures of a loop of sketch curves: the area and first moments each
// directed curve contributes (Green's theorem, exact for lines, circles and arcs), the polygon it is
// flattened to for the containment tests, and those tests. Private to the profile finder.
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// A = 1/2 loop integral of (x dy - y dx), Sx = 1/2 of x^2 dy and Sy = -1/2 of y^2 dx, so that
// (Sx, Sy) / A is the centroid of the region the loop bounds.
struct LoopMoments {
  double a = 0.0;
  double sx = 0.0;
  double sy = 0.0;

  LoopMoments& operator+=(const LoopMoments& other) {
    a += other.a;
    sx += other.sx;
    sy += other.sy;
    return *this;
  }
  LoopMoments& operator-=(const LoopMoments& other) {
    a -= other.a;
    sx -= other.sx;
    sy -= other.sy;
    return *this;
  }
  LoopMoments negated() const { return {-a, -sx, -sy}; }
  friend LoopMoments operator*(double factor, const LoopMoments& m) {
    return {factor * m.a, factor * m.sx, factor * m.sy};
  }
};

// An arc's sweep from its start angle: end less start reduced into (0, 2 pi], or for an arc whose
// end lies a full turn (less 1e-12) or more past its start, that difference up to one full turn.
double arc_sweep(double start_angle, double end_angle);
// A full turn less 1e-12: an arc sweeping this far is a closed curve.
bool arc_is_full_turn(double start_angle, double end_angle);

// The contribution of the curve walked from its start (forward) or from its end. An ellipse is
// always walked counter-clockwise; a point or a spline without two knots contributes nothing.
LoopMoments step_moments(const SketchCurve& curve, bool forward);

// Appends the curve's points in walking direction without its last point, where the next step
// starts: 64 segments per full turn, 16 samples per spline knot span.
void append_step_polygon(const SketchCurve& curve, bool forward, std::vector<Vec2>& polygon);

struct PolygonBox {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};
PolygonBox polygon_box(const std::vector<Vec2>& polygon);

// A point inside the loop, away from its boundary: the middle of the first span of a horizontal
// line a little above half height; the centroid when the polygon is too small to cross.
Vec2 loop_interior_point(const std::vector<Vec2>& polygon, const PolygonBox& box, const LoopMoments& moments);

// Even-odd, towards +x: a point on the boundary may fall either side.
bool polygon_holds_point(const std::vector<Vec2>& polygon, Vec2 point);

// Some edge of one polygon properly crosses an edge of the other: each edge's two ends lie
// strictly either side of the other's line. Touching and collinear contact are not crossings.
bool polygons_cross(const std::vector<Vec2>& first, const PolygonBox& first_box, const std::vector<Vec2>& second,
                    const PolygonBox& second_box);

}  // namespace kelvo::sketch
