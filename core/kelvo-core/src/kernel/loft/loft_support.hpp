#pragma once
// What the loft builders share: a wire slid along a direction onto a plane, a section carried
// along a straight-edged centerline onto the mitre plane of a corner, planar caps for a pipe shell
// the sweep left open, and which result faces and edges each section edge produced.
// Kernel-private. None of these report a KernelError or catch Open CASCADE failures: callers turn
// a false answer into their own refusal and run them inside their guard.
#include <BRepBuilderAPI_MakeShape.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>

#include <vector>

#include "kernel/types.hpp"
#include "loft/loft_sections.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

// A wire on its way, with the edges of it the caller tracks (in the caller's order; an entry may
// be null) and whether the step that made it succeeded.
struct CarriedWire {
  TopoDS_Wire wire;
  std::vector<TopoDS_Shape> edges;
  bool ok = false;
};
using CarriedSection = CarriedWire;

// The wire slid along `direction` (any length) onto the plane through `plane_point` with
// `plane_normal`, edge by edge as exact B-splines sharing their vertices. Each tracked edge maps
// to its image, or to null when it is not an edge of the wire. Not ok when the direction runs
// along the plane (|d.n| <= 1e-6) or an edge cannot be rebuilt.
CarriedWire project_wire_along(const CarriedWire& source, const Vec3& direction,
                               const Vec3& plane_point, const gp_Dir& plane_normal);

// One vertex of a polyline centerline, in order along it.
struct CenterlineStation {
  Vec3 position{};
  Vec3 in_direction{};   // unit, of the segment arriving here
  Vec3 out_direction{};  // unit, of the segment leaving
  double distance = 0.0;  // along the centerline from its start, mm
};

// The section moved station by station from `first` to `last` (towards higher indices when
// `forward`), arriving on the mitre plane of the last one. Not ok when the section's plane holds
// the first direction of travel, the centerline doubles back, or a move or projection fails.
CarriedSection carry_section_along_centerline(const std::vector<TopoDS_Shape>& edges,
                                              const TopoDS_Wire& wire, const Vec3& reference,
                                              const Vec3& section_normal,
                                              const std::vector<CenterlineStation>& stations,
                                              std::size_t first, std::size_t last, bool forward);

// The open shell closed with a planar face on each end wire (on whichever plane it lies, within
// 0.001 mm), sewn and made an outward solid into `solid`; `history` follows the sewing. False
// when a wire is off both planes, the sewing gives other than one shell, or no solid comes of it.
bool cap_pipe_ends(const TopoDS_Shape& shell, const TopoDS_Shape& first_wire,
                   const TopoDS_Shape& last_wire, const gp_Pln& first_plane,
                   const gp_Pln& last_plane, OriginHistory& history, TopoDS_Shape& solid);

// Each section edge's numbers go to the faces the builder generated from it; each section vertex
// collects the numbers of the edges through it (across all sections) and passes them to the edges
// generated from it. Nothing sorted or de-duplicated.
void capture_loft_history(BRepBuilderAPI_MakeShape& builder,
                          const std::vector<LoftSection>& sections, OriginHistory& history);

}  // namespace kelvo::kernel
