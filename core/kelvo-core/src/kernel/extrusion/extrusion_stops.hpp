#pragma once
// What the extrusions up to a target share: the sweep against a stop surface, and the tests that
// pick the piece of a capped sweep that starts at the profile. Kernel-private; Open CASCADE
// failures reach the caller's guard except where an operation says it reports them.
#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstddef>
#include <string_view>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// The sweep of a region: heights are measured along `normal` from `origin` (the region's origin).
struct SweepReach {
  gp_Pnt origin;
  gp_Dir normal;
  double travel = 0.0;  // signed
  double start = 0.0;
};

// The solids of a shape that reach at least 1e-6 along the normal and whose near end (the low end
// for a positive travel) lies within 1e-6 of the start: how many, and the last one met with its
// heights.
struct StartPieces {
  TopoDS_Shape piece;
  double low = 0.0;
  double high = 0.0;
  std::size_t count = 0;
};
StartPieces pieces_from_start(const SweepReach& reach, const TopoDS_Shape& shape);

// The faces lying flat at `height` (their extent along the direction from the point at most 1e-6,
// its low end within 1e-6 of the height) add up to `area`, within a relative 1e-6.
bool faces_at_height_cover_area(const TopoDS_Shape& shape, const gp_Pnt& point,
                                const gp_Dir& direction, double height, double area);

// The sweep stopped by the surface, `target` naming where it came from ("face" or "plane") in the
// refusals. Reports Open CASCADE failures itself.
Solid extrude_to_surface(const Region& region, double start, double limit,
                         const Handle(Geom_Surface)& surface, double standoff,
                         std::string_view target, KernelError& error, NamingHistory* history);

}  // namespace kelvo::kernel
