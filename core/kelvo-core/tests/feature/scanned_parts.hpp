#pragma once
// Scans made from exact parts, for the tests and benchmarks of scan to solid: a part meshed as
// body.to_mesh meshes it and evened out to one edge length, its corners then moved by a seeded
// scanner's noise, and how far that noise took them off the part.
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kelvo/geometry.hpp"
#include "kernel/export_meshing.hpp"
#include "mesh/remesh.hpp"
#include "scanned_block.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature::test {

// The part's mesh evened out to `edge`, or no triangles when meshing it failed.
inline mesh::Triangles evened(const TopoDS_Shape& shape, double edge) {
  kernel::KernelError error;
  const mesh::Triangles meshed = kernel::to_mesh(kernel::test::body(shape), 0.01, 10, error).mesh;
  if (error.reports_failure()) return {};
  mesh::RemeshOptions options;
  options.edge_length = edge;
  // A 45-degree chamfer meets its neighbours at 45 degrees: a crease angle of 45 would leave that
  // to rounding.
  options.crease_angle = 30;
  // Evened out with no bound on the surface: these stand for a scanner's even triangles, and the
  // noise added after is what takes them off the part.
  options.surface_share = std::numeric_limits<double>::infinity();
  mesh::RemeshStats stats;
  if (!mesh::remesh(meshed, options, stats)) return {};
  return stats.mesh;
}

// Every coordinate moved by up to `noise` either way, from one seeded stream.
inline mesh::Triangles shaken(const mesh::Triangles& clean, double noise) {
  mesh::Triangles out = clean;
  kelvo::test::shake(out.positions, noise, 42);
  return out;
}

// The farthest any corner moved off the surface: square to each of the part's triangles it is a
// corner of, the triangles of an evened-out mesh lying on the part's faces.
inline double largest_distance(const mesh::Triangles& clean, const mesh::Triangles& moved) {
  const auto point = [](const mesh::Triangles& m, std::uint32_t v) {
    return Vec3{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
  };
  double largest = 0.0;
  for (std::size_t t = 0; t < clean.triangles.size(); t += 3) {
    const std::uint32_t a = clean.triangles[t], b = clean.triangles[t + 1], c = clean.triangles[t + 2];
    const Vec3 n = cross3(sub3(point(clean, b), point(clean, a)), sub3(point(clean, c), point(clean, a)));
    const double length = std::sqrt(dot3(n, n));
    if (!(length > 0.0)) continue;
    for (std::uint32_t v : {a, b, c}) {
      largest = std::max(largest, std::abs(dot3(sub3(point(moved, v), point(clean, v)), n)) / length);
    }
  }
  return largest;
}

}  // namespace kelvo::feature::test
