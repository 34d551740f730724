#pragma once
// The walls of a thin feature: each boundary loop of a closed region offset twice, the strip
// between the two offsets a wall of its own. Offsets follow the exact parallels of lines and
// arcs, so a boundary holding an ellipse or a spline is refused. Wall edges are signed distances
// from the boundary (positive outward of the outer loop); a hole's wall takes them negated and
// swapped. Kernel-private; nothing here catches Open CASCADE failures.
#include <Geom_Plane.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <cstdint>
#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/region.hpp"
#include "kernel/types.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kWallTooThin{
    "kernel.wall_must_least_mm_thick_outer",
    "A wall must be at least {minimum} mm thick, and its outer edge must sit outside its inner one"};
inline constexpr MessageTemplate kRegionNoBoundaryWall{"kernel.region_no_boundary_wall",
                                                       "That region has no boundary to wall"};
inline constexpr MessageTemplate kWallBoundaryNotExact{
    "kernel.thin_wall_runs_along_boundary_curve_parallel",
    "A thin wall runs along its boundary curve's parallel, and an ellipse or spline has no exact "
    "parallel in its own family — redraw that boundary with lines and arcs, or {verb, select, "
    "extrude {extrude} other {revolve}} the whole region instead"};

// One loop's wall: its region (the frame of the walled region, the outer-edge offset as the outer
// loop, the inner-edge offset as its one hole) and, per curve of the outer loop and then of the
// hole, the walled region's curves it came from (numbered through its outer loop, then each hole).
struct WallRegion {
  Region region;
  std::vector<IndexList> curve_origins;  // empty unless asked for
};

// The two offset wires of one loop, each exactly one wire, and the source curves of their edges
// (the outer edge's first) when asked for.
struct LoopWall {
  TopoDS_Wire outer_edge;
  TopoDS_Wire inner_edge;
  std::vector<OriginSeed> origins;
};

// The wall edges are finite, at least 1e-6 apart, a usable length; the region has a boundary
// of lines and arcs (`verb` names the feature in the refusal: "extrude" or "revolve").
bool wall_edges_usable(double inner, double outer, KernelError& error);
bool region_wallable(const Region& region, const char* verb, KernelError& error);

// The loop's wire on the plane offset to the wall's two edges; false with `error` set when the
// wire cannot be built or an offset consumes the loop or splits it (kind result_invalid).
// `first_index` is the number of the loop's first curve in the region.
bool offset_loop_wall(const std::vector<Curve2d>& loop, bool hole, double inner, double outer,
                      std::uint64_t first_index, const Handle(Geom_Plane)& plane,
                      bool with_origins, LoopWall& wall, KernelError& error);

// One wall region per loop (the outer loop's first); empty with `error` set on refusal.
std::vector<WallRegion> thin_wall_regions(const Region& region, double inner, double outer,
                                          bool with_origins, KernelError& error);

// The wire's edges, in connection order, as curves of the plane's coordinates; with `origins`,
// each curve's entry from `history` (empty when the edge has none).
bool wire_to_curves(const TopoDS_Wire& wire, const std::vector<OriginSeed>* history,
                    std::vector<Curve2d>& curves, std::vector<IndexList>* origins,
                    KernelError& error);
// A line or a circular edge as a curve run the edge's way: a whole circle, or the
// counter-clockwise arc between its ends marked reversed when the edge runs clockwise.
bool edge_to_curve(const TopoDS_Edge& edge, Curve2d& curve, KernelError& error);

// Every entry's origins replaced by the union of what the wall's curves came from, ascending
// without repeats; an index past the map contributes nothing.
void remap_wall_origins(std::vector<ElementOrigins>& list,
                        const std::vector<IndexList>& curve_origins);

}  // namespace kelvo::kernel
