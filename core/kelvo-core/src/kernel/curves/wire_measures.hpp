#pragma once
// The ends, tangents and length of an edge, and the corners and length of a wire. Kernel-private;
// these report unusable input through their flags and let Open CASCADE failures pass to the caller.
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// An edge's ends in the direction it is used (a reversed edge starts at its curve's last point),
// with unit tangents along that direction.
struct EdgeEndTangents {
  Vec3 start{};
  Vec3 end{};
  Vec3 start_tangent{1.0, 0.0, 0.0};
  Vec3 end_tangent{1.0, 0.0, 0.0};
  double length = 0.0;
  bool straight = false;  // the curve is a line
  bool valid = false;  // false: a derivative vanished at an end; points, tangents and length unset
};
EdgeEndTangents edge_ends(const TopoDS_Edge& edge);

// Where the wire turns by more than 1e-6 rad between one edge and the next.
struct WireCorner {
  Vec3 point{};
  Vec3 incoming{};  // the tangent at the end of the edge before the corner
  Vec3 outgoing{};  // the tangent at the start of the edge after it
  double at = 0.0;  // the wire's length from its start to the corner
};

// The corners in wire order (not the one where a closed wire returns to its start), the length of
// the measurable edges, and whether every edge is a measurable line.
struct WireCorners {
  std::vector<WireCorner> corners;
  double length = 0.0;
  bool straight = true;
};
WireCorners wire_corners(const TopoDS_Wire& wire);

}  // namespace kelvo::kernel
