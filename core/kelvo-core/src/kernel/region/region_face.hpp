#pragma once
// A region turned into Open CASCADE topology on its plane: one planar face with holes, or the
// separate boundary wires. Both collect the boundary edges in curve order (outer loop first, then
// each hole), the seeds of every profile feature's naming: edge i comes from boundary curve i.
// Also the small routines the region builders share. Kernel-private.
#include <Geom_Surface.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

struct RegionWires {
  TopoDS_Wire outer;
  std::vector<TopoDS_Wire> holes;  // as built, in the region's hole order
  std::vector<TopoDS_Shape> edges;  // outer loop first, then each hole, each in curve order
  std::vector<std::uint64_t> loop_starts;  // per hole, the index in `edges` of its first edge
  gp_Pln plane;  // through the origin, normal to the region
  gp_Dir normal;
  gp_Ax3 frame;  // origin, normal and x axis
};

// Every number of the frame is finite; otherwise `error` says so (an argument at fault).
bool region_frame_usable(const PlaneFrame& frame, KernelError& error);

// The region's face on its plane moved `offset` (finite: callers check their distances first)
// along the unit normal n: `point` gets the moved
// origin, `normal` gets n, `edges` (when given) the boundary edges. A null face with `error` set
// when the frame is not finite or a boundary or the face cannot be built. A zero normal or x axis
// raises (callers guard).
TopoDS_Face make_region_face(const Region& region, double offset, gp_Pnt& point, gp_Dir& normal,
                             KernelError& error, std::vector<TopoDS_Shape>* edges);
// The region's boundary wires on its own plane, with their 3-D curves. Appends to `wires`; false
// with `error` set when a wire cannot be built.
bool region_wires(const Region& region, RegionWires& wires, KernelError& error);

// The wire laid again on the surface, running the way round the face built from it would; the
// wire unchanged when no face can be built.
TopoDS_Wire make_face_on_surface(const TopoDS_Wire& wire, const Handle(Geom_Surface)& surface);
// Every tracked shape moved by the location (applied before its own).
void move_tracked_shapes(TrackedShapes& tracked, const TopLoc_Location& location);

}  // namespace kelvo::kernel
