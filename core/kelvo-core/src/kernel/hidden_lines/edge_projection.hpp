#pragma once
// One edge drawn flat in a plane's 2-D coordinates: lines stay lines, circles and ellipses stay
// exact conics wherever the projection allows, anything else becomes an exact B-spline. Shared by
// every operation that draws a body in a plane. Kernel-private.
#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>

#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

// A face projected for its outline (a drawing's, a kerf's) that has none.
inline constexpr MessageTemplate kFaceNoEdgesToProject{"kernel.face_no_edges_project",
                                                        "That face has no edges to project"};

// Where 2-D coordinates are measured: u = x . (P - origin), v = y . (P - origin). The projection
// runs along x * y, whatever normal the frame it came from claims.
struct ProjectionBasis {
  Vec3 origin;
  Vec3 x;  // unit
  Vec3 y;  // unit
};

// The frame's origin and its x and y axes made unit. Raises Standard_ConstructionError for an
// axis that is not finite or too short to give a direction, so the calling operation's guard
// reports it rather than every curve coming out as NaN.
ProjectionBasis projection_basis(const PlaneFrame& frame);

// Fills `curve` and answers true; false with `error` set, its kind degenerate when the edge is
// seen edge-on (a line along the projection, a conic whose plane contains it), which callers that
// draw many edges skip. Catches nothing.
bool project_edge(const ProjectionBasis& basis, const TopoDS_Edge& edge, Curve2d& curve,
                  KernelError& error);
// The exact B-spline form, for curves that stay no conic. Reached through project_edge.
bool project_edge_as_spline(const ProjectionBasis& basis, const TopoDS_Edge& edge, Curve2d& curve,
                            KernelError& error);

// The edge's 3-D curve with the edge's location applied, and its parameter range; null when the
// edge carries none.
Handle(Geom_Curve) edge_world_curve(const TopoDS_Edge& edge, double& first, double& last);

}  // namespace kelvo::kernel
