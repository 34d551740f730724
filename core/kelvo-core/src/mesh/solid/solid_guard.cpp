// The self-intersection check, in inexact arithmetic: kept apart from the exact side so that each
// of the two heavy sources compiles alone.
#include <array>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include "mesh/solid.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {

bool triangles_self_intersect(const Triangles& triangles) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  namespace PMP = CGAL::Polygon_mesh_processing;
  const Triangles welded = weld_triangles(triangles).triangles;
  std::vector<Kernel::Point_3> points;
  points.reserve(welded.positions.size() / 3);
  for (std::size_t at = 0; at + 2 < welded.positions.size(); at += 3) {
    points.emplace_back(welded.positions[at], welded.positions[at + 1], welded.positions[at + 2]);
  }
  std::vector<std::array<std::size_t, 3>> polygons;
  polygons.reserve(welded.triangles.size() / 3);
  for (std::size_t at = 0; at < welded.triangles.size(); at += 3) {
    polygons.push_back({welded.triangles[at], welded.triangles[at + 1], welded.triangles[at + 2]});
  }
  bool pinched = true;
  if (check_welded(welded, &pinched) != SolidStatus::ok || pinched) PMP::orient_polygon_soup(points, polygons);
  CGAL::Surface_mesh<Kernel::Point_3> mesh;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
  return PMP::does_self_intersect(mesh);
}

}  // namespace kelvo::mesh
