#include "surface_weld.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

#include "key_sort.hpp"

namespace kelvo::mesh::weld {
namespace {

struct PositionKey {
  std::uint64_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};

std::uint64_t bits(double value) {
  value += 0.0;  // -0.0 becomes +0.0
  std::uint64_t out;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

Vec3 point_at(const std::vector<double>& positions, std::size_t vertex) {
  return {positions[3 * vertex] + 0.0, positions[3 * vertex + 1] + 0.0, positions[3 * vertex + 2] + 0.0};
}

PositionKey key_of(const Vec3& p) { return {bits(p.x), bits(p.y), bits(p.z)}; }

// The corner of each distinct position, by open addressing over a table sized once for the most
// positions it can be given: each slot holds a corner number, whose position is its key.
class CornerTable {
 public:
  CornerTable(const std::vector<Vec3>& corners, std::size_t most)
      : corners_(corners), slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * most)), kFree), mask_(slots_.size() - 1) {}

  // The corner at `p`, or `next` (which the caller then appends) when there is none yet.
  std::pair<std::uint32_t, bool> find_or_add(const Vec3& p, std::uint32_t next) {
    const PositionKey key = key_of(p);
    std::uint64_t h = key.x * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ key.y) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29) ^ key.z) * 0x94D049BB133111EBull;
    for (std::size_t slot = static_cast<std::size_t>(h ^ (h >> 31)) & mask_;; slot = (slot + 1) & mask_) {
      const std::uint32_t corner = slots_[slot];
      if (corner == kFree) {
        slots_[slot] = next;
        return {next, true};
      }
      if (key_of(corners_[corner]) == key) return {corner, false};
    }
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  const std::vector<Vec3>& corners_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_;
};

}  // namespace

VertexWeld weld_vertices(const std::vector<double>& positions) {
  VertexWeld weld;
  const std::size_t count = positions.size() / 3;
  weld.corner_of.resize(count);
  CornerTable seen(weld.corners, count);
  for (std::size_t v = 0; v < count; ++v) {
    const Vec3 p = point_at(positions, v);
    const auto [corner, added] = seen.find_or_add(p, static_cast<std::uint32_t>(weld.corners.size()));
    if (added) weld.corners.push_back(p);
    weld.corner_of[v] = corner;
  }
  return weld;
}

bool weld_triangles(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                    WeldedTriangles& welded, WorkGauge* gauge) {
  welded = {};
  if (indices.size() % 3 != 0) return false;
  const std::size_t vertex_count = positions.size() / 3;
  // Each input vertex is looked up once; the table then maps it straight to its corner.
  std::vector<std::uint32_t> corner_of(vertex_count, UINT32_MAX);
  CornerTable seen(welded.points, std::min(vertex_count, indices.size()));
  welded.triangles.resize(indices.size() / 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (gauge && i % 3 == 0 && gauge->step(8)) return true;
    const std::uint32_t v = indices[i];
    if (v >= vertex_count) return false;
    if (corner_of[v] == UINT32_MAX) {
      const Vec3 p = point_at(positions, v);
      const auto [corner, added] = seen.find_or_add(p, static_cast<std::uint32_t>(welded.points.size()));
      if (added) welded.points.push_back(p);
      corner_of[v] = corner;
    }
    welded.triangles[i / 3][i % 3] = corner_of[v];
  }
  return true;
}

CornerClasses classify_corners(const WeldedTriangles& welded, WorkGauge* gauge) {
  CornerClasses classes;
  const std::size_t n = welded.points.size();
  classes.fixed.assign(n, 0);
  classes.boundary.assign(n, 0);
  const auto fix_all = [&](const Corners& t) {
    for (std::uint32_t v : t) classes.fixed[v] = 1;
  };

  // Repeated triangles: sorted corner triples side by side once sorted.
  struct Triple {
    Corners sorted;
    bool operator<(const Triple& o) const { return sorted < o.sorted; }
  };
  std::vector<Triple> triples;
  triples.reserve(welded.triangles.size());
  // Each use of an edge: its key, and 1 when it runs from the smaller to the larger number.
  std::vector<std::uint64_t> uses;
  uses.reserve(3 * welded.triangles.size());
  for (const Corners& t : welded.triangles) {
    if (gauge && gauge->step(8)) return classes;
    if (!distinct(t)) {
      fix_all(t);
      continue;
    }
    Corners sorted = t;
    std::sort(sorted.begin(), sorted.end());
    triples.push_back({sorted});
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = t[e], b = t[(e + 1) % 3];
      // The key shifted left with the direction in the low bit keeps keys apart and in order.
      uses.push_back((edge_key(a, b) << 1) | (a < b ? 1u : 0u));
    }
  }
  if (gauge && gauge->ask()) return classes;
  std::sort(triples.begin(), triples.end());
  for (std::size_t i = 1; i < triples.size(); ++i) {
    if (triples[i].sorted == triples[i - 1].sorted) {
      fix_all(triples[i].sorted);
    }
  }
  // The shift dropped the key's top bit: vertex numbers stay below 2^31 for any mesh this holds.
  std::vector<std::uint64_t> scratch;
  if (!sort_keys(uses, scratch, gauge)) return classes;
  classes.edges.reserve(uses.size() / 2);
  for (std::size_t i = 0; i < uses.size();) {
    const std::uint64_t key = uses[i] >> 1;
    std::size_t count = 0, forward = 0;
    for (; i < uses.size() && (uses[i] >> 1) == key; ++i) {
      ++count;
      forward += uses[i] & 1u;
    }
    classes.edges.push_back(key);
    if (count != 2 || forward != 1) {
      classes.fixed[key_low(key)] = 1;
      classes.fixed[key_high(key)] = 1;
    }
    if (count == 1) {
      classes.boundary[key_low(key)] = 1;
      classes.boundary[key_high(key)] = 1;
    }
  }
  for (char f : classes.fixed) classes.fixed_count += f ? 1 : 0;
  return classes;
}

}  // namespace kelvo::mesh::weld
