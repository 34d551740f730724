#pragma once
// Region boundaries as wires on a surface: one edge per curve, laid in the surface's parameter
// plane, either as drawn (the curves' coordinates are the surface parameters) or carried there by
// an affine map first (a picture wrapped round a cylinder). Kernel-private.
//
// Nothing here catches Open CASCADE failures: the calling operation's guard reports them.
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>

#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// (x, y) maps to u = tx + axx x + axy y, v = ty + ayx x + ayy y.
struct AffineMap2d {
  double tx = 0.0;
  double axx = 1.0;
  double axy = 0.0;
  double ty = 0.0;
  double ayx = 0.0;
  double ayy = 1.0;
};

// The loop's wire on the surface, a null wire with `error` set when a curve is degenerate, an edge
// cannot be built or a curve does not meet the wire so far. The loop need not close: only an
// empty loop is refused for that. `edges`, when given, gets the wire's own edge of each curve, in
// loop order.
TopoDS_Wire make_boundary_wire(const std::vector<Curve2d>& loop,
                               const Handle(Geom_Surface)& surface, KernelError& error,
                               std::vector<TopoDS_Shape>* edges);
// The same with each curve carried through the map first, with the wrapped wording of the
// refusals. `edges` always gets the wire's edges.
TopoDS_Wire make_wrapped_boundary_wire(const std::vector<Curve2d>& loop, const AffineMap2d& map,
                                       const Handle(Geom_Surface)& surface, KernelError& error,
                                       std::vector<TopoDS_Shape>& edges);

// The exact image of the curve under the map, as a B-spline (poles moved; weights, knots and
// degree kept). Null when the curve has no geometry.
Handle(Geom2d_BSplineCurve) mapped_pcurve(const Curve2d& curve, const AffineMap2d& map);

// The edges joined in order, or a null wire when one does not meet the wire so far.
TopoDS_Wire make_wire_from_edges(const std::vector<TopoDS_Shape>& edges);
// Both end vertices exist and are one vertex.
bool wire_is_closed(const TopoDS_Wire& wire);

// The naming of a picture wrapped onto a cylinder and thickened between two radii: the faces on
// the start and end cylinders carry only their flag, every other face the positions of the
// profile edges whose midpoint lies on it (within 1e-5 mm), and each edge and vertex the union
// of its faces' entries. The lists are sized to the result first.
void capture_wrap_history(const Shape& result, const gp_Ax1& axis, double start_radius,
                          double end_radius, const std::vector<TopoDS_Shape>& profile_edges,
                          NamingHistory& history);

}  // namespace kelvo::kernel
