#include "mesh/clean_triangles.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace kelvo::mesh {

namespace clean_triangles_detail {

using Corner = std::array<std::uint32_t, 3>;

// Passes over the triangles: each mends what does not touch what an earlier step of the pass
// changed, so a few passes settle any mesh a mesher or a boolean leaves.
constexpr int kPasses = 16;
// Of two corners this close (relative to the triangle's longest edge), one goes.
constexpr double kShortEdge = 1e-6;

struct PointKey {
  std::uint64_t x, y, z;
  bool operator==(const PointKey&) const = default;
};

struct PointHash {
  std::size_t operator()(const PointKey& key) const {
    std::uint64_t h = key.x * 0x9E3779B97F4A7C15ull;
    h ^= key.y + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= key.z + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

Vec3 corner_point(const std::vector<double>& positions, std::uint32_t v) {
  return {positions[3 * std::size_t(v)], positions[3 * std::size_t(v) + 1], positions[3 * std::size_t(v) + 2]};
}

// What makes a triangle degenerate, if anything: the corner `k` starting its longest edge, and
// whether its shortest edge is short enough to collapse rather than flip.
struct Flatness {
  bool flat = false;
  int longest = 0;
  int shortest = 0;
  bool needle = false;
};

Flatness flatness(const std::vector<double>& positions, const Corner& t) {
  const Vec3 p[3] = {corner_point(positions, t[0]), corner_point(positions, t[1]), corner_point(positions, t[2])};
  double edge[3];
  for (int k = 0; k < 3; ++k) {
    const Vec3 side = sub3(p[(k + 1) % 3], p[k]);
    edge[k] = dot3(side, side);
  }
  Flatness f;
  for (int k = 1; k < 3; ++k) {
    if (edge[k] > edge[f.longest]) f.longest = k;
    if (edge[k] < edge[f.shortest]) f.shortest = k;
  }
  const Vec3 n = cross3(sub3(p[1], p[0]), sub3(p[2], p[0]));
  const double twice_area = std::sqrt(dot3(n, n));
  f.flat = t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || !(twice_area > kFlatTriangle * edge[f.longest]);
  f.needle = edge[f.shortest] <= kShortEdge * kShortEdge * edge[f.longest];
  return f;
}

std::uint64_t half_edge_key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; }

// Welds the positions bit for bit (-0 and 0 alike) and renumbers the indices onto the first vertex
// at each point.
std::uint64_t weld_points(Triangles& mesh) {
  const std::size_t count = mesh.positions.size() / 3;
  std::unordered_map<PointKey, std::uint32_t, PointHash> first;
  first.reserve(count);
  std::vector<std::uint32_t> onto(count);
  std::uint64_t welded = 0;
  for (std::size_t v = 0; v < count; ++v) {
    const double* xyz = &mesh.positions[3 * v];
    const PointKey key{std::bit_cast<std::uint64_t>(xyz[0] + 0.0), std::bit_cast<std::uint64_t>(xyz[1] + 0.0),
                       std::bit_cast<std::uint64_t>(xyz[2] + 0.0)};
    const auto [at, fresh] = first.try_emplace(key, static_cast<std::uint32_t>(v));
    onto[v] = at->second;
    if (!fresh) ++welded;
  }
  if (welded > 0) {
    for (std::uint32_t& index : mesh.triangles) index = onto[index];
  }
  return welded;
}

// Drops the triangles that repeat a vertex, and the pairs over one set of corners facing opposite
// ways; a pair leaves the other triangles as they stood.
void drop_repeats(std::vector<Corner>& triangles, CleanStats& stats) {
  std::vector<Corner> kept;
  kept.reserve(triangles.size());
  for (const Corner& t : triangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      ++stats.collapsed;
      continue;
    }
    kept.push_back(t);
  }
  // Each triangle by its corners in order from the least; an opposite twin has the other two swapped.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_least;
  std::vector<bool> gone(kept.size(), false);
  for (std::uint32_t i = 0; i < kept.size(); ++i) {
    Corner c = kept[i];
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    std::vector<std::uint32_t>& same = by_least[half_edge_key(c[0], std::min(c[1], c[2]))];
    for (const std::uint32_t j : same) {
      if (gone[j]) continue;
      Corner d = kept[j];
      std::rotate(d.begin(), std::min_element(d.begin(), d.end()), d.end());
      if (d[1] == c[2] && d[2] == c[1]) {
        gone[i] = gone[j] = true;
        stats.cancelled += 2;
        break;
      }
    }
    if (!gone[i]) same.push_back(i);
  }
  triangles.clear();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!gone[i]) triangles.push_back(kept[i]);
  }
}

// One pass over the flat triangles; whether it changed anything.
bool mend_pass(std::vector<double>& positions, std::vector<Corner>& triangles, CleanStats& stats) {
  std::vector<std::uint32_t> flat;
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    if (flatness(positions, triangles[i]).flat) flat.push_back(i);
  }
  if (flat.empty()) return false;
  std::unordered_map<std::uint64_t, std::uint32_t> across;  // half-edge a->b: its triangle
  across.reserve(3 * triangles.size());
  std::size_t vertex_count = positions.size() / 3;
  std::vector<std::uint32_t> ring_start(vertex_count + 1, 0), ring;
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      across[half_edge_key(triangles[i][k], triangles[i][(k + 1) % 3])] = i;
      ++ring_start[triangles[i][k] + 1];
    }
  }
  for (std::size_t v = 0; v < vertex_count; ++v) ring_start[v + 1] += ring_start[v];
  ring.resize(ring_start.back());
  {
    std::vector<std::uint32_t> fill(ring_start.begin(), ring_start.end() - 1);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
      for (int k = 0; k < 3; ++k) ring[fill[triangles[i][k]]++] = i;
    }
  }
  std::vector<bool> touched(vertex_count, false), dead(triangles.size(), false);
  const auto free_of = [&](const Corner& t) { return !touched[t[0]] && !touched[t[1]] && !touched[t[2]]; };
  const auto neighbours = [&](std::uint32_t v) {
    std::vector<std::uint32_t> around;
    for (std::uint32_t r = ring_start[v]; r < ring_start[v + 1]; ++r) {
      for (const std::uint32_t w : triangles[ring[r]]) {
        if (w != v) around.push_back(w);
      }
    }
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    return around;
  };
  bool changed = false;
  for (const std::uint32_t i : flat) {
    const Corner t = triangles[i];
    if (dead[i] || !free_of(t)) continue;
    const Flatness f = flatness(positions, t);
    if (f.needle) {
      // The short edge's ends become one: the triangles on the edge go, the rest follow the kept end.
      const std::uint32_t keep = t[f.shortest], drop = t[(f.shortest + 1) % 3];
      const std::vector<std::uint32_t> a = neighbours(keep), b = neighbours(drop);
      std::vector<std::uint32_t> common;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
      std::vector<std::uint32_t> opposite;
      bool free = true;
      for (std::uint32_t r = ring_start[drop]; r < ring_start[drop + 1]; ++r) {
        const Corner& s = triangles[ring[r]];
        free = free && !dead[ring[r]] && free_of(s);
        if (std::find(s.begin(), s.end(), keep) != s.end()) {
          for (const std::uint32_t w : s) {
            if (w != keep && w != drop) opposite.push_back(w);
          }
        }
      }
      std::sort(opposite.begin(), opposite.end());
      // Only where the ends share no neighbour but the corners facing the edge, so that the surface
      // keeps its shape of surface.
      if (!free || common != opposite) continue;
      for (std::uint32_t r = ring_start[drop]; r < ring_start[drop + 1]; ++r) {
        Corner& s = triangles[ring[r]];
        if (std::find(s.begin(), s.end(), keep) != s.end()) {
          dead[ring[r]] = true;
          ++stats.collapsed;
        } else {
          for (std::uint32_t& w : s) w = w == drop ? keep : w;
        }
      }
      for (const std::uint32_t v : a) touched[v] = true;
      for (const std::uint32_t v : b) touched[v] = true;
      touched[keep] = touched[drop] = true;
      changed = true;
      continue;
    }
    // A corner on the long edge: the triangle and its neighbour across that edge become the
    // neighbour split at that corner.
    const std::uint32_t a0 = t[f.longest], b0 = t[(f.longest + 1) % 3], c = t[(f.longest + 2) % 3];
    const auto other = across.find(half_edge_key(b0, a0));
    if (other == across.end() || dead[other->second]) continue;
    const std::uint32_t j = other->second;
    const Corner u = triangles[j];
    if (!free_of(u)) continue;
    std::uint32_t d = u[0];
    for (const std::uint32_t w : u) {
      if (w != a0 && w != b0) d = w;
    }
    if (d == c || across.count(half_edge_key(c, d)) != 0 || across.count(half_edge_key(d, c)) != 0) continue;
    triangles[i] = {a0, d, c};
    triangles[j] = {d, b0, c};
    for (const std::uint32_t v : {a0, b0, c, d}) touched[v] = true;
    ++stats.flipped;
    changed = true;
  }
  if (changed) {
    std::vector<Corner> kept;
    kept.reserve(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (!dead[i]) kept.push_back(triangles[i]);
    }
    triangles = std::move(kept);
  }
  return changed;
}

}  // namespace clean_triangles_detail

using namespace clean_triangles_detail;

CleanStats clean_triangles(Triangles& mesh) {
  CleanStats stats;
  stats.welded = weld_points(mesh);
  std::vector<Corner> triangles(mesh.triangles.size() / 3);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    triangles[i] = {mesh.triangles[3 * i], mesh.triangles[3 * i + 1], mesh.triangles[3 * i + 2]};
  }
  drop_repeats(triangles, stats);
  for (int pass = 0; pass < kPasses; ++pass) {
    if (!mend_pass(mesh.positions, triangles, stats)) break;
    drop_repeats(triangles, stats);
  }
  for (const Corner& t : triangles) stats.left += flatness(mesh.positions, t).flat ? 1 : 0;
  // Vertices by first use.
  const std::size_t count = mesh.positions.size() / 3;
  std::vector<std::uint32_t> renumber(count, UINT32_MAX);
  std::vector<double> positions;
  positions.reserve(mesh.positions.size());
  mesh.triangles.clear();
  mesh.triangles.reserve(3 * triangles.size());
  for (const Corner& t : triangles) {
    for (const std::uint32_t v : t) {
      if (renumber[v] == UINT32_MAX) {
        renumber[v] = static_cast<std::uint32_t>(positions.size() / 3);
        positions.insert(positions.end(), &mesh.positions[3 * std::size_t(v)], &mesh.positions[3 * std::size_t(v)] + 3);
      }
      mesh.triangles.push_back(renumber[v]);
    }
  }
  mesh.positions = std::move(positions);
  return stats;
}

std::uint64_t count_degenerate_triangles(const Triangles& mesh) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    const Corner t{mesh.triangles[i], mesh.triangles[i + 1], mesh.triangles[i + 2]};
    if (flatness(mesh.positions, t).flat) ++count;
  }
  return count;
}

}  // namespace kelvo::mesh
