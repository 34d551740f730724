/*
 * Turns each edge of a shape into a record holding its curve kind, length, polyline points and,
 * where two faces meet, a bisector direction. A request first tries to borrow finished records
 * from the shape's loan, and otherwise meshes the shape at the wanted level and traces its edges
 * one by one. The points are read from polygons the mesher stored, so tracing has to come after
 * meshing. Kernel failures raised on the way become an error message and an empty list.
 */
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>

#include "curves/curves.hpp"
#include "triangles/mesh_lending.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"

namespace kelvo::kernel {

namespace {

// Compared with a squared distance, so end points up to 1e-7 apart count as the same point.
constexpr double kClosingDistanceSquared = 1e-14;
constexpr double kBisectorNormalResolution = 1e-7;
constexpr double kShortestBisectorSum = 1e-7;

constexpr MessageTemplate kBodyNoSolidNoEdges{"kernel.body_no_solid_no_edges",
                                              "That body has no solid, so it has no edges"};
constexpr MessageTemplate kNotTraceBodyEdges{"kernel.not_trace_body_edges",
                                             "The geometry kernel could not trace that body's edges{because}"};

// Mesh nodes are stored in the local frame of their face or edge; the location moves them to where
// the shape really lies.
void append_point(std::vector<double>& out, gp_Pnt point, const TopLoc_Location& location) {
  if (!location.IsIdentity()) point.Transform(location.Transformation());
  out.push_back(point.X());
  out.push_back(point.Y());
  out.push_back(point.Z());
}

// The points of the edge's polygon on the first face that has one; false when none has.
bool points_on_faces(const TopoDS_Edge& edge, const Shape::Impl& impl, const std::vector<std::uint64_t>& faces,
                     std::vector<double>& points) {
  for (std::uint64_t index : faces) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(impl.faces[index], location);
    if (triangulation.IsNull()) continue;
    // The location filled in by the triangulation lookup is an input here: the edge's polygon is
    // found by the pair of triangulation and location.
    const Handle(Poly_PolygonOnTriangulation)& polygon =
        BRep_Tool::PolygonOnTriangulation(edge, triangulation, location);
    if (polygon.IsNull()) continue;
    points.reserve(3 * static_cast<std::size_t>(polygon->NbNodes()));
    for (Standard_Integer i = 1; i <= polygon->NbNodes(); ++i) {
      // The polygon holds 1-based indices into the triangulation's nodes, not coordinates, hence
      // the double lookup.
      append_point(points, triangulation->Node(polygon->Node(i)), location);
    }
    return true;
  }
  return false;
}

}  // namespace

EdgePolyline edge_polyline(const TopoDS_Edge& edge, const Shape& shape,
                           const std::vector<std::uint64_t>& faces_at_edge) {
  EdgePolyline record;
  record.curve = edge_curve_kind(edge);
  GProp_GProps properties;
  BRepGProp::LinearProperties(edge, properties);
  // Linear properties are taken with unit density, so the mass is the length.
  record.length = properties.Mass();
  // Only the faces at the edge can hold a polygon of it, so asking them in face order finds the
  // same face as walking every face would.
  if (!points_on_faces(edge, *shape.impl(), faces_at_edge, record.points)) {
    // Fallback for an edge with no polygon on a face mesh, such as a free wire edge. If this is
    // missing too, the points stay empty.
    TopLoc_Location location;
    const Handle(Poly_Polygon3D)& polygon = BRep_Tool::Polygon3D(edge, location);
    if (!polygon.IsNull()) {
      for (const gp_Pnt& node : polygon->Nodes()) append_point(record.points, node, location);
    }
  }
  const std::size_t count = record.points.size() / 3;
  // With a single point, first and last would be the same node and the edge would wrongly count as
  // closed.
  if (count >= 2) {
    const gp_Pnt first(record.points[0], record.points[1], record.points[2]);
    const std::size_t at = 3 * (count - 1);
    const gp_Pnt last(record.points[at], record.points[at + 1], record.points[at + 2]);
    if (first.SquareDistance(last) <= kClosingDistanceSquared) {
      record.closed = true;
      // Drops the repeated end point, leaving the closed flag to imply the last segment. Five
      // nodes give 15 values; if the fifth meets the first, at is 12 and four points remain.
      record.points.resize(at);
    }
  }
  return record;
}

// Adds the outward unit normals of both faces at the edge's parameter midpoint and normalises the
// sum. Normals (1,0,0) and (0,1,0) give about (0.707, 0.707, 0). The outputs are written only on
// success.
bool edge_bisector(const TopoDS_Edge& edge, const std::vector<TopoDS_Face>& faces, Vec3& origin, Vec3& direction) {
  if (faces.size() != 2) return false;
  Standard_Real first = 0.0, last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return false;
  const gp_Pnt middle = curve->Value((first + last) / 2.0);
  gp_XYZ sum(0.0, 0.0, 0.0);
  for (const TopoDS_Face& face : faces) {
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull()) return false;
    GeomAPI_ProjectPointOnSurf projection(middle, surface, Extrema_ExtAlgo_Grad);
    if (!projection.IsDone() || projection.NbPoints() == 0) return false;
    Standard_Real u = 0.0, v = 0.0;
    projection.LowerDistanceParameters(u, v);
    GeomLProp_SLProps properties(surface, u, v, 1, kBisectorNormalResolution);
    if (!properties.IsNormalDefined()) return false;
    gp_XYZ normal = properties.Normal().XYZ();
    // The surface normal ignores how the face uses the surface, so a reversed face needs it
    // flipped.
    if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
    sum.Add(normal);
  }
  const double length = sum.Modulus();
  // Opposite normals cancel out and leave no direction to normalise. The negated comparison also
  // rejects NaN.
  if (!(length > kShortestBisectorSum)) return false;
  origin = to_vec3(middle);
  direction = to_vec3(sum / length);
  return true;
}

// Records come out in the order of impl.edges, so a record's position is its edge's index.
std::vector<EdgePolyline> edge_records(const Shape& shape) {
  const Shape::Impl& impl = *shape.impl();
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(impl.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  std::vector<EdgePolyline> records;
  records.reserve(impl.edges.size());
  std::vector<TopoDS_Face> faces;
  for (std::uint64_t e = 0; e < impl.edges.size(); ++e) {
    const TopoDS_Edge& edge = impl.edges[e];
    const std::vector<std::uint64_t> at_edge = edge_face_indices(shape, edge_faces, e);
    EdgePolyline record = edge_polyline(edge, shape, at_edge);
    faces.clear();
    for (std::uint64_t f : at_edge) faces.push_back(impl.faces[f]);
    Vec3 origin, direction;
    if (edge_bisector(edge, faces, origin, direction)) {
      record.has_bisector = true;
      record.bisector_origin = origin;
      record.bisector_direction = direction;
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<EdgePolyline> edge_polylines(const Shape& shape, std::int32_t level, KernelError& error) {
  if (!shape) {
    error.set(kBodyNoSolidNoEdges);
    return {};
  }
  // Raised before the comparison below, so the loan and the mesher both see the clamped level.
  level = std::max(level, kLowestQualityLevel);
  Shape::Impl& impl = *shape.impl();
  return run_guarded(
      [&] {
        if (impl.loan && impl.meshed_level != level) {
          // An empty optional means nothing could be borrowed, and control falls through to
          // meshing here.
          std::optional<std::vector<EdgePolyline>> borrowed = impl.loan->borrow_edge_polylines(impl.edges.size(), level);
          if (borrowed) return std::move(*borrowed);
        }
        const Shape meshed = meshed_at_level(shape, level, error);
        if (!meshed) return std::vector<EdgePolyline>{};
        return edge_records(meshed);
      },
      [&](const Standard_Failure& failure) {
        error.set(kNotTraceBodyEdges, {{"because", failure_reason(failure)}});
        return std::vector<EdgePolyline>{};
      });
}

}  // namespace kelvo::kernel
