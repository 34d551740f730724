/*
 * Builds closed triangle meshes for spheres, cylinders, cones and prisms. The sphere and the
 * cylinder only lay out a profile of radius and height, which revolve_triangles turns about the z
 * axis; extrude_triangles builds two caps and the walls between them. Both builders wind their
 * triangles consistently and finish with face_outward, so the direction in which the profile or
 * polygon runs does not matter. Too few points or sides give an empty mesh.
 */
#include "mesh/mesh_primitives.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace kelvo::mesh {
namespace mesh_primitives_detail {

std::uint32_t add_point(Triangles& mesh, double x, double y, double z) {
  // Adding 0.0 turns a negative zero into a positive one, so equal coordinates also have equal
  // bytes.
  mesh.positions.insert(mesh.positions.end(), {x + 0.0, y + 0.0, z + 0.0});
  return static_cast<std::uint32_t>(mesh.positions.size() / 3 - 1);
}

void add_triangle(Triangles& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
}

double signed_volume(const Triangles& mesh) {
  double volume = 0.0;
  const std::vector<double>& p = mesh.positions;
  for (std::size_t t = 0; t + 3 <= mesh.triangles.size(); t += 3) {
    const Vec3 a{p[3 * mesh.triangles[t]], p[3 * mesh.triangles[t] + 1], p[3 * mesh.triangles[t] + 2]};
    const Vec3 b{p[3 * mesh.triangles[t + 1]], p[3 * mesh.triangles[t + 1] + 1], p[3 * mesh.triangles[t + 1] + 2]};
    const Vec3 c{p[3 * mesh.triangles[t + 2]], p[3 * mesh.triangles[t + 2] + 1], p[3 * mesh.triangles[t + 2] + 2]};
    volume += dot3(a, cross3(b, c));
  }
  return volume / 6.0;
}

}  // namespace mesh_primitives_detail

// Flips all triangles or none, so they must already agree with one another. A mesh of zero volume
// is left as it is.
void face_outward(Triangles& triangles) {
  if (mesh_primitives_detail::signed_volume(triangles) >= 0.0) return;
  for (std::size_t t = 0; t + 3 <= triangles.triangles.size(); t += 3) {
    std::swap(triangles.triangles[t + 1], triangles.triangles[t + 2]);
  }
}

Triangles revolve_triangles(const std::vector<Vec2>& profile, std::uint32_t sides) {
  using namespace mesh_primitives_detail;
  Triangles mesh;
  const std::size_t n = profile.size();
  if (n < 2 || sides < 3) return mesh;
  // Each profile point: one vertex on the axis, or a ring of `sides`.
  std::vector<std::uint32_t> first(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& p = profile[i];
    // The test is exact: a radius that is merely tiny makes a whole ring rather than one shared
    // vertex.
    if (p.x == 0.0) {
      first[i] = add_point(mesh, 0.0, 0.0, p.y);
      continue;
    }
    for (std::uint32_t k = 0; k < sides; ++k) {
      const double angle = 2.0 * std::numbers::pi * k / sides;
      const std::uint32_t at = add_point(mesh, p.x * std::cos(angle), p.x * std::sin(angle), p.y);
      if (k == 0) first[i] = at;
    }
  }
  const auto corner = [&](std::size_t i, std::uint32_t k) {
    // The modulo closes the ring: with 4 sides, corner 4 is corner 0 again.
    return profile[i].x == 0.0 ? first[i] : first[i] + k % sides;
  };
  for (std::size_t i = 0; i < n; ++i) {
    // The last point joins back to the first, so the profile is a closed loop.
    const std::size_t j = (i + 1) % n;
    if (profile[i].x == 0.0 && profile[j].x == 0.0) continue;  // along the axis: no surface
    for (std::uint32_t k = 0; k < sides; ++k) {
      const std::uint32_t a = corner(i, k), b = corner(i, k + 1), c = corner(j, k + 1), d = corner(j, k);
      // The quad is split along b to d. At a point on the axis two of its corners are the same
      // vertex, so the triangle that would have no area is left out.
      if (profile[i].x != 0.0) add_triangle(mesh, a, d, b);
      if (profile[j].x != 0.0) add_triangle(mesh, b, d, c);
    }
  }
  face_outward(mesh);
  return mesh;
}

Triangles sphere_triangles(double radius, std::uint32_t sides) {
  // At least two bands, so that one ring lies between the poles: 8 sides give 4 bands, 3 sides
  // give 2.
  const std::uint32_t bands = std::max<std::uint32_t>(2, sides / 2);
  std::vector<Vec2> profile;
  profile.reserve(bands + 1);
  // From the south pole to the north pole: the profile closes along the axis.
  for (std::uint32_t i = 0; i <= bands; ++i) {
    const double polar = std::numbers::pi * i / bands;
    // The poles are set to exactly 0.0, because the computed sine of pi is not quite zero and
    // would miss the axis test.
    const double r = i == 0 || i == bands ? 0.0 : radius * std::sin(polar);
    profile.push_back({r, -radius * std::cos(polar)});
  }
  return revolve_triangles(profile, sides);
}

Triangles cylinder_triangles(double height, double bottom, double top, std::uint32_t sides) {
  std::vector<Vec2> profile{{0.0, 0.0}};
  // A zero radius adds no point, which leaves an apex on the axis: bottom 0 and top 5 give a cone
  // standing on its tip.
  if (bottom > 0.0) profile.push_back({bottom, 0.0});
  if (top > 0.0) profile.push_back({top, height});
  profile.push_back({0.0, height});
  return revolve_triangles(profile, sides);
}

Triangles extrude_triangles(const std::vector<Vec2>& polygon, double height) {
  using namespace mesh_primitives_detail;
  Triangles mesh;
  const std::uint32_t n = static_cast<std::uint32_t>(polygon.size());
  if (n < 3) return mesh;
  for (const Vec2& p : polygon) add_point(mesh, p.x, p.y, 0.0);
  for (const Vec2& p : polygon) add_point(mesh, p.x, p.y, height);
  // Vertices 0 to n - 1 are the bottom and n to 2n - 1 the top. Each cap is a fan from its first
  // corner, so the whole polygon must be visible from there. The bottom is wound opposite to the
  // top.
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    add_triangle(mesh, 0, i + 1, i);
    add_triangle(mesh, n, n + i, n + i + 1);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = (i + 1) % n;
    add_triangle(mesh, i, j, n + j);
    add_triangle(mesh, i, n + j, n + i);
  }
  face_outward(mesh);
  return mesh;
}

}  // namespace kelvo::mesh
