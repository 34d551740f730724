// A remesh keeps the surface it was given: on boxes, turned parts with the long thin triangles a
// tessellation gives their sides, and a noisy scan, with creases kept or not, at the body's own
// edge length and at a short one, no point of the result lies farther from the input's surface
// than the bound the edge length sets, and the volume moves by no more than the area times that
// bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "mesh/remesh.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace {

using mesh::Triangles;

// A cylinder about z from 0 to `height` as a tessellation lays it out: each of the `segments`
// strips of its side two triangles the height long, each end a fan of slivers from one rim corner.
Triangles turned(double radius, double height, std::uint32_t segments) {
  Triangles part;
  for (const double z : {0.0, height}) {
    for (std::uint32_t k = 0; k < segments; ++k) {
      const double angle = 2 * std::numbers::pi * k / segments;
      part.positions.insert(part.positions.end(), {radius * std::cos(angle), radius * std::sin(angle), z});
    }
  }
  const auto bottom = [&](std::uint32_t k) { return k % segments; };
  const auto top = [&](std::uint32_t k) { return segments + k % segments; };
  for (std::uint32_t k = 0; k < segments; ++k) {
    part.triangles.insert(part.triangles.end(), {bottom(k), bottom(k + 1), top(k + 1), bottom(k), top(k + 1), top(k)});
  }
  for (std::uint32_t k = 1; k + 1 < segments; ++k) {
    part.triangles.insert(part.triangles.end(), {bottom(0), bottom(k + 1), bottom(k)});
    part.triangles.insert(part.triangles.end(), {top(0), top(k), top(k + 1)});
  }
  return part;
}

// A scan: a fine sphere whose every corner stands off it by up to a twentieth of a millimetre.
Triangles noisy_scan() {
  Triangles scan = test::sphere_surface(10, 64, 32);
  std::mt19937 noise(230);
  std::uniform_real_distribution<double> off(-0.05, 0.05);
  for (std::size_t i = 0; i < scan.positions.size(); i += 3) {
    const double grow = 1 + off(noise) / 10;
    for (std::size_t k = 0; k < 3; ++k) scan.positions[i + k] *= grow;
  }
  return scan;
}

std::vector<Vec3> corners_of(const Triangles& m) {
  std::vector<Vec3> points;
  for (std::size_t i = 0; i + 2 < m.positions.size(); i += 3) points.push_back({m.positions[i], m.positions[i + 1], m.positions[i + 2]});
  return points;
}

std::vector<mesh::SurfaceGrid::Corners> triangles_of(const Triangles& m) {
  std::vector<mesh::SurfaceGrid::Corners> triangles;
  for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3) triangles.push_back({m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
  return triangles;
}

// The farthest any point of `from` lies from `to`'s surface, looked at over a grid of 28 points on
// each triangle of `from`, its corners and edges included.
double farthest_from(const Triangles& from, const Triangles& to) {
  const std::vector<Vec3> points = corners_of(to);
  mesh::SurfaceGrid grid;
  grid.build(points, triangles_of(to), 1.0);
  const std::vector<Vec3> corners = corners_of(from);
  double farthest = 0;
  constexpr int kSteps = 6;
  for (const mesh::SurfaceGrid::Corners& t : triangles_of(from)) {
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; i + j <= kSteps; ++j) {
        const double a = static_cast<double>(i) / kSteps, b = static_cast<double>(j) / kSteps, c = 1 - a - b;
        const Vec3& p = corners[t[0]];
        const Vec3& q = corners[t[1]];
        const Vec3& r = corners[t[2]];
        const Vec3 at{a * p.x + b * q.x + c * r.x, a * p.y + b * q.y + c * r.y, a * p.z + b * q.z + c * r.z};
        const Vec3 near = grid.closest_point(at);
        farthest = std::max(farthest, std::hypot(at.x - near.x, at.y - near.y, at.z - near.z));
      }
    }
  }
  return farthest;
}

TEST(RemeshBound, TheSurfaceStaysWithinTheBoundItsEdgeLengthSets) {
  const struct {
    const char* name;
    Triangles input;
  } shapes[] = {
      {"a 10 mm cube", test::cube_surface(10)},
      {"a 40 x 20 x 5 plate", test::block({0, 0, 0}, {40, 20, 5})},
      {"a puck r 5 h 4", turned(5, 4, 48)},
      {"a cylinder r 5 h 20", turned(5, 20, 32)},
      {"a noisy scan", noisy_scan()},
  };
  for (const auto& shape : shapes) {
    const double volume = test::enclosed_volume(shape.input), area = test::surface_area(shape.input);
    for (const double crease : {45.0, 180.0}) {
      for (const double edge : {0.0, 1.0}) {
        SCOPED_TRACE(::testing::Message() << shape.name << ", creaseAngle " << crease << ", edge length "
                                          << (edge > 0 ? std::to_string(edge) : "the body's own"));
        mesh::RemeshStats stats;
        ASSERT_TRUE(mesh::remesh(shape.input, {.edge_length = edge, .crease_angle = crease}, stats));
        EXPECT_TRUE(test::count_surface(stats.mesh.positions, stats.mesh.triangles).closed_oriented);
        const double bound = mesh::remesh_surface_share * stats.edge_length;
        EXPECT_LE(farthest_from(stats.mesh, shape.input), bound) << "a point of the result off the input";
        EXPECT_LE(std::abs(test::enclosed_volume(stats.mesh) - volume), area * bound) << "of " << volume;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo
