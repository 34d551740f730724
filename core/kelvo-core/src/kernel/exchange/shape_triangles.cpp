/*
 * Carries triangles between Open CASCADE shapes and the plain mesh form, in both directions. One
 * way, the triangulations already on a shape's faces are welded into a single indexed mesh;
 * nothing here meshes a face that has none. The other way, a mesh is checked and wrapped as one
 * face that carries only a triangulation, and a small cache hands that shape back for as long as
 * the same mesh is asked for. Kernel nodes and triangles are numbered from 1 and mesh corners from
 * 0, so each crossing shifts by one.
 */
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <bit>
#include <climits>

#include "exchange/export_meshing.hpp"
#include "exchange/point_weld.hpp"
#include "kernel/mesh_measures.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPointsNotWhole{"kernel.mesh_body_points_not_whole_number",
                                          "The mesh body's points are not a whole number of x, y, z triples"};
constexpr MessageTemplate kNoWholeTriangles{"kernel.mesh_body_no_whole_triangles_write",
                                            "The mesh body has no whole triangles to write"};
constexpr MessageTemplate kNamesMissingCorner{"kernel.mesh_body_names_corner_not",
                                              "The mesh body names a corner it does not have"};
// The placeholder takes the kernel's own failure reason, or nothing when the mesh is refused for
// its size.
constexpr MessageTemplate kNotHoldTriangles{"kernel.not_hold_mesh_body_triangles",
                                            "The geometry kernel could not hold the mesh body's triangles{because}"};

// The shape holds exactly these triangles: every point to the bit, every corner.
bool holds_triangles(const Shape& shape, const mesh::Triangles& triangles) {
  // Only a shape flagged as built from triangles reaches the cast to a face below.
  if (!shape || !shape.impl()->triangles) return false;
  TopLoc_Location location;
  const Handle(Poly_Triangulation)& held = BRep_Tool::Triangulation(TopoDS::Face(occt_shape(shape)), location);
  const std::vector<double>& positions = triangles.positions;
  const std::vector<std::uint32_t>& indices = triangles.triangles;
  // Equal sizes come first: the loops below index the mesh arrays by the held counts.
  if (held.IsNull() || 3 * static_cast<std::size_t>(held->NbNodes()) != positions.size() ||
      3 * static_cast<std::size_t>(held->NbTriangles()) != indices.size()) {
    return false;
  }
  // Comparing bits tells -0 from 0 and lets a NaN match itself, which == would do the other way
  // round.
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  for (Standard_Integer node = 1; node <= held->NbNodes(); ++node) {
    const gp_Pnt point = held->Node(node);
    const double* xyz = &positions[3 * static_cast<std::size_t>(node - 1)];
    if (!same(point.X(), xyz[0]) || !same(point.Y(), xyz[1]) || !same(point.Z(), xyz[2])) return false;
  }
  for (Standard_Integer t = 1; t <= held->NbTriangles(); ++t) {
    Standard_Integer a = 0, b = 0, c = 0;
    held->Triangle(t).Get(a, b, c);
    const std::uint32_t* corner = &indices[3 * static_cast<std::size_t>(t - 1)];
    // Widened before adding 1, so that a corner of UINT32_MAX cannot wrap round to 0.
    if (static_cast<std::int64_t>(corner[0]) + 1 != a || static_cast<std::int64_t>(corner[1]) + 1 != b ||
        static_cast<std::int64_t>(corner[2]) + 1 != c) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Two passes over the faces: the first adds up sizes so the arrays are allocated once, the second
// welds and copies. Faces that share an edge end up sharing its vertices where their nodes
// coincide exactly once placed.
TriangulatedShape shape_triangles(const TopoDS_Shape& shape) {
  TriangulatedShape result;
  std::size_t node_total = 0, triangle_total = 0;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (triangulation.IsNull()) continue;
    node_total += static_cast<std::size_t>(triangulation->NbNodes());
    triangle_total += static_cast<std::size_t>(triangulation->NbTriangles());
  }
  PointWeld weld;
  // The node total is an upper bound, since welding can only lower the number of vertices.
  weld.reserve(node_total, result.mesh.positions);
  result.mesh.positions.reserve(3 * node_total);
  result.mesh.triangles.reserve(3 * triangle_total);
  std::vector<std::uint32_t> vertex_of_node;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull() || triangulation->NbTriangles() == 0) {
      // The mesh has a gap where such a face lies; the count lets the caller know.
      ++result.untriangulated_faces;
      continue;
    }
    const bool located = !location.IsIdentity();
    const gp_Trsf& placement = location.Transformation();
    const Standard_Integer nodes = triangulation->NbNodes();
    // Slot 0 stays unused, so node numbers index directly. The buffer is reused from face to face,
    // and each face overwrites every entry it reads.
    vertex_of_node.resize(static_cast<std::size_t>(nodes) + 1);
    for (Standard_Integer node = 1; node <= nodes; ++node) {
      gp_Pnt point = triangulation->Node(node);
      // Placement comes before welding: nodes are stored in the face's local frame, and only
      // placed points can match those of a neighbouring face.
      if (located) point.Transform(placement);
      vertex_of_node[static_cast<std::size_t>(node)] = weld.vertex(point.X(), point.Y(), point.Z(), result.mesh.positions);
    }
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    const Standard_Integer triangles = triangulation->NbTriangles();
    for (Standard_Integer t = 1; t <= triangles; ++t) {
      Standard_Integer a = 0, b = 0, c = 0;
      triangulation->Triangle(t).Get(a, b, c);
      // A reversed face looks the other way from its stored triangles, so the winding is flipped:
      // (1, 2, 3) becomes (1, 3, 2).
      if (reversed) std::swap(b, c);
      const std::uint32_t corners[3] = {vertex_of_node[static_cast<std::size_t>(a)],
                                        vertex_of_node[static_cast<std::size_t>(b)],
                                        vertex_of_node[static_cast<std::size_t>(c)]};
      // Welding can bring two corners onto one vertex, which leaves no area. The triangle is
      // dropped, but its vertices stay in the positions.
      if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) continue;
      result.mesh.triangles.insert(result.mesh.triangles.end(), std::begin(corners), std::end(corners));
    }
  }
  return result;
}

// Counts triangles as stored, including those shape_triangles drops after welding, so this can
// exceed the number in the mesh it returns.
std::uint64_t count_triangles(const TopoDS_Shape& shape) {
  std::uint64_t count = 0;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (!triangulation.IsNull()) count += static_cast<std::uint64_t>(triangulation->NbTriangles());
  }
  return count;
}

// Every refusal sets the error and returns an empty shape before any kernel object is made.
Shape mesh_body_shape(const mesh::Triangles& triangles, KernelError& error) {
  const std::vector<double>& positions = triangles.positions;
  const std::vector<std::uint32_t>& indices = triangles.triangles;
  if (positions.empty() || positions.size() % 3 != 0) {
    error.set(kPointsNotWhole);
    return {};
  }
  if (indices.empty() || indices.size() % 3 != 0) {
    error.set(kNoWholeTriangles);
    return {};
  }
  const std::size_t vertex_count = positions.size() / 3;
  // Checked ahead of the size limit and the casts: with every corner below the vertex count, and
  // that count within an int, corner + 1 fits an int as well.
  for (const std::uint32_t index : indices) {
    if (index >= vertex_count) {
      error.set(kNamesMissingCorner);
      return {};
    }
  }
  // Open CASCADE counts nodes and triangles in an int.
  if (vertex_count > static_cast<std::size_t>(INT_MAX) || indices.size() / 3 > static_cast<std::size_t>(INT_MAX)) {
    error.set(kNotHoldTriangles, {{"because", std::string()}});
    return {};
  }
  return run_guarded(
      [&] {
        const auto nodes = static_cast<Standard_Integer>(vertex_count);
        const auto count = static_cast<Standard_Integer>(indices.size() / 3);
        // The last argument says that the nodes carry no surface parameters.
        Handle(Poly_Triangulation) triangulation = new Poly_Triangulation(nodes, count, Standard_False);
        for (Standard_Integer node = 1; node <= nodes; ++node) {
          const double* xyz = &positions[3 * static_cast<std::size_t>(node - 1)];
          triangulation->SetNode(node, gp_Pnt(xyz[0], xyz[1], xyz[2]));
        }
        for (Standard_Integer t = 1; t <= count; ++t) {
          const std::uint32_t* corner = &indices[3 * static_cast<std::size_t>(t - 1)];
          triangulation->SetTriangle(t, Poly_Triangle(static_cast<Standard_Integer>(corner[0]) + 1,
                                                      static_cast<Standard_Integer>(corner[1]) + 1,
                                                      static_cast<Standard_Integer>(corner[2]) + 1));
        }
        TopoDS_Face face;
        // The face has no surface or edges, only the triangulation.
        BRep_Builder().MakeFace(face, triangulation);
        auto impl = std::make_shared<Shape::Impl>();
        impl->shape = face;
        // This flag is what holds_triangles looks for before it compares.
        impl->triangles = true;
        // Worked out once from the mesh and kept with the shape.
        impl->closed_triangles = mesh_is_closed_manifold(positions, indices);
        return Shape(std::move(impl));
      },
      [&](const Standard_Failure& failure) {
        error.set(kNotHoldTriangles, {{"because", failure_reason(failure)}});
        return Shape();
      });
}

// The lock covers both comparison and rebuild, so callers arriving together with the same mesh
// build it once. A hit costs a pass over the whole mesh and leaves the error untouched.
Shape KeptMeshBodyShape::get(const mesh::Triangles& triangles, KernelError& error) {
  const std::lock_guard lock(guard_);
  // A kernel failure while comparing counts as a mismatch and leads to a rebuild.
  const bool held = run_guarded([&] { return holds_triangles(shape_, triangles); },
                                [](const Standard_Failure&) { return false; });
  if (held) return shape_;
  // A failed build replaces the kept shape with an empty one, which never matches, so the next
  // call tries again.
  shape_ = mesh_body_shape(triangles, error);
  return shape_;
}

}  // namespace kelvo::kernel
