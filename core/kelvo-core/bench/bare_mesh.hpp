#pragma once
// Triangles read into the library's own mesh the plainest way, for the benchmarks that time bare
// corefinements and checks beside the commands: a soup of the doubles as they are, nothing welded,
// checked or mended.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cstddef>
#include <vector>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::bench {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
using ExactMesh = CGAL::Surface_mesh<Exact::Point_3>;

// In the exact kernel unless another is named.
template <class Kernel = Exact>
CGAL::Surface_mesh<typename Kernel::Point_3> bare_mesh(const mesh::Triangles& triangles) {
  std::vector<typename Kernel::Point_3> points;
  for (std::size_t at = 0; at + 2 < triangles.positions.size(); at += 3) {
    points.emplace_back(triangles.positions[at], triangles.positions[at + 1], triangles.positions[at + 2]);
  }
  std::vector<std::array<std::size_t, 3>> faces;
  for (std::size_t at = 0; at + 2 < triangles.triangles.size(); at += 3) {
    faces.push_back({triangles.triangles[at], triangles.triangles[at + 1], triangles.triangles[at + 2]});
  }
  CGAL::Surface_mesh<typename Kernel::Point_3> made;
  CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, made);
  return made;
}

}  // namespace kelvo::bench
