#pragma once
// Closed and broken triangle meshes for the symmetry analyses: boxes, prisms and balls built from
// finely divided patches, so that a piece can be cut out of them and the rest still samples evenly.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::analysis::test {

inline constexpr double kPi = 3.14159265358979323846;

inline std::uint32_t add_vertex(mesh::Triangles& mesh, const Vec3& p) {
  mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
  return static_cast<std::uint32_t>(mesh.positions.size() / 3 - 1);
}

// The bilinear patch p0 p1 p2 p3 divided n x n, two triangles a cell.
inline void add_patch(mesh::Triangles& mesh, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, int n) {
  const auto at = [&](int i, int j) {
    const double s = static_cast<double>(i) / n, t = static_cast<double>(j) / n;
    Vec3 p;
    for (std::size_t k = 0; k < 3; ++k) {
      p[k] = (1 - s) * (1 - t) * p0[k] + s * (1 - t) * p1[k] + s * t * p2[k] + (1 - s) * t * p3[k];
    }
    return p;
  };
  const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) add_vertex(mesh, at(i, j));
  }
  const auto id = [&](int i, int j) { return first + static_cast<std::uint32_t>(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      mesh.triangles.insert(mesh.triangles.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      mesh.triangles.insert(mesh.triangles.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  }
}

inline mesh::Triangles box_mesh(const Vec3& low, const Vec3& size, int n = 1) {
  mesh::Triangles mesh;
  const auto corner = [&](int i) {
    return Vec3{low.x + ((i & 1) ? size.x : 0), low.y + ((i & 2) ? size.y : 0), low.z + ((i & 4) ? size.z : 0)};
  };
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) add_patch(mesh, corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3]), n);
  return mesh;
}

// A right prism on a regular polygon about the z axis, its first corner on +x.
inline mesh::Triangles prism_mesh(int sides, double radius, double height, int n) {
  mesh::Triangles mesh;
  const auto rim = [&](int i, double z) {
    const double a = 2.0 * kPi * i / sides;
    return Vec3{radius * std::cos(a), radius * std::sin(a), z};
  };
  for (int i = 0; i < sides; ++i) {
    add_patch(mesh, rim(i, 0), rim(i + 1, 0), rim(i + 1, height), rim(i, height), n);
    add_patch(mesh, {0, 0, height}, rim(i, height), rim(i + 1, height), {0, 0, height}, n);
    add_patch(mesh, {0, 0, 0}, rim(i + 1, 0), rim(i, 0), {0, 0, 0}, n);
  }
  return mesh;
}

inline mesh::Triangles ball_mesh(double radius, int slices, int stacks) {
  mesh::Triangles mesh;
  const auto at = [&](int i, int j) {
    const double theta = kPi * j / stacks, phi = 2.0 * kPi * i / slices;
    return Vec3{radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                radius * std::cos(theta)};
  };
  for (int i = 0; i < slices; ++i) {
    for (int j = 0; j < stacks; ++j) add_patch(mesh, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), 1);
  }
  return mesh;
}

// Without the triangles whose centroid `cut` takes: a piece broken off.
inline mesh::Triangles without(const mesh::Triangles& mesh, const std::function<bool(const Vec3&)>& cut) {
  mesh::Triangles kept{mesh.positions, {}};
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    Vec3 centroid;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t v = 3 * static_cast<std::size_t>(mesh.triangles[t + c]);
      centroid = add3(centroid, scale3({mesh.positions[v], mesh.positions[v + 1], mesh.positions[v + 2]}, 1.0 / 3.0));
    }
    if (!cut(centroid)) kept.triangles.insert(kept.triangles.end(), mesh.triangles.begin() + t, mesh.triangles.begin() + t + 3);
  }
  return kept;
}

inline mesh::Triangles flipped(mesh::Triangles mesh) {
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
  return mesh;
}

}  // namespace kelvo::analysis::test
