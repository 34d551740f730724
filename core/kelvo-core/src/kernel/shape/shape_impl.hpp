#pragma once
// What a Shape holds: the Open CASCADE shape and its canonical lists (immutable once wrapped),
// and the caches later operations fill (triangulation level, measures, display meshes).
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/cylindrical_faces.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

struct MeshLoan;
struct MeshDonor;

// A sub-shape's identity as TopoDS_Shape::IsEqual reads it: the shared shape, where and which way.
struct SubShapeHash {
  std::size_t operator()(const TopoDS_Shape& shape) const {
    const std::size_t held = std::hash<const void*>{}(shape.TShape().get());
    const auto placed = static_cast<std::size_t>(shape.Location().HashCode(std::numeric_limits<int>::max()));
    return held ^ (placed * 0x9e3779b97f4a7c15ULL) ^ static_cast<std::size_t>(shape.Orientation());
  }
};

template <class Element>
using ElementRuns = RunList<Element, SubShapeHash>;

struct Shape::Impl {
  struct Measure {
    double value = 0.0;
    bool held = false;
  };

  TopoDS_Shape shape;
  // The lists a later version of the shape (a boolean's result) mostly holds again, in runs it
  // shares with this one (share_unchanged_runs).
  ElementRuns<TopoDS_Face> faces;
  RunList<std::string> face_labels;
  ElementRuns<TopoDS_Edge> edges;
  ElementRuns<TopoDS_Vertex> vertices;
  // The level of the triangulation the held shape carries; 0 for none.
  std::int32_t meshed_level = 0;
  // A copy made to be meshed while shapes are read beside the command thread, which no other
  // thread ever sees: meshed in place whatever runs beside.
  bool private_copy = false;
  // Each face's triangulation as that meshing left it. Faces are shared with other shapes (the
  // untouched faces of a boolean, undo's before-images) that may clean or re-mesh them, so the
  // level above holds only while every face still carries exactly these.
  std::vector<Handle(Poly_Triangulation)> face_meshes;
  // A mesh body's triangles on one face without a surface (mesh_body_shape), which nothing meshes or
  // checks; closed when that mesh was a closed, consistently oriented manifold.
  bool triangles = false;
  bool closed_triangles = false;
  // Size measures by dimension: 1 length, 2 area, 3 volume (0 unused), filled on first request.
  std::array<Measure, 4> measures{};
  // Set, the size cache is neither read nor filled.
  bool measures_off = false;
  // A volume the shape is known to hold at least, without integrating it: a cut carries its
  // operand's on, less what the tool can take at most. 0 when none is known.
  double volume_at_least = 0.0;
  // The tight box, filled on first request by Solid::bounds. An exact box of curved faces costs
  // far more than the operations that make most of them, and most intermediate results are never
  // asked for theirs; the flag keeps concurrent readers from filling it twice.
  std::once_flag bounds_once;
  Box bounds{};
  // How many faces meet at each edge, in edge order, filled on first request: a caller checking
  // several edges of a large sheet walks the shape once, not once per edge.
  std::once_flag edge_faces_once;
  std::vector<std::uint32_t> edge_faces;
  // Whether the shape passes the whole-shape check, once known (shape_validity.hpp). The shape
  // never changes once wrapped, so neither does the answer.
  static constexpr std::int8_t kValidityUnknown = 0;
  static constexpr std::int8_t kValid = 1;
  static constexpr std::int8_t kInvalid = 2;
  std::atomic<std::int8_t> validity{kValidityUnknown};
  // Each face's record as face_at measured it, without its label, filled on first request. An
  // exact area takes an adaptive integration, and naming asks it of every face after every edit;
  // a face an operation left as it was takes its source's record (inherit_face_records).
  std::mutex face_records_guard;
  std::vector<std::optional<Face>> face_records;
  // The whole shape's integrations, filled on first request (measure/mass_properties.cpp): the
  // precise volume properties (its inertia with them) and area a weighing reads, and the
  // fixed-rule volume features weigh their solids by. A body weighed again, or asked its volume
  // after its inertia, is not integrated again; a failed integration is not kept. Shared with the
  // shape's independent copies, which hold the same geometry where it stands.
  struct Integrals {
    std::mutex guard;
    std::optional<GProp_GProps> precise_volume;
    std::optional<double> precise_area;
    std::optional<GProp_GProps> fixed_rule_volume;
  };
  std::shared_ptr<Integrals> integrals = std::make_shared<Integrals>();
  // Every face's kind and cylinder reading (face_kinds.hpp, cylindrical_faces.hpp), filled on
  // first request for all faces at once: a body asked for its holes again walks no face again.
  std::once_flag face_kinds_once;
  std::vector<FaceKind> face_kinds;
  std::once_flag cylinders_once;
  std::vector<CylindricalFace> cylinders;
  // Every edge's measure (solid.hpp's edge_measures), filled on first request for all edges at once.
  std::once_flag edge_measures_once;
  std::vector<std::optional<EdgeMeasure>> edge_measures;
  // Every vertex's record (naming_capture.hpp's kept_vertices) and the place of each vertex in the
  // vertex list (edge_end_vertices), filled on first request: every view of a drawing reads them
  // all, and the corners and seams of a modelled thread's grooves number thousands. A listing that
  // failed keeps its reason and is not tried again.
  std::once_flag vertex_records_once;
  std::vector<VertexInfo> vertex_records;
  std::optional<std::string> vertex_records_failure;
  std::once_flag vertex_places_once;
  TopTools_DataMapOfShapeInteger vertex_places;
  // The shape without the grooves its modelled threads cut (thread.hpp), for the faces last asked;
  // a failed removal is kept too, so that a drawing does not try it again at every read.
  struct Unthreaded {
    std::mutex guard;
    bool held = false;
    std::vector<std::uint64_t> grooves;
    std::shared_ptr<const Solid> solid;
    std::vector<std::vector<std::uint64_t>> origins;  // for each face of `solid`, the faces it stands for
    // When there is no `solid`: the faces it could not be made round, and the outline drawn instead.
    std::vector<std::uint64_t> stuck;
    std::shared_ptr<const Solid> outline;
  };
  Unthreaded unthreaded;
  std::shared_ptr<MeshLoan> loan;
  std::shared_ptr<MeshDonor> donor;
};

// The runs of the lists of `earlier` (an operand of the operation that made `later`) that `later`
// holds unchanged become the very runs `earlier` holds. For `later` only while nothing else reads it.
void share_unchanged_runs(const Shape& earlier, const Shape& later);

// The records `from` holds for the faces `to` shares with it unchanged: the same face, placed and
// oriented alike, measures the same, so `to` need not integrate it again.
void inherit_face_records(const Shape& from, const Shape& to);

// A Solid holding the shape with its faces in canonical order, labelled by side name. Never
// fails: a null shape gives a Solid (not an empty one) whose lists are empty. Open CASCADE
// failures while measuring pass to the caller's guard.
Solid wrap_shape(TopoDS_Shape shape);
// The same with the faces and labels a builder chose, taken as given; edges and vertices follow
// the canonical order.
Solid wrap_shape_with_faces(TopoDS_Shape shape, std::vector<TopoDS_Face> faces,
                            std::vector<std::string> labels);

// A copy of the shape with vertices, edges and faces of its own over the same curves and surfaces,
// element i of each list being the image of the source's element i, face labels kept. For the
// builders that move vertices and widen tolerances of the shape they are given: the source's
// elements are shared with undo images and other bodies. A shape without one comes back as it is;
// Open CASCADE failures reach the caller.
Shape unshared_copy(const Shape& shape);

// The held shape, or a null shape for a Shape without implementation.
const TopoDS_Shape& occt_shape(const Shape& shape);

}  // namespace kelvo::kernel
