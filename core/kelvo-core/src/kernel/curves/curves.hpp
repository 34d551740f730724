#pragma once
// Sketch curve segments as Open CASCADE curves, and the curve tests edges share.
#include <Geom2d_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <string>
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// Largest arc angle, in radians, that a segment may carry (over a million turns). Angles beyond
// it, like non-finite numbers, make the segment malformed rather than reaching Open CASCADE.
inline constexpr double kMaximumArcAngle = 1e7;

// The segment as a 2-D curve: a trimmed line, a full circle, a trimmed circle, a full ellipse or
// a B-spline. Null for a degenerate or malformed segment. A B-spline whose knots or
// multiplicities Open CASCADE rejects raises Standard_Failure, which the caller's guard reports.
Handle(Geom2d_Curve) spline_to_geom2d(const Curve2d& curve);

// "line", "circle", "ellipse", "bspline" (Bezier or B-spline) or "other".
std::string edge_curve_kind(const TopoDS_Edge& edge);

// The unit directions in which the edge leaves the point: none, one, or two (a closed edge at
// its seam).
std::vector<gp_Dir> edge_directions_at(const TopoDS_Edge& edge, const gp_Pnt& point);

// Two edges meeting at the point continue each other when some pair of their leaving directions
// is within `tolerance` (radians) of opposite.
bool edges_continue_smoothly(const TopoDS_Edge& first, const TopoDS_Edge& second,
                             const gp_Pnt& point, double tolerance);

}  // namespace kelvo::kernel
