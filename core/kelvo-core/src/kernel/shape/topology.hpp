#pragma once
// The canonical order of faces, edges and vertices. Every face, edge and vertex index in the core
// is a position in these lists, so the keys below are part of the kernel's contract: the same
// geometry gives the same positions in every run.
#include <GeomAbs_SurfaceType.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// "Left"/"Right", "Front"/"Back", "Bottom"/"Top" for a plane by the axis its outward normal
// points along most (ties favour x, then y); "Side" for a cylinder; "Face" for anything else.
std::string face_side_name(const TopoDS_Face& face);
// The outward normal of a flat face: the plane's axis, reversed for a left-handed frame and
// again for a reversed face.
Vec3 oriented_face_plane(const TopoDS_Face& face, const gp_Pln& plane);
// "plane", "cylinder", "cone", "sphere", "torus", "spline surface", "surface of revolution",
// "surface of extrusion", "offset surface" or "other".
std::string surface_type_name(GeomAbs_SurfaceType type);

// A length in whole 1e-6 mm, rounded half away from zero: the unit of every order key. Values no
// key can hold (not finite, beyond the 64-bit range) get a fixed answer.
std::int64_t order_key_units(double value);

// Centre of mass z, y, x and length, in whole 1e-6 mm, then the curve kind's rank.
struct EdgeKey {
  std::int64_t z = 0;
  std::int64_t y = 0;
  std::int64_t x = 0;
  std::int64_t length = 0;
  std::int32_t curve_rank = 0;
  auto operator<=>(const EdgeKey&) const = default;
};
EdgeKey edge_order_key(const TopoDS_Edge& edge);

// First occurrences of each distinct sub-shape (same TShape and location), in exploration order.
std::vector<TopoDS_Edge> distinct_edges(const TopoDS_Shape& shape);
std::vector<TopoDS_Vertex> distinct_vertices(const TopoDS_Shape& shape);

// Stable sorts by precomputed keys: faces by side-name rank, edges by EdgeKey, vertices by
// their point's z, y, x in whole 1e-6 mm.
void sort_faces_canonically(std::vector<TopoDS_Face>& faces);
void sort_edges_canonically(std::vector<TopoDS_Edge>& edges);
void sort_vertices_canonically(std::vector<TopoDS_Vertex>& vertices);

// The lists a wrapped shape keeps. Faces keep every occurrence the explorer meets.
std::vector<TopoDS_Face> shape_face_list(const TopoDS_Shape& shape);
// The same face list with each face's side name, naming every face once.
struct NamedFaces {
  std::vector<TopoDS_Face> faces;
  std::vector<std::string> names;
};
NamedFaces shape_faces_with_side_names(const TopoDS_Shape& shape);
// The edge and vertex lists a wrapped shape keeps: distinct sub-shapes in canonical order. `faces`,
// the shape's face count when known, only sizes the lists.
struct EdgeAndVertexLists {
  std::vector<TopoDS_Edge> edges;
  std::vector<TopoDS_Vertex> vertices;
};
EdgeAndVertexLists shape_edge_and_vertex_lists(const TopoDS_Shape& shape, std::size_t faces = 0);

}  // namespace kelvo::kernel
