// The exact kernel's mesh and the corefinements on it: the one place the benchmarks instantiate
// them.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include "bare_cgal_corefine.hpp"

namespace kelvo::bench::bare_cgal {

// Completes the tag that the shared header only declares. The handle and bare_mesh read nothing
// from it but Point_3, and it has to stand before the instantiations below.
struct Exact {
  using Point_3 = CGAL::Exact_predicates_exact_constructions_kernel::Point_3;
};

template class SurfaceMesh<Exact>;
template ExactMesh bare_mesh<Exact>(const mesh::Triangles&);

namespace PMP = CGAL::Polygon_mesh_processing;

template bool corefine_and_compute_union<Exact>(ExactMesh&, ExactMesh&, ExactMesh&);
template bool corefine_and_compute_difference<Exact>(ExactMesh&, ExactMesh&, ExactMesh&);
template bool corefine_and_compute_intersection<Exact>(ExactMesh&, ExactMesh&, ExactMesh&);

bool corefine_and_compute_difference_checked(ExactMesh& a, ExactMesh& b, ExactMesh& out) {
  const auto checked = CGAL::parameters::throw_on_self_intersection(true);
  // The setting is passed twice because CGAL takes one set of parameters for each operand.
  return PMP::corefine_and_compute_difference(a.impl().mesh, b.impl().mesh, out.impl().mesh, checked, checked);
}

bool autorefine_and_remove_self_intersections(ExactMesh& mesh) {
  return PMP::experimental::autorefine_and_remove_self_intersections(mesh.impl().mesh);
}

std::vector<double> read_back(const ExactMesh& mesh) {
  const auto& out = mesh.impl().mesh;
  std::vector<double> read;
  read.reserve(out.number_of_vertices() * 3);
  for (const auto v : out.vertices()) {
    // approx takes the interval point a lazy exact point already holds, so reading back forces no
    // exact evaluation; to_double then gives one double for each interval.
    const auto& p = CGAL::approx(out.point(v));
    read.insert(read.end(), {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  return read;
}

std::vector<std::uint32_t> face_corners(const ExactMesh& mesh) {
  const auto& out = mesh.impl().mesh;
  std::vector<std::uint32_t> corners;
  corners.reserve(out.number_of_faces() * 3);
  for (const auto f : out.faces()) {
    // Nothing marks where a face ends, so a reader must count on three corners to each. An index
    // is also the vertex's place in read_back only while the mesh holds no removed vertices, which
    // vertices() skips.
    for (const auto v : CGAL::vertices_around_face(out.halfedge(f), out)) corners.push_back(static_cast<std::uint32_t>(v));
  }
  return corners;
}

ExactMesh moved(const ExactMesh& mesh, const RigidMotion& motion) {
  const std::array<double, 9>& m = motion.linear;
  // The transformation is given row by row, the offset closing each row: x becomes m[0]x + m[1]y +
  // m[2]z + offset.x.
  const CGAL::Exact_predicates_exact_constructions_kernel::Aff_transformation_3 transform(
      m[0], m[1], m[2], motion.offset.x, m[3], m[4], m[5], motion.offset.y, m[6], m[7], m[8], motion.offset.z);
  ExactMesh copy = mesh;
  auto& points = copy.impl().mesh;
  for (const auto v : points.vertices()) points.point(v) = transform(points.point(v));
  return copy;
}

}  // namespace kelvo::bench::bare_cgal
