// The self-intersection checks, in inexact arithmetic: kept apart from the exact side so that each
// of the two heavy sources compiles alone.
#include <array>
#include <atomic>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include "mesh/solid.hpp"
#include "mesh/stopping.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {
namespace solid_guard_detail {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CheckedMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

std::atomic<std::uint64_t> checks_run{0};

// The welded triangles as the library's mesh; `mend` first puts the soup in order, giving every
// skin its own copy of a corner where skins touch.
CheckedMesh checked_mesh(const Triangles& welded, bool mend) {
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
  if (mend) PMP::orient_polygon_soup(points, polygons);
  CheckedMesh mesh;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
  return mesh;
}

// The kernel as the check sees it, but for the triangles it makes of each pair of faces whose boxes
// meet: each one counted on a gauge first, so that a check of a large skin, which runs in one call
// of the library, ends once its bounds say so. The library lets a throw from its traits pass
// through, as it ends the check with one itself at the first crossing.
struct Stopped {};
struct BoundedKernel : Kernel {
  struct Construct_triangle_3 {
    Kernel::Construct_triangle_3 made;
    WorkGauge* gauge;
    Kernel::Triangle_3 operator()(const Kernel::Point_3& a, const Kernel::Point_3& b, const Kernel::Point_3& c) const {
      if (gauge->step()) throw Stopped{};
      return made(a, b, c);
    }
  };
  explicit BoundedKernel(WorkGauge& gauge) : gauge(&gauge) {}
  Construct_triangle_3 construct_triangle_3_object() const {
    return {Kernel::construct_triangle_3_object(), gauge};
  }
  WorkGauge* gauge;
};

}  // namespace solid_guard_detail

bool triangles_self_intersect(const Triangles& triangles) {
  using namespace solid_guard_detail;
  checks_run.fetch_add(1, std::memory_order_relaxed);
  const Triangles welded = weld_triangles(triangles).triangles;
  bool pinched = true;
  const bool mend = check_welded(welded, &pinched) != SolidStatus::ok || pinched;
  return PMP::does_self_intersect(checked_mesh(welded, mend));
}

SelfIntersection self_intersection_of(const Triangles& triangles) {
  using namespace solid_guard_detail;
  const Triangles welded = weld_triangles(triangles).triangles;
  bool pinched = true;
  if (check_welded(welded, &pinched) != SolidStatus::ok || pinched) return SelfIntersection::unknown;
  checks_run.fetch_add(1, std::memory_order_relaxed);
  WorkGauge gauge("the check for a skin passing through itself");
  try {
    const bool crosses =
        PMP::does_self_intersect(checked_mesh(welded, false), CGAL::parameters::geom_traits(BoundedKernel(gauge)));
    return crosses ? SelfIntersection::passes_through : SelfIntersection::clean;
  } catch (const Stopped&) {
    return SelfIntersection::unknown;
  }
}

std::uint64_t self_intersection_checks() { return solid_guard_detail::checks_run.load(std::memory_order_relaxed); }

}  // namespace kelvo::mesh
