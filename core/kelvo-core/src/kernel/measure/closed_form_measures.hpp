#pragma once
// The size and centre of simple geometry in closed form: a plane face bounded by straight edges
// only, a cylindrical face spanning a range of angle and of height, and a straight edge. The order
// keys of faces and edges are whole units of what Open
// CASCADE's integration of mass properties gives; these answer the same far cheaper, and each
// comes with a bound on how far it may stand from the integration's answer, so that a key takes
// it only when no value within the bound rounds to other units. Kernel-private; Open CASCADE
// failures reach the caller's guard.
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include <optional>

namespace kelvo::kernel {

struct ClosedFormMeasure {
  gp_Pnt centre;
  double size = 0.0;  // an area or a length
  double centre_error = 0.0;
  double size_error = 0.0;
};

// The face's area and centre of area, from the ends of its edges; nothing when an edge is not a
// line, is degenerate or internal, or its ends stand off its vertices by more than rounding.
std::optional<ClosedFormMeasure> straight_face_measure(const TopoDS_Face& face, const gp_Pln& plane);
// The face's area and centre of area when its domain on the cylinder is a range of angle by a range
// of height (every edge a line of constant angle or of constant height, together bounding that
// rectangle), as the sides of an extruded arc or circle are; nothing otherwise.
std::optional<ClosedFormMeasure> cylinder_face_measure(const TopoDS_Face& face, const gp_Cylinder& cylinder);
// The edge's length and midpoint; nothing when it is not a line.
std::optional<ClosedFormMeasure> straight_edge_measure(const TopoDS_Edge& edge);

// Whether every value within `error` of `value` has the same order key units.
bool order_key_settled(double value, double error);

}  // namespace kelvo::kernel
