#pragma once
// Sketch curves carried from one sketch plane onto another, straight along the target plane's
// normal: a point of the source plane becomes a point in space and is then read in the target
// plane's axes. The projection is affine, so lines stay lines and splines map pole by pole;
// circles and ellipses become ellipses, or circles again when the planes are parallel, and an arc
// that lands as a piece of a true ellipse becomes an exact rational spline.
#include <cstdint>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch {

using kelvo::CurveGeometry;

// One piece for a sketch, in the target sketch's coordinates: a point, or a curve.
struct ProjectedGeometry {
  bool is_point = false;
  Vec2 point;
  CurveGeometry geometry;

  bool operator==(const ProjectedGeometry&) const = default;
};

// The answers of SketchCurve::project_onto and of the conic projections.
enum class ProjectionStatus : std::int32_t {
  projected = 0,
  collapsed = 1,      // a line seen end-on, a conic seen edge-on
  undescribable = 2,  // no record describes the curve or its image
};

// The point (x, y) of plane `from` in the coordinates of plane `to`.
Vec2 map_plane_point(Vec2 point, const PlaneFrame& from, const PlaneFrame& to);
// The vector (x, y) of plane `from` in the axes of plane `to`.
Vec2 map_plane_vector(Vec2 vector, const PlaneFrame& from, const PlaneFrame& to);

// A circle or ellipse record c + u cos t + v sin t of the source plane: a circle when its image is
// round to a relative 1e-7, else an ellipse. Collapsed when the image's minor radius is below
// 1e-6 mm.
ProjectionStatus project_circle(const CurveGeometry& conic, Vec2 u, Vec2 v, const PlaneFrame& source,
                                const PlaneFrame& target, ProjectedGeometry& piece);
// An arc record: an arc when the planes are parallel (start and end swapped when the target sees
// the source from behind, so that it still runs counter-clockwise), else a rational quadratic
// spline. Collapsed when seen edge-on.
ProjectionStatus project_arc(const CurveGeometry& arc, const PlaneFrame& source, const PlaneFrame& target,
                             ProjectedGeometry& piece);

// The exact rational quadratic form of an arc, counter-clockwise from start to end: spans of at
// most a quarter turn, each a start pole of weight 1, a middle pole of weight cos(half span) and
// an end pole of weight 1; knots 0 .. 1 evenly, multiplicity 3 at both ends and 2 inside.
struct RationalArc {
  std::vector<Vec2> poles;
  std::vector<double> weights;
  std::vector<double> knots;
  std::vector<std::int32_t> multiplicities;

  bool operator==(const RationalArc&) const = default;
};
RationalArc arc_to_rational_bspline(Vec2 center, double radius, double start_angle, double end_angle);

}  // namespace kelvo::sketch
