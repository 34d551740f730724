// The inexact kernel's mesh, its corefinement, edge collapse and remeshing; the soup repair and the
// AABB tree, which work in double points.
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <benchmark/benchmark.h>

#include <cmath>

#include "bare_cgal_corefine.hpp"

namespace kelvo::bench::bare_cgal {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;

struct Inexact {
  using Point_3 = Epick::Point_3;
};

template class SurfaceMesh<Inexact>;
template SurfaceMesh<Inexact> bare_mesh<Inexact>(const mesh::Triangles&);
// The difference is the only corefinement instantiated for this kernel; a benchmark that calls the
// union or the intersection on it needs a line here too, or it will not link.
template bool corefine_and_compute_difference<Inexact>(SurfaceMesh<Inexact>&, SurfaceMesh<Inexact>&,
                                                       SurfaceMesh<Inexact>&);

SurfaceMesh<Inexact> mesh_by_faces(const mesh::Triangles& from) {
  SurfaceMesh<Inexact> made;
  auto& out = made.impl().mesh;
  using Vertex = CGAL::Surface_mesh<Inexact::Point_3>::Vertex_index;
  // Keeps the handle of each added vertex at its input index, so that the triangles' indices can
  // be looked up directly.
  std::vector<Vertex> vertices;
  for (std::size_t i = 0; i < from.positions.size(); i += 3) {
    vertices.push_back(out.add_vertex({from.positions[i], from.positions[i + 1], from.positions[i + 2]}));
  }
  for (std::size_t t = 0; t < from.triangles.size(); t += 3) {
    // add_face adds nothing where a triangle would break the mesh's manifold connectivity, so the
    // mesh can end with fewer faces than the input has triangles.
    out.add_face(vertices[from.triangles[t]], vertices[from.triangles[t + 1]], vertices[from.triangles[t + 2]]);
  }
  return made;
}

std::size_t garland_heckbert_edge_collapse(SurfaceMesh<Inexact>& mesh, std::size_t edges) {
  namespace SMS = CGAL::Surface_mesh_simplification;
  using Mesh = CGAL::Surface_mesh<Inexact::Point_3>;
  Mesh& m = mesh.impl().mesh;
  // The cost and the placement are both taken from this one object, so they work from the same
  // quadrics; it has to live until the collapse is over.
  SMS::GarlandHeckbert_plane_policies<Mesh, Epick> policies(m);
  // The stop counts edges but the function returns faces. A closed triangle mesh has three edges
  // to every two faces, so stopping at 3000 edges leaves about 2000 faces.
  SMS::Count_stop_predicate<Mesh> stop(edges);
  SMS::edge_collapse(m, stop, CGAL::parameters::get_cost(policies.get_cost()).get_placement(policies.get_placement()));
  return m.number_of_faces();
}

std::size_t isotropic_remeshing(SurfaceMesh<Inexact>& mesh, double target, unsigned iterations) {
  auto& m = mesh.impl().mesh;
  CGAL::Polygon_mesh_processing::isotropic_remeshing(CGAL::faces(m), target, m,
                                                     CGAL::parameters::number_of_iterations(iterations));
  return m.number_of_faces();
}

// The polygons are indices into points, so the two arrays only make sense together and are changed
// together.
struct PolygonSoup::Impl {
  std::vector<Epick::Point_3> points;
  std::vector<std::array<std::size_t, 3>> polygons;
};

PolygonSoup::PolygonSoup(const mesh::Triangles& soup) : impl_(std::make_unique<Impl>()) {
  impl_->points.reserve(soup.positions.size() / 3);
  for (std::size_t i = 0; i < soup.positions.size(); i += 3) {
    impl_->points.emplace_back(soup.positions[i], soup.positions[i + 1], soup.positions[i + 2]);
  }
  impl_->polygons.resize(soup.triangles.size() / 3);
  for (std::size_t t = 0; t < impl_->polygons.size(); ++t) {
    // Polygon t takes the indices from 3t on: t = 2 reads entries 6, 7 and 8.
    impl_->polygons[t] = {soup.triangles[3 * t], soup.triangles[3 * t + 1], soup.triangles[3 * t + 2]};
  }
}
PolygonSoup::~PolygonSoup() = default;

bool PolygonSoup::repair_and_orient() {
  // Repair has to come first: orientation finds neighbours by shared point indices, and triangles
  // that carry their own copies of a corner share none until equal points are merged. Both steps
  // change the soup in place, so polygon_count gives what is left afterwards.
  CGAL::Polygon_mesh_processing::repair_polygon_soup(impl_->points, impl_->polygons);
  return CGAL::Polygon_mesh_processing::orient_polygon_soup(impl_->points, impl_->polygons);
}

std::size_t PolygonSoup::polygon_count() const { return impl_->polygons.size(); }

using Cartesian = CGAL::Simple_cartesian<double>;
using Triangle = Cartesian::Triangle_3;
using Primitive = CGAL::AABB_triangle_primitive<Cartesian, std::vector<Triangle>::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Cartesian, Primitive>>;

// The tree's primitives hold iterators into this vector, so it must not grow or be replaced while
// a tree stands over it.
struct TriangleList::Impl {
  std::vector<Triangle> triangles;
};

TriangleList::TriangleList(const mesh::Triangles& mesh) : impl_(std::make_unique<Impl>()) {
  const auto point = [&](std::uint32_t v) {
    return Cartesian::Point_3(mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]);
  };
  // Stops before an incomplete last triple: 8 indices give two triangles and the last two are left
  // unread.
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    impl_->triangles.emplace_back(point(mesh.triangles[i]), point(mesh.triangles[i + 1]), point(mesh.triangles[i + 2]));
  }
}
TriangleList::~TriangleList() = default;

std::size_t TriangleList::size() const { return impl_->triangles.size(); }

std::size_t TriangleList::build_tree(bool search_tree) const {
  Tree tree(impl_->triangles.begin(), impl_->triangles.end());
  // The constructor only takes in the primitives; building here puts the hierarchy's cost inside
  // this call instead of leaving it for a first query that never comes.
  tree.build();
  if (search_tree) tree.accelerate_distance_queries();
  return tree.size();
}

struct AabbTree::Impl {
  explicit Impl(const std::vector<Triangle>& triangles) : tree(triangles.begin(), triangles.end()) {}
  Tree tree;
};

AabbTree::AabbTree(const TriangleList& list) : impl_(std::make_unique<Impl>(list.impl_->triangles)) {
  // Both structures are made now, so that a benchmark timing the distance sums does not pay for
  // them in its first query.
  impl_->tree.build();
  impl_->tree.accelerate_distance_queries();
}
AabbTree::~AabbTree() = default;

double AabbTree::sum_of_closest_distances(const std::vector<Vec3>& points) const {
  double sum = 0;
  for (const Vec3& p : points) {
    const Cartesian::Point_3 q(p.x, p.y, p.z);
    // The query needs a tree with at least one triangle in it. With no points the loop is skipped
    // and the sum is 0.
    const auto [closest, primitive] = impl_->tree.closest_point_and_primitive(q);
    sum += std::sqrt(CGAL::squared_distance(q, closest));
    // Nothing else uses the primitive, so this keeps the compiler from dropping the work of
    // reading it.
    benchmark::DoNotOptimize(primitive);
  }
  return sum;
}

}  // namespace kelvo::bench::bare_cgal
