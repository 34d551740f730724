#pragma once
// Small questions about Open CASCADE shapes with fixed tolerances, shared by the kernel's
// operations so that every operation gets the same answer. None reports a KernelError: failures
// raised inside them reach the calling operation's guard.
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kelvo/message_template.hpp"

class BRepAlgoAPI_BooleanOperation;
class BRepAlgoAPI_Splitter;
class BRepExtrema_DistShapeShape;
class BRepBuilderAPI_MakeShape;

namespace kelvo::kernel {

// The kernel's failure to measure an edge or a face, for whatever asked for the measure.
inline constexpr MessageTemplate kEdgeMeasureFailed{"kernel.not_measure_edge",
                                                  "The geometry kernel could not measure that edge{because}"};
inline constexpr MessageTemplate kFaceMeasureFailed{"kernel.not_measure_face_2",
                                                  "The geometry kernel could not measure that face{because}"};

// The kernel's failure to triangulate a body, for whatever asked for the triangles.
inline constexpr MessageTemplate kTriangulationFailed{"kernel.not_triangulate_body",
                                                      "The geometry kernel could not triangulate that body"};
inline constexpr MessageTemplate kTriangulationFailedBecause{
    "kernel.not_triangulate_body_2", "The geometry kernel could not triangulate that body{because}"};

// ---- Counting and measuring ------------------------------------------------------------------

// Solids met by an explorer (a solid placed twice in a compound counts twice).
std::size_t count_solids(const TopoDS_Shape& shape);
// Open CASCADE's tight box (no triangulation, no tolerance enlargement), the same to the last bit
// but without searching the faces that cannot widen it; all zero when void.
Box bounding_box(const TopoDS_Shape& shape);
double area_of(const TopoDS_Shape& shape);
double volume_of(const TopoDS_Shape& shape);
// Each solid's volume in explorer order, for checks that ask several questions of the same solids.
std::vector<double> solid_volumes(const TopoDS_Shape& shape);
// The one shape itself, or a compound of them all in order.
TopoDS_Shape single_or_compound(const std::vector<TopoDS_Shape>& shapes);
// A solid of no more than this volume, (1e-6 mm)^3, counts as no material.
inline constexpr double kSmallestSolidVolume = 1e-6 * 1e-6 * 1e-6;
// Some solid of the shape holds more than kSmallestSolidVolume.
bool has_positive_volume(const TopoDS_Shape& shape);
// Whether a cut taking at most `taken` from a body of `volume` must leave some of it, with room
// for the measuring error of helical and other freeform faces: a boolean answering no material
// then failed rather than removed everything.
inline bool cut_leaves_some(double volume, double taken) {
  return volume - taken > 1e-3 * volume + kSmallestSolidVolume;
}
// The box after an operation reaches more than 1e-6 outside the box before, or the volume grew:
// a wall that ate through the far side of a body.
bool box_escapes(const Shape& before, const TopoDS_Shape& after, double volume_before,
                 double volume_after);
// Lowest and highest signed height of the shape along the direction, measured from the origin.
// False when the shape has no extent.
bool extent_along(const TopoDS_Shape& shape, const gp_Pnt& origin, const gp_Dir& direction,
                  double& low, double& high);

// ---- Faces, edges and points -----------------------------------------------------------------

// A square planar face through the point, normal to the vector, certainly covering the body as
// seen along the normal. False for a zero (or non-finite) normal.
bool plane_face_covering_body(const Shape& body, const Vec3& point, const Vec3& normal,
                              TopoDS_Face& face);
// The point origin + t * direction lies strictly inside the face.
bool point_in_face_along_line(const TopoDS_Face& face, const gp_Pnt& origin,
                              const gp_Vec& direction, double t);
bool vertex_in_or_on_face(const TopoDS_Vertex& vertex, const TopoDS_Face& face);
// Along the face, away from it across the edge, at curve parameter t: tangent x normal.
bool edge_outward_direction(const TopoDS_Edge& edge, const TopoDS_Face& face, double t,
                            gp_Dir& outward);
// The centre of the face's UV bounds lies within 1e-6 of some shape of the lists.
bool face_centre_touches(const TopoDS_Face& face,
                         const std::vector<std::vector<TopoDS_Shape>>& shape_lists);
// Five samples along the edge's 3-D curve all lie within 1e-6 of the shape.
bool edge_lies_on(const TopoDS_Edge& edge, const TopoDS_Shape& shape);
// Some shape the builder generated from `source` is an edge of `result`.
bool edge_in_generated(BRepBuilderAPI_MakeShape& builder, const TopoDS_Shape& source,
                       const TopoDS_Shape& result);
// The stored geometry, without its location.
Handle(Geom_Surface) face_surface(const TopoDS_Face& face);
Handle(Geom_Curve) edge_curve(const TopoDS_Edge& edge);
// The point of the edge's start vertex, the edge's orientation applied; the origin without one.
gp_Pnt edge_start_point(const TopoDS_Edge& edge);
// The faces (indices into the Shape's face list, ascending, each once) at an edge, from an
// EDGE-to-FACE ancestor map built once over the shape.
std::vector<std::uint64_t> edge_face_indices(
    const Shape& shape, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
    std::uint64_t edge_index);
// A circle or ellipse seen edge-on in the frame's plane, as the line segment it draws there.
bool edge_on_conic_segment(const PlaneFrame& frame, const TopoDS_Edge& edge, Curve2d& line);
// The face's extent along the direction (heights from the world origin) is at most 1e-6 thick and
// starts within 1e-6 of the level.
bool face_flat_at_level(const TopoDS_Face& face, const gp_Dir& direction, double level);
// The solid's faces lying flat at `height` along the direction, measured from `origin`, add up to
// `area` within a relative 1e-6: the solid caps the whole of a region of that area there.
bool region_cap_at(const TopoDS_Shape& solid, const gp_Pnt& origin, const gp_Dir& direction,
                   double height, double area);
// 0: the face lies flat on the target level; 1: its centre lies on the target surface; 2: neither.
int face_on_target(const TopoDS_Face& face, const gp_Dir& direction, double level,
                   const Handle(Geom_Surface)& target);

// ---- Comparators and small rules -------------------------------------------------------------

// A solid of a shape being taken apart, with what orders it among the others.
struct LumpCandidate {
  TopoDS_Shape solid;
  double volume = 0.0;
  Box box{};
};
// Larger volume first; exactly equal volumes by the smaller box xmin, then ymin, then zmin.
bool lump_before(const LumpCandidate& a, const LumpCandidate& b);
// Parallel or opposite normals (1e-12 rad) and the reference point within 1e-6 of the plane.
bool planes_coincide(const gp_Pnt& reference_point, const gp_Dir& reference_normal,
                     const gp_Pnt& location, const gp_Dir& normal);
// An edge's end points as (near, far): near is the end closer to either reference point; the
// first end on a tie.
std::pair<gp_Pnt, gp_Pnt> nearer_end_first(const gp_Pnt& first_end, const gp_Pnt& last_end,
                                           const gp_Pnt& reference_a, const gp_Pnt& reference_b);
// For n entities, n lists, list i holding only i.
std::vector<std::vector<std::uint64_t>> identity_lineage(std::size_t count);

// Runs a default-constructed boolean (common, fuse or cut) of the two shapes without touching them
// (non-destructive mode); the builder's IsDone.
bool run_common(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                const TopoDS_Shape& tool);
// The same for a splitter dividing the argument along the tool.
bool run_splitter(BRepAlgoAPI_Splitter& splitter, const TopoDS_Shape& argument,
                  const TopoDS_Shape& tool);
// The same with every tool of the list, in order.
bool run_with_tools(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                    const std::vector<TopoDS_Shape>& tools);
// The boolean's shape, or a null shape when it is not done or its report holds a failure.
TopoDS_Shape boolean_with_tools(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                                const std::vector<TopoDS_Shape>& tools);

// The shortest distance between the two, gradient search for minima only, set up before it runs so
// that the search runs once; true when done with at least one solution.
bool measure_shortest(BRepExtrema_DistShapeShape& measure, const TopoDS_Shape& first,
                      const TopoDS_Shape& second);

}  // namespace kelvo::kernel
