#pragma once
// Closed, outward-wound triangle meshes for the scan fitter, welded by construction: every vertex
// is stored once and shared through indices, so a mesh only opens where a test opens it.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::mesh::fixtures {

struct IndexedMesh {
  std::vector<double> positions;
  std::vector<std::uint32_t> indices;

  std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(positions.size() / 3); }
  Vec3 vertex(std::uint32_t v) const { return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; }
  void move_vertex(std::uint32_t v, const Vec3& to) {
    positions[3 * v] = to.x;
    positions[3 * v + 1] = to.y;
    positions[3 * v + 2] = to.z;
  }
  std::uint32_t triangle_count() const { return static_cast<std::uint32_t>(indices.size() / 3); }
};

// A deterministic stream of numbers in [-1, 1], the same on every platform.
class SplitMix {
public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

private:
  std::uint64_t state_;
};

// The surface of a set of filled lattice cells, each unit square of it two triangles; positions are
// the lattice point times `scale`. The cells must meet face to face, never only along an edge.
inline IndexedMesh cells_surface(const std::set<std::tuple<int, int, int>>& cells, double scale) {
  IndexedMesh mesh;
  std::map<std::tuple<int, int, int>, std::uint32_t> at;
  const auto vertex = [&](int x, int y, int z) {
    const auto [it, added] = at.try_emplace({x, y, z}, mesh.vertex_count());
    if (added) mesh.positions.insert(mesh.positions.end(), {scale * x, scale * y, scale * z});
    return it->second;
  };
  const auto quad = [&](std::array<std::tuple<int, int, int>, 4> c) {
    std::array<std::uint32_t, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) v[i] = std::apply(vertex, c[i]);
    mesh.indices.insert(mesh.indices.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
  };
  for (const auto& [x, y, z] : cells) {
    const auto filled = [&](int dx, int dy, int dz) { return cells.contains({x + dx, y + dy, z + dz}); };
    // Each square wound counter-clockwise seen from outside the cell.
    if (!filled(-1, 0, 0)) quad({{{x, y, z}, {x, y, z + 1}, {x, y + 1, z + 1}, {x, y + 1, z}}});
    if (!filled(1, 0, 0)) quad({{{x + 1, y, z}, {x + 1, y + 1, z}, {x + 1, y + 1, z + 1}, {x + 1, y, z + 1}}});
    if (!filled(0, -1, 0)) quad({{{x, y, z}, {x + 1, y, z}, {x + 1, y, z + 1}, {x, y, z + 1}}});
    if (!filled(0, 1, 0)) quad({{{x, y + 1, z}, {x, y + 1, z + 1}, {x + 1, y + 1, z + 1}, {x + 1, y + 1, z}}});
    if (!filled(0, 0, -1)) quad({{{x, y, z}, {x, y + 1, z}, {x + 1, y + 1, z}, {x + 1, y, z}}});
    if (!filled(0, 0, 1)) quad({{{x, y, z + 1}, {x + 1, y, z + 1}, {x + 1, y + 1, z + 1}, {x, y + 1, z + 1}}});
  }
  return mesh;
}

// An n x m x k block of cells: a box with a grid of n, m, k squares along its sides.
inline IndexedMesh grid_box(int n, int m, int k, double scale) {
  std::set<std::tuple<int, int, int>> cells;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < m; ++y)
      for (int z = 0; z < k; ++z) cells.insert({x, y, z});
  return cells_surface(cells, scale);
}

// A convex polygon in the XZ plane (counter-clockwise seen from -Y) swept `depth` along +Y. Each
// side is a grid of `steps` x `steps` quads; each cap a fan from its centre over every point of
// its rim.
inline IndexedMesh prism(const std::vector<std::pair<double, double>>& profile, double depth, int steps = 1) {
  IndexedMesh mesh;
  // The rim: the profile's edges cut into `steps` lengths, at each of the steps + 1 depths.
  std::vector<std::pair<double, double>> rim;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const auto [x0, z0] = profile[i];
    const auto [x1, z1] = profile[(i + 1) % profile.size()];
    for (int k = 0; k < steps; ++k) rim.emplace_back(x0 + (x1 - x0) * k / steps, z0 + (z1 - z0) * k / steps);
  }
  const auto n = static_cast<std::uint32_t>(rim.size());
  for (int j = 0; j <= steps; ++j) {
    for (const auto& [x, z] : rim) mesh.positions.insert(mesh.positions.end(), {x, depth * j / steps, z});
  }
  double cx = 0, cz = 0;
  for (const auto& [x, z] : profile) {
    cx += x / static_cast<double>(profile.size());
    cz += z / static_cast<double>(profile.size());
  }
  const std::uint32_t front = mesh.vertex_count();
  mesh.positions.insert(mesh.positions.end(), {cx, 0.0, cz, cx, depth, cz});
  const std::uint32_t back_rim = n * static_cast<std::uint32_t>(steps);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t k = (i + 1) % n;
    mesh.indices.insert(mesh.indices.end(), {front, i, k});
    mesh.indices.insert(mesh.indices.end(), {front + 1, back_rim + k, back_rim + i});
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(steps); ++j) {
      const std::uint32_t a = j * n + i, b = j * n + k, c = (j + 1) * n + k, d = (j + 1) * n + i;
      mesh.indices.insert(mesh.indices.end(), {a, d, c, a, c, b});
    }
  }
  return mesh;
}

// A box 20 x 10 x 10 whose top rises to a ridge along its middle, the two halves turned `bend`
// degrees from each other.
inline IndexedMesh ridged_box(double bend_degrees, int steps = 1) {
  const double rise = 10.0 * std::tan(bend_degrees / 2.0 * std::acos(-1.0) / 180.0);
  return prism({{0, 0}, {20, 0}, {20, 10}, {10, 10 + rise}, {0, 10}}, 10, steps);
}

// A faceted cylinder of radius r and height h about Z: each strip one quad, the caps fanned from
// their centres.
inline IndexedMesh faceted_cylinder(double r, double h, std::uint32_t segments) {
  IndexedMesh mesh;
  for (double z : {0.0, h}) {
    for (std::uint32_t i = 0; i < segments; ++i) {
      const double a = 2.0 * std::acos(-1.0) * i / segments;
      mesh.positions.insert(mesh.positions.end(), {r * std::cos(a), r * std::sin(a), z});
    }
  }
  mesh.positions.insert(mesh.positions.end(), {0, 0, 0, 0, 0, h});
  const std::uint32_t bottom = 2 * segments;
  const std::uint32_t top = bottom + 1;
  for (std::uint32_t i = 0; i < segments; ++i) {
    const std::uint32_t j = (i + 1) % segments;
    mesh.indices.insert(mesh.indices.end(), {i, j, segments + j, i, segments + j, segments + i});
    mesh.indices.insert(mesh.indices.end(), {bottom, j, i});
    mesh.indices.insert(mesh.indices.end(), {top, segments + i, segments + j});
  }
  return mesh;
}

// A profile of (radius, height) points turned about Z in `segments` steps: a point of radius 0 is
// one vertex on the axis, every other point a ring. The profile runs from the axis at the bottom
// out and up and back to the axis at the top, so the faces wind outwards. Each band between two
// rings is one strip of quads, planar whatever the profile.
inline IndexedMesh lathe(const std::vector<std::pair<double, double>>& profile, std::uint32_t segments) {
  IndexedMesh mesh;
  std::vector<std::uint32_t> first;  // per profile point: its first vertex
  for (const auto& [r, z] : profile) {
    first.push_back(mesh.vertex_count());
    if (r == 0.0) {
      mesh.positions.insert(mesh.positions.end(), {0.0, 0.0, z});
      continue;
    }
    for (std::uint32_t i = 0; i < segments; ++i) {
      const double a = 2.0 * std::acos(-1.0) * i / segments;
      mesh.positions.insert(mesh.positions.end(), {r * std::cos(a), r * std::sin(a), z});
    }
  }
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    const bool pole_a = profile[k].first == 0.0;
    const bool pole_b = profile[k + 1].first == 0.0;
    for (std::uint32_t i = 0; i < segments; ++i) {
      const std::uint32_t j = (i + 1) % segments;
      const std::uint32_t ai = first[k] + (pole_a ? 0 : i), aj = first[k] + (pole_a ? 0 : j);
      const std::uint32_t bi = first[k + 1] + (pole_b ? 0 : i), bj = first[k + 1] + (pole_b ? 0 : j);
      if (!pole_a) mesh.indices.insert(mesh.indices.end(), {ai, aj, bj});
      if (!pole_b) mesh.indices.insert(mesh.indices.end(), {ai, bj, bi});
    }
  }
  return mesh;
}

// An arc appended to a profile: `steps` points about (cr, cz) from angle `from` to `to` degrees,
// the start itself left out.
inline void add_arc(std::vector<std::pair<double, double>>& profile, double cr, double cz, double radius, double from,
                    double to, int steps) {
  const double degree = std::acos(-1.0) / 180.0;
  for (int k = 1; k <= steps; ++k) {
    const double a = (from + (to - from) * k / steps) * degree;
    const double r = cr + radius * std::cos(a);
    profile.emplace_back(std::abs(r) < 1e-12 ? 0.0 : r, cz + radius * std::sin(a));
  }
}

// A 20 x 20 x 10 box of 16 x 16 x 8 cells whose top carries a smooth bump of height `height` and
// radius 6 about its middle, rising from the top without a crease.
inline IndexedMesh bumped_box(double height) {
  IndexedMesh mesh = grid_box(16, 16, 8, 1.25);
  for (std::uint32_t v = 0; v < mesh.vertex_count(); ++v) {
    const Vec3 p = mesh.vertex(v);
    if (p.z != 10.0) continue;
    const double s = std::hypot(p.x - 10.0, p.y - 10.0) / 6.0;
    if (s < 1.0) mesh.move_vertex(v, {p.x, p.y, p.z + height * (1 - s * s) * (1 - s * s)});
  }
  return mesh;
}

// Every vertex moved along a direction of its own by up to `amplitude`, seeded.
inline void add_noise(IndexedMesh& mesh, double amplitude, std::uint64_t seed) {
  SplitMix random(seed);
  for (double& coordinate : mesh.positions) coordinate += amplitude * random.next();
}

}  // namespace kelvo::mesh::fixtures

namespace kelvo::mesh::fixtures {

// A square plate of (4 * holes) x (4 * holes) x 8 cells of side `cell` with holes x holes square
// through-holes two cells wide, one in the middle of every 4 x 4 block: a flat scan with many faces
// and many loops. 32 holes give 4,102 faces and 188,416 triangles.
inline IndexedMesh perforated_plate(int holes, double cell) {
  std::set<std::tuple<int, int, int>> cells;
  for (int x = 0; x < 4 * holes; ++x) {
    for (int y = 0; y < 4 * holes; ++y) {
      if (x % 4 >= 1 && x % 4 <= 2 && y % 4 >= 1 && y % 4 <= 2) continue;
      for (int z = 0; z < 8; ++z) cells.insert({x, y, z});
    }
  }
  return cells_surface(cells, cell);
}

}  // namespace kelvo::mesh::fixtures
