#pragma once
// Drawing exact bodies: their triangles and edge polylines at a quality level, the meshes a rigid
// copy borrows from its source instead of being meshed itself, and the copies that borrow. No Open
// CASCADE here.
//
// A quality level is the number of facets a curved surface gets around a full turn. Entry points
// raise a level below 3 to 3.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/display_mesh.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

using kelvo::DisplayMesh;

inline constexpr std::int32_t kLowestQualityLevel = 3;

// One edge as a polyline lying on the facets it borders, with the direction out of the material
// midway between its two faces, where fillet and chamfer handles sit.
struct EdgePolyline {
  std::string curve;           // "line", "circle", "ellipse", "bspline" or "other"
  std::vector<double> points;  // x, y, z per point, mm
  bool closed = false;         // the polyline closes on itself; its first point is not repeated
  double length = 0.0;         // of the exact edge, not of the polyline
  bool has_bisector = false;
  Vec3 bisector_origin{};      // a point on the edge
  Vec3 bisector_direction{};   // unit

  bool operator==(const EdgePolyline&) const = default;
};
// The display form of an edge goes by both names.
using EdgeRecord = EdgePolyline;

// While work beside the command thread reads the model's shapes (a replay on a copy of a document,
// a drawing of a copy), no thread writes meshes onto a shape: one asked for at a level it does not
// hold is made on a private copy of the shape, and nothing is adopted. Each reader holds one of
// these from before its work starts until after it ends; its owner makes it on the command thread,
// so no reading starts while the command thread meshes.
class SharedShapesReader {
public:
  SharedShapesReader();
  ~SharedShapesReader();
  SharedShapesReader(const SharedShapesReader&) = delete;
  SharedShapesReader& operator=(const SharedShapesReader&) = delete;
};
bool shapes_read_beside();

// While one lives on a thread, the private copies that thread meshes because others read the shapes
// beside are kept with the shapes they stand for, and a shape asked for again at the same level
// reads its copy's meshes rather than meshing another. The shapes' owner hands the meshes over
// (adopt_meshes) once nobody reads beside, so that a body's drawing is meshed once, not at every
// drawing.
class MeshesMadeApart {
public:
  struct Made {
    Shape shape;
    Shape meshed;
    std::int32_t level = 0;
  };
  MeshesMadeApart();
  ~MeshesMadeApart();
  MeshesMadeApart(const MeshesMadeApart&) = delete;
  MeshesMadeApart& operator=(const MeshesMadeApart&) = delete;
  // What was kept so far, taken.
  std::vector<Made> take();

  std::vector<Made> made;

private:
  MeshesMadeApart* outer_;
};

// The body's triangles at the level: a rigid copy's are its source's, carried over; anything else
// is meshed (once per level) and read back face by face. Empty lists with `error` set on failure;
// a body without faces gives empty lists and no failure.
DisplayMesh tessellate(const Shape& shape, std::int32_t level, KernelError& error);

// Whether tessellate at the level meshes the shape rather than reading meshes it holds or borrows:
// the work a drawing made apart from the shape's owner (on a deep_copy_shape of it) saves.
bool meshes_afresh(const Shape& shape, std::int32_t level);
// Hands `shape` the meshes tessellate gave `meshed`, its deep_copy_shape, at the level, so that its
// drawing and its edges at that level read them rather than meshing it again: the copy is meshed
// on another thread while the shape's owner goes on using the shape. False, the shape as it was,
// when the copy holds no meshes at the level or its elements do not line up with the shape's.
bool adopt_meshes(const Shape& shape, const Shape& meshed, std::int32_t level);

// One polyline per edge, in edge order, at the level. Empty with `error` set on failure.
std::vector<EdgePolyline> edge_polylines(const Shape& shape, std::int32_t level, KernelError& error);

// A mesh body's triangles drawn flat: every triangle gets its own three vertices and its own
// normal ((0, 0, 1) for a triangle without area). An index past the points reads as the origin.
DisplayMesh mesh_display_mesh(const mesh::Triangles& triangles);

// The triangles a rigid copy shows, read from its source's shared mesh: the mesh as the source
// holds it, the matrix that carries it onto the copy and which copy face shows each source face.
struct LoanedFaceMesh {
  std::string key;  // names the shared mesh at this level, for clients that already hold it
  std::array<double, 16> transform{};  // column-major 4 x 4
  std::vector<std::uint64_t> copy_face_of;  // per source face; the source's face count for none
  std::vector<double> positions;  // only with the full mesh
  std::vector<double> normals;    // only with the full mesh
  std::vector<std::uint32_t> indices;  // only with the full mesh
  std::vector<std::uint32_t> triangle_counts;  // per source face, always
  bool ok = false;  // when false nothing else means anything
};

struct LoanedEdgeMesh {
  std::string key;
  std::array<double, 16> transform{};
  std::vector<std::uint64_t> copy_edge_of;   // per source edge: the copy's edge that shows it
  std::vector<std::uint64_t> donor_edge_of;  // per copy edge: the source edge it shows
  std::vector<EdgePolyline> polylines;       // the source's, in its edge order; only when full
  std::vector<bool> point_source_edges;      // per source edge, always: a point (is_point_edge)
  bool ok = false;
};

// Not ok when the shape borrows nothing, already holds its own mesh at the level, or its faces
// (edges) do not each show a distinct source face (edge). Never reports a failure: the caller
// meshes the copy itself instead.
LoanedFaceMesh loaned_face_mesh(const Shape& shape, std::int32_t level, bool full);
LoanedEdgeMesh loaned_edge_mesh(const Shape& shape, std::int32_t level, bool full);

// The inverse permutation of a list of n indices: entry j holds the position i with list[i] = j.
// Empty when the list is not n long, names n or more, or names a value twice.
std::vector<std::uint64_t> inverse_index_map(const std::vector<std::uint64_t>& list, std::uint64_t n);

// Sixteen lower-case hexadecimal digits drawn once per process, so that mesh keys of one core
// process never meet those of another.
const std::string& instance_token();

// A copy of the shape sharing no topology with it, element i of each list being element i of the
// source's; empty when it cannot be made. Open CASCADE failures reach the caller.
Shape deep_copy_shape(const Shape& shape);
// The same, for copies handed out again and again from one source (components handed out of the
// build cache): not even a location is shared with the source or another copy, and what the
// source has already measured of itself (box, measures, shape-check verdict) comes along. A null
// shape is returned as it is. Open CASCADE failures reach the caller.
Shape independent_copy(const Shape& shape);

// An independent copy of the body at the same place, drawn from the source's mesh. An empty
// source comes back as it is, with no failure.
Shape placed_copy(const Shape& shape, KernelError& error);

}  // namespace kelvo::kernel
