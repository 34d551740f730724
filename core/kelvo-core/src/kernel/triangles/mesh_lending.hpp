#pragma once
// Meshing shapes at quality levels and reading the meshes back, and the shared meshes rigid copies
// borrow: a MeshDonor holds one shape's triangles and edge polylines, a MeshLoan points a copy's
// faces and edges at them through a rigid transform. Kernel-private.
//
// Nothing here catches Open CASCADE failures unless it says so: its callers' guards do.
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/tessellation.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

// The mesher's tolerances for a level (3 or more) and a shape whose optimal box has the diagonal.
struct LevelDeflections {
  double linear = 0.0;   // mm
  double angular = 0.0;  // radians
};
LevelDeflections level_deflections(std::int32_t level, double diagonal);

// The diagonal of the shape's tight box, which the level's deflections scale with; 0 when void.
double optimal_box_diagonal(const TopoDS_Shape& shape);

// Makes the held shape carry a triangulation of the level (3 or more), cleaning whatever it
// carried before. Returns at once when it already carries one of its own at that level. False with
// `error` set when the mesher fails; the meshed level is then 0.
bool triangulate_at_level(Shape::Impl& impl, std::int32_t level, KernelError& error);
// The shape whose faces carry meshes at the level: the shape itself, meshed in place where it
// holds none, or while shapes are read beside the command thread a private copy meshed in its
// place, the shape's own meshes left as they were (shapes_read_beside). Empty, with `error` set,
// on failure. What reads the meshes reads them off the shape this gives.
Shape meshed_at_level(const Shape& shape, std::int32_t level, KernelError& error);

// Appends the face's triangles in document axes: positions, one normal per vertex (reversed with
// the face), indices wound with the normals. Nothing for a face without triangulation.
void read_face_triangles(const TopoDS_Face& face, DisplayMesh& out);

// Appends `count` x, y, z triples from `first` on, carried by the transform: points by rotation,
// scale and translation, directions by the rotation alone. An identity copies them unchanged.
void append_transformed(const std::vector<double>& values, std::size_t first, std::size_t count,
                        const gp_Trsf& transform, bool directions, std::vector<double>& out);

// The edge's polyline, from the triangulation of the first face (in face order, among the faces at
// the edge) on which it has a polygon, otherwise from its own 3-D polygon; no bisector.
EdgePolyline edge_polyline(const TopoDS_Edge& edge, const Shape& shape,
                           const std::vector<std::uint64_t>& faces_at_edge);
// The point half-way along the edge's curve parameter and the unit direction between its two
// faces' outward normals there. False for an edge without exactly two faces, without a curve,
// where a projection or normal fails, or where the normals cancel.
bool edge_bisector(const TopoDS_Edge& edge, const std::vector<TopoDS_Face>& faces, Vec3& origin,
                   Vec3& direction);
// One record per edge of a shape whose triangulation is current.
std::vector<EdgePolyline> edge_records(const Shape& shape);

// The triangles and edge polylines of one shape at one level, lent to every rigid copy of it.
struct MeshDonor {
  explicit MeshDonor(std::shared_ptr<Shape::Impl> lent);
  MeshDonor(const MeshDonor&) = delete;
  MeshDonor& operator=(const MeshDonor&) = delete;

  // Brings the lists to the level; true when they hold it afterwards. The caller holds `lock`.
  bool tessellate_at(std::int32_t wanted);

  std::mutex lock;  // guards everything below
  const std::uint64_t number;  // from a process-wide count: the first donor is 1
  // A copy of the lending shape in its own frame, sharing no topology, so meshing it never
  // touches a body's own faces.
  const std::shared_ptr<Shape::Impl> shape;
  std::int32_t level = 0;  // of the lists below; 0 for none
  std::uint64_t generation = 0;  // raised each time the lists are rebuilt
  std::vector<double> positions;
  std::vector<double> normals;
  std::vector<std::uint32_t> indices;
  std::vector<std::uint32_t> face_triangle_counts;
  std::vector<std::uint32_t> face_first_vertex;
  std::vector<std::uint32_t> face_vertex_count;
  std::vector<std::uint32_t> face_first_index;
  std::vector<EdgePolyline> edges;
};

// The name of a donor's mesh at a level: the process token, the donor's number, its generation
// and the level. Read under the donor's lock.
std::string tessellation_cache_key(const MeshDonor& donor, std::int32_t level);

// A shape's claim on another shape's mesh.
struct MeshLoan {
  std::shared_ptr<MeshDonor> donor;
  gp_Trsf transform;  // from the donor's shape to the borrowing one
  std::vector<std::uint64_t> face_origins;  // per face of the borrower: the donor face it shows
  std::vector<std::uint64_t> edge_origins;  // per edge of the borrower: the donor edge it shows

  // The borrower's triangles in its own face order, with its face count, copied from the donor
  // brought to the level. False, leaving `out` alone, when the loan cannot serve (including an
  // Open CASCADE failure while the donor is meshed).
  bool borrow_triangles(std::size_t face_count, std::int32_t level, DisplayMesh& out) const;
  // The borrower's edge polylines the same way; absent when the loan cannot serve.
  std::optional<std::vector<EdgePolyline>> borrow_edge_polylines(std::size_t edge_count,
                                                                 std::int32_t level) const;
};

// The loan's transform as a column-major 4 x 4 matrix, the scale folded into the rotation.
std::array<double, 16> transform_matrix(const MeshLoan& loan);

// A loan of the source's mesh for a shape the rigid transform carried it to, the shape's faces and
// edges showing the given source faces and edges. None for a source without faces or made of
// triangles, a transform that reflects or scales, or an origin past the source's lists. A source
// that is itself a borrower passes on its own donor, so chains of copies share the first mesh.
std::shared_ptr<MeshLoan> lend_mesh(const Shape& source, const gp_Trsf& transform,
                                    std::vector<std::uint64_t> face_origins,
                                    std::vector<std::uint64_t> edge_origins);

}  // namespace kelvo::kernel
