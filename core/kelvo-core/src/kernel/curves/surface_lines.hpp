#pragma once
// Edges traced on a surface by a straight line of its (u, v) parameter plane: exact helices on
// cylinders and cones. Kernel-private; Open CASCADE failures pass to the caller's guard.
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax3.hxx>

namespace kelvo::kernel {

// The edge the line from (start_u, start_v) with direction (1, slope) traces over `span_u` in u,
// with its 3-D curve computed. A null edge when the edge cannot be made.
TopoDS_Edge line_edge_on_surface(const Handle(Geom_Surface) & surface, double start_u,
                                 double start_v, double span_u, double slope);
// The same on the cylinder of that frame and radius.
TopoDS_Edge line_edge_on_cylinder(const gp_Ax3& frame, double radius, double start_u,
                                  double start_v, double span_u, double slope);

}  // namespace kelvo::kernel
