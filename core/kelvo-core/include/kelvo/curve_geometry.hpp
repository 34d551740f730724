#pragma once
// One sketch curve's exact 2-D geometry as it crosses from a sketch to whoever builds shapes from
// it, and a closed region made of such curves. The geometry kernel does not read sketch curves and
// the sketch model holds no kernel shapes: these plain records are all that passes between them.
// Millimetres in the coordinates of the region's plane frame, angles in radians.
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo {

// The record's own numbering, not the sketch's curve kinds: a point has none.
enum class CurveGeometryKind : std::uint8_t { line = 0, circle = 1, arc = 2, ellipse = 3, spline = 4 };

// Fields that do not belong to the kind are zero or empty.
struct CurveGeometry {
  CurveGeometryKind kind = CurveGeometryKind::line;
  // True when the curve is used from its start to its end; otherwise whoever builds from it
  // reverses the edge, and the curve's first point, last point and left side are those of the
  // reversed run.
  bool forward = true;
  Vec2 start{};  // line
  Vec2 end{};    // line
  Vec2 center{};  // circle, arc, ellipse
  double radius = 0.0;  // circle, arc; the major radius of an ellipse
  double minor_radius = 0.0;  // ellipse
  double rotation = 0.0;  // ellipse: the major axis's angle from x
  double start_angle = 0.0;  // arc, counter-clockwise to the end angle
  double end_angle = 0.0;    // arc
  std::uint32_t degree = 0;  // spline
  bool periodic = false;
  std::vector<double> poles;  // x, y, x, y, ...
  std::vector<double> weights;  // one per pole
  std::vector<double> knots;    // the distinct values, ascending
  std::vector<std::int32_t> multiplicities;  // one per knot

  bool operator==(const CurveGeometry&) const = default;
};

// A line from `from` to `to`, used forward.
inline CurveGeometry line_geometry(Vec2 from, Vec2 to) {
  CurveGeometry curve;
  curve.kind = CurveGeometryKind::line;
  curve.start = from;
  curve.end = to;
  return curve;
}

// An arc stored counter-clockwise from angle `from` to `to`; run backward when `forward` is false.
inline CurveGeometry arc_geometry(Vec2 centre, double radius, double from, double to, bool forward) {
  CurveGeometry curve;
  curve.kind = CurveGeometryKind::arc;
  curve.center = centre;
  curve.radius = radius;
  curve.start_angle = from;
  curve.end_angle = to;
  curve.forward = forward;
  return curve;
}

// A profile as the features hand it to the kernel. The outer loop and every hole run
// counter-clockwise in the frame's coordinates (the region lies left of the outer loop); whoever
// builds a face orients the holes. Builders make the plane from the origin, the normal and the x
// axis. The area, centroid and id are the profile's, copied in by the feature that asked.
struct SketchRegion {
  PlaneFrame frame;
  std::vector<CurveGeometry> outer;
  std::vector<std::vector<CurveGeometry>> holes;
  double area = 0.0;
  Vec2 centroid{};
  std::string profile_id;

  bool operator==(const SketchRegion&) const = default;
};

}  // namespace kelvo
