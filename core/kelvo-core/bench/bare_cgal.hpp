#pragma once
// The bare library calls the benchmarks time beside our commands, behind plain types. Only this
// library's sources include the geometry library: one of its headers costs a minute of compiling,
// and every program that timed a corefinement instantiated the exact one again. The meshes and
// trees are handles built by a call of their own, so a benchmark builds them where it always did,
// off the clock or on it; each call here is what the benchmark times, nothing added.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::bench::bare_cgal {

// The two kernels, by the names the benchmarks report: exact constructions, or exact predicates
// with double constructions.
struct Exact;
struct Inexact;

// The library's surface mesh over `Kernel`'s points. Copies are deep, as the library's are (a
// corefinement refines its operands, so the benchmarks copy them before each run); a moved-from
// mesh may only be assigned or destroyed.
template <class Kernel>
class SurfaceMesh {
 public:
  struct Impl;

  SurfaceMesh();
  ~SurfaceMesh();
  SurfaceMesh(const SurfaceMesh& other);
  SurfaceMesh& operator=(const SurfaceMesh& other);
  SurfaceMesh(SurfaceMesh&& other) noexcept;
  SurfaceMesh& operator=(SurfaceMesh&& other) noexcept;

  std::size_t number_of_faces() const;

  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using ExactMesh = SurfaceMesh<Exact>;

// Triangles read in the plainest way: a soup of the doubles as they are, nothing welded, checked
// or mended, made a mesh by the library's own soup conversion.
template <class Kernel = Exact>
SurfaceMesh<Kernel> bare_mesh(const mesh::Triangles& triangles);

// The library's corefinements; false where it gave no closed result. The operands are refined.
template <class Kernel>
bool corefine_and_compute_union(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out);
template <class Kernel>
bool corefine_and_compute_difference(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out);
template <class Kernel>
bool corefine_and_compute_intersection(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out);
// The difference with the library checking the triangles near the cut of both operands for passing
// through themselves (it throws where one does).
bool corefine_and_compute_difference_checked(ExactMesh& a, ExactMesh& b, ExactMesh& out);

// Every piece of `mesh` refined where pieces cross and the sheets inside removed, in one pass;
// false where some crossing was left.
bool autorefine_and_remove_self_intersections(ExactMesh& mesh);

// The points as doubles, read from the intervals the exact points carry, in the mesh's order.
std::vector<double> read_back(const ExactMesh& mesh);
// Every face's corners as vertex indices.
std::vector<std::uint32_t> face_corners(const ExactMesh& mesh);

// A copy with every point carried by `motion`, in exact arithmetic.
ExactMesh moved(const ExactMesh& mesh, const RigidMotion& motion);

// A mesh made by adding each vertex and then each face in turn.
SurfaceMesh<Inexact> mesh_by_faces(const mesh::Triangles& triangles);
// Edge collapse under Garland-Heckbert plane quadrics until `edges` edges are left; the faces left.
std::size_t garland_heckbert_edge_collapse(SurfaceMesh<Inexact>& mesh, std::size_t edges);
// Isotropic remeshing of every face towards `target` edges; the faces left.
std::size_t isotropic_remeshing(SurfaceMesh<Inexact>& mesh, double target, unsigned iterations);

// A polygon soup: the library's points and triangles as index triples, as a caller that kept its
// mesh that way would hold them.
class PolygonSoup {
 public:
  struct Impl;
  explicit PolygonSoup(const mesh::Triangles& triangles);
  ~PolygonSoup();
  PolygonSoup(const PolygonSoup&) = delete;
  PolygonSoup& operator=(const PolygonSoup&) = delete;

  // The library's soup repair (its corners merged, its degenerate polygons dropped) and then its
  // orientation; whether it could be oriented.
  bool repair_and_orient();
  std::size_t polygon_count() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Triangles in double points, the input of the library's AABB tree.
class TriangleList {
 public:
  struct Impl;
  explicit TriangleList(const mesh::Triangles& triangles);
  ~TriangleList();
  TriangleList(const TriangleList&) = delete;
  TriangleList& operator=(const TriangleList&) = delete;

  std::size_t size() const;
  // A tree built over the list (with the search tree over its points that the distance queries
  // use, if asked) and dropped: its size.
  std::size_t build_tree(bool search_tree) const;

 private:
  friend class AabbTree;
  std::unique_ptr<Impl> impl_;
};

// The library's AABB tree over a list, built with its search tree. The list must outlive it.
class AabbTree {
 public:
  struct Impl;
  explicit AabbTree(const TriangleList& triangles);
  ~AabbTree();
  AabbTree(const AabbTree&) = delete;
  AabbTree& operator=(const AabbTree&) = delete;

  // The sum of the distances from each point to its closest point on the triangles, the closest
  // triangle read too.
  double sum_of_closest_distances(const std::vector<Vec3>& points) const;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::bench::bare_cgal
