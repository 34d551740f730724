/*
 * Measures edges in the direction they are used, and from them the corners and length of a wire.
 * The wire is walked in connection order, comparing each edge's start tangent with the end tangent
 * of the last measurable edge, so edge_ends must already have applied the orientation.
 */
#include "curves/wire_measures.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopoDS.hxx>

#include <limits>
#include <optional>
#include <utility>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

// Smallest normal double: it stops a zero vector from reaching Normalized(), which throws on one.
constexpr double kVanishingDerivative = std::numeric_limits<double>::min();
constexpr double kCornerAngle = 1e-6;

}  // namespace

EdgeEndTangents edge_ends(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve curve(edge);
  EdgeEndTangents ends;
  ends.straight = curve.GetType() == GeomAbs_Line;
  const double first = curve.FirstParameter();
  const double last = curve.LastParameter();
  gp_Pnt start, end;
  gp_Vec start_derivative, end_derivative;
  curve.D1(first, start, start_derivative);
  curve.D1(last, end, end_derivative);
  if (start_derivative.Magnitude() <= kVanishingDerivative ||
      end_derivative.Magnitude() <= kVanishingDerivative) {
    return ends;
  }
  // The curve ignores orientation. A line from (0, 0) to (5, 0) used reversed must start at (5, 0)
  // with tangent (-1, 0), so ends swap and tangents also flip.
  if (edge.Orientation() == TopAbs_REVERSED) {
    std::swap(start, end);
    std::swap(start_derivative, end_derivative);
    start_derivative.Reverse();
    end_derivative.Reverse();
  }
  ends.start = to_vec3(start);
  ends.end = to_vec3(end);
  ends.start_tangent = to_vec3(start_derivative.Normalized());
  ends.end_tangent = to_vec3(end_derivative.Normalized());
  ends.length = GCPnts_AbscissaPoint::Length(curve);
  ends.valid = true;
  return ends;
}

WireCorners wire_corners(const TopoDS_Wire& wire) {
  WireCorners result;
  std::optional<Vec3> previous_tangent;
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    const EdgeEndTangents ends = edge_ends(explorer.Current());
    if (!ends.valid) {
      result.straight = false;
      continue;
    }
    if (!ends.straight) result.straight = false;
    if (previous_tangent &&
        to_dir(*previous_tangent).Angle(to_dir(ends.start_tangent)) > kCornerAngle) {
      result.corners.push_back({ends.start, *previous_tangent, ends.start_tangent, result.length});
    }
    // Added after the corner is recorded: with edges 3 and 4 long, the corner between them lies at
    // 3.
    result.length += ends.length;
    previous_tangent = ends.end_tangent;
  }
  return result;
}

}  // namespace kelvo::kernel
