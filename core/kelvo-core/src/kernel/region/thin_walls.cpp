/*
 * Turns each boundary loop of a region into a wall region by offsetting the loop's wire twice and
 * reading both offset wires back as plane curves. thin_wall_regions drives the work: it checks the
 * edges and the region, gets the two wires from offset_loop_wall, then passes them through
 * wire_to_curves and edge_to_curve. Origins travel beside the geometry as lists of source curve
 * numbers looked up by edge, and remap_wall_origins translates numbers of wall curves into numbers
 * of region curves. A refusal on one loop drops the walls already made.
 */
#include "region/thin_walls.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp.hxx>

#include <algorithm>
#include <cmath>

#include "curves/boundary_wire.hpp"
#include "curves/offset_wire.hpp"
#include "kernel/kernel.hpp"
#include "kernel/planar_curves.hpp"
#include "region/region_face.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kWallEdgesNotFinite{"kernel.thin_wall_two_edges_must_both",
                                              "A thin wall's two edges must both be finite numbers"};
constexpr MessageTemplate kWallConsumesLoop{
    "kernel.thin_wall_consumes_own_boundary_loop",
    "It consumes its own boundary loop — an edge offset that far has nothing left to run along"};
constexpr MessageTemplate kWallPinchesLoop{
    "kernel.thin_wall_edge_pinches_boundary_loop",
    "Its edge pinches that boundary loop into pieces, and this build walls a loop in one piece"};
constexpr MessageTemplate kWallEdgeNoEnds{"kernel.wall_edge_no_ends_read",
                                          "That wall's edge has no ends to read"};
constexpr MessageTemplate kWallEdgeNotExact{
    "kernel.thin_wall_runs_along_boundary_curve",
    "A thin wall runs along its boundary curve's parallel, and that boundary offset into a curve "
    "with no exact description in this build — redraw it with lines and arcs, or revolve the "
    "whole region instead"};
constexpr MessageTemplate kWallEdgeNoCurves{"kernel.wall_edge_came_back_no_curves",
                                            "That wall's edge came back with no curves along it"};

// Smallest gap accepted between the two wall edges, in mm as the refusal prints it.
constexpr double kWallThinnest = 1e-6;
// Parameter span, in radians, from which a circular edge counts as a whole circle and not an arc.
constexpr double kWallWholeTurn = 6.283185307178586;


Vec2 planar(const gp_Pnt& point) { return {point.X(), point.Y()}; }

double angle_about(const gp_Pnt& centre, const gp_Pnt& point) {
  return std::atan2(point.Y() - centre.Y(), point.X() - centre.X());
}

const IndexList* seed_origins(const std::vector<OriginSeed>& seeds, const TopoDS_Shape& edge) {
  for (const OriginSeed& seed : seeds) {
    // IsSame ignores orientation, so an edge met reversed in the wire still finds its seed.
    if (seed.shape.IsSame(edge)) return &seed.origins;
  }
  return nullptr;
}

}  // namespace

bool wall_edges_usable(double inner, double outer, KernelError& error) {
  // The negated comparison also refuses a NaN difference, which `<` would let through. Swapped
  // edges give a negative difference and fail here too.
  if (!(outer - inner >= kWallThinnest)) {
    error.set(kWallTooThin, {{"minimum", stream_number_text(kWallThinnest)}});
    return false;
  }
  return check_length(outer - inner, "wall_thickness", error);
}

bool region_wallable(const Region& region, const char* verb, KernelError& error) {
  if (region.outer.empty()) {
    error.set(kRegionNoBoundaryWall);
    return false;
  }
  if (region_has_ellipse_or_spline(region)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kWallBoundaryNotExact, {{"verb", std::string(verb)}});
    return false;
  }
  return true;
}

bool offset_loop_wall(const std::vector<Curve2d>& loop, bool hole, double inner, double outer,
                      std::uint64_t first_index, const Handle(Geom_Plane)& plane,
                      bool with_origins, LoopWall& wall, KernelError& error) {
  std::vector<TopoDS_Shape> edges;
  const TopoDS_Wire wire = make_boundary_wire(loop, plane, error, &edges);
  if (wire.IsNull()) return false;
  std::vector<OriginSeed> outer_origins, inner_origins;
  // With inner -1 and outer 2, an outer loop is offset by 2 and -1, a hole by 1 and -2. Swapping
  // the two for a hole keeps the larger signed distance on outer_edge in both cases.
  const std::vector<TopoDS_Wire> outer_edge = offset_wire(
      wire, hole ? -inner : outer, edges, first_index, with_origins ? &outer_origins : nullptr);
  const std::vector<TopoDS_Wire> inner_edge = offset_wire(
      wire, hole ? -outer : inner, edges, first_index, with_origins ? &inner_origins : nullptr);
  if (outer_edge.empty() || inner_edge.empty()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kWallConsumesLoop);
    return false;
  }
  if (outer_edge.size() > 1 || inner_edge.size() > 1) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kWallPinchesLoop);
    return false;
  }
  wall.outer_edge = outer_edge.front();
  wall.inner_edge = inner_edge.front();
  wall.origins = std::move(outer_origins);
  wall.origins.insert(wall.origins.end(), inner_origins.begin(), inner_origins.end());
  return true;
}

std::vector<WallRegion> thin_wall_regions(const Region& region, double inner, double outer,
                                          bool with_origins, KernelError& error) {
  // Tested before the thickness because an infinite outer edge would meet the minimum: infinity
  // minus 0 is more than 1e-6.
  if (!std::isfinite(inner) || !std::isfinite(outer)) {
    error.set(kWallEdgesNotFinite);
    return {};
  }
  if (!wall_edges_usable(inner, outer, error) || !region_wallable(region, "revolve", error)) {
    return {};
  }
  // The offsets are worked out on the world XY plane, so X and Y of a resulting point are the
  // region's own 2D coordinates and planar can drop Z. The real placement returns with
  // region.frame.
  const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
  const std::vector<const std::vector<Curve2d>*> loops = region_loops(region);
  std::vector<WallRegion> walls;
  walls.reserve(loops.size());
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    LoopWall loop;
    if (!offset_loop_wall(*loops[i], i > 0, inner, outer, position, plane, with_origins, loop,
                          error)) {
      return {};
    }
    // Curve numbers run on through the loops: after an outer loop of 4 curves and a hole of 3, the
    // first hole starts at 4 and the next at 7.
    position += loops[i]->size();
    WallRegion wall;
    wall.region.frame = region.frame;
    wall.region.holes.emplace_back();
    std::vector<IndexList>* origins = with_origins ? &wall.curve_origins : nullptr;
    std::vector<IndexList> hole_origins;
    if (!wire_to_curves(make_face_on_surface(loop.outer_edge, plane), &loop.origins,
                        wall.region.outer, origins, error) ||
        !wire_to_curves(make_face_on_surface(loop.inner_edge, plane), &loop.origins,
                        wall.region.holes.front(), with_origins ? &hole_origins : nullptr,
                        error)) {
      return {};
    }
    // The hole's entries go behind the outer loop's, so with 4 outer curves entry 5 belongs to the
    // hole's second curve. Without origins both lists are empty and this adds nothing.
    wall.curve_origins.insert(wall.curve_origins.end(), hole_origins.begin(), hole_origins.end());
    walls.push_back(std::move(wall));
  }
  return walls;
}

bool wire_to_curves(const TopoDS_Wire& wire, const std::vector<OriginSeed>* history,
                    std::vector<Curve2d>& curves, std::vector<IndexList>* origins,
                    KernelError& error) {
  // Only the curves are cleared. Origins are appended, so the caller must pass an empty list for
  // the two to line up.
  curves.clear();
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    Curve2d curve;
    if (!edge_to_curve(explorer.Current(), curve, error)) return false;
    curves.push_back(curve);
    if (origins == nullptr) continue;
    const IndexList* found =
        history != nullptr ? seed_origins(*history, explorer.Current()) : nullptr;
    // An edge with no seed still gets an empty entry, which keeps origins[i] the entry of
    // curves[i].
    origins->push_back(found != nullptr ? *found : IndexList{});
  }
  if (curves.empty()) {
    error.set(kWallEdgeNoCurves);
    return false;
  }
  return true;
}

bool edge_to_curve(const TopoDS_Edge& edge, Curve2d& curve, KernelError& error) {
  const BRepAdaptor_Curve adaptor(edge);
  TopoDS_Vertex first, last;
  // The last argument makes the vertices follow the edge's orientation, so first is where the edge
  // starts as the wire runs it.
  TopExp::Vertices(edge, first, last, Standard_True);
  const bool ends = !first.IsNull() && !last.IsNull();
  curve = Curve2d{};
  if (adaptor.GetType() == GeomAbs_Line) {
    if (!ends) {
      error.set(kWallEdgeNoEnds);
      return false;
    }
    curve.kind = Curve2dKind::line;
    curve.start = planar(BRep_Tool::Pnt(first));
    curve.end = planar(BRep_Tool::Pnt(last));
    return true;
  }
  if (adaptor.GetType() != GeomAbs_Circle) {
    error.set(kWallEdgeNotExact);
    return false;
  }
  const gp_Circ circle = adaptor.Circle();
  curve.center = planar(circle.Location());
  curve.radius = circle.Radius();
  // Settled before the ends are required, since a whole circle is described by centre and radius
  // alone.
  if (adaptor.LastParameter() - adaptor.FirstParameter() >= kWallWholeTurn) {
    curve.kind = Curve2dKind::circle;
    return true;
  }
  if (!ends) {
    error.set(kWallEdgeNoEnds);
    return false;
  }
  const gp_Pnt centre = circle.Location();
  const double a1 = angle_about(centre, BRep_Tool::Pnt(first));
  const double a2 = angle_about(centre, BRep_Tool::Pnt(last));
  // The two ends alone do not tell which way round the arc goes, so its middle decides. For ends
  // at 0 and 90 degrees, a middle at 45 gives g 45 below h 90 and a forward arc; a middle at 225
  // gives g 225 above h, stored as 90 to 360 with forward false.
  const double am =
      angle_about(centre, adaptor.Value((adaptor.FirstParameter() + adaptor.LastParameter()) / 2));
  const double g = wrap_angle(am - a1);
  const double h = wrap_angle(a2 - a1);
  curve.kind = Curve2dKind::arc;
  if (g < h) {
    curve.start_angle = a1;
    // Adding the turn to the start, instead of taking the atan2 value, keeps the end past the
    // start across the half-turn seam: 170 to -170 degrees becomes 170 to 190.
    curve.end_angle = a1 + h;
  } else {
    curve.forward = false;
    curve.start_angle = a2;
    curve.end_angle = a2 + wrap_angle(a1 - a2);
  }
  return true;
}

void remap_wall_origins(std::vector<ElementOrigins>& list,
                        const std::vector<IndexList>& curve_origins) {
  for (ElementOrigins& entry : list) {
    IndexList mapped;
    for (const std::uint64_t index : entry.origins) {
      if (index >= curve_origins.size()) continue;
      mapped.insert(mapped.end(), curve_origins[index].begin(), curve_origins[index].end());
    }
    // unique removes only neighbouring repeats, so the sort must come first. With a map of {3},
    // {3}, {5}, an entry listing 2, 0, 1 collects 5, 3, 3 and ends as 3, 5.
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    entry.origins = std::move(mapped);
  }
}

}  // namespace kelvo::kernel
