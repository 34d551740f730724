// Welding, triangles and adjacency: the first phase of a pass.
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace welding_detail {

struct PositionKey {
  std::uint64_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Adding 0.0 turns -0.0 into +0.0, so a seam written once with each sign still welds; nothing
// else is rounded.
std::uint64_t weld_bits(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

// Open addressing in one array, sized to twice the most entries it will hold: a mesh of a hundred
// thousand triangles puts three hundred thousand edges in it, and a table of a node each would
// spend most of its time allocating them and missing the cache on them.
template <typename Key>
class FlatTable {
public:
  explicit FlatTable(std::size_t most) {
    std::size_t slots = 16;
    while (slots < 2 * most) slots *= 2;
    keys_.resize(slots);
    values_.assign(slots, kEmpty);
  }
  // The value kept for `key`, and whether it was added now with `value`.
  std::pair<std::uint32_t, bool> try_emplace(const Key& key, std::uint64_t hash, std::uint32_t value) {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
      if (values_[slot] == kEmpty) {
        keys_[slot] = key;
        values_[slot] = value;
        return {value, true};
      }
      if (keys_[slot] == key) return {values_[slot], false};
    }
  }
  // The value kept for `key`, or kEmpty.
  std::uint32_t find(const Key& key, std::uint64_t hash) const {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
      if (values_[slot] == kEmpty || keys_[slot] == key) return values_[slot];
    }
  }
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

private:
  std::vector<Key> keys_;
  std::vector<std::uint32_t> values_;
};

std::uint64_t position_hash(const PositionKey& k) { return mix(mix(mix(k.x) ^ k.y) ^ k.z); }

}  // namespace welding_detail

bool weld_mesh(ScanPass& pass, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
  using namespace welding_detail;
  MeshPlanes& result = *pass.result;
  if (indices.size() % 3 != 0) {
    result.status = MeshPlanesStatus::open;
    return false;
  }
  const std::size_t input_vertices = positions.size() / 3;
  std::vector<std::uint32_t> weld(input_vertices);
  FlatTable<PositionKey> welded(input_vertices);
  for (std::size_t i = 0; i < input_vertices; ++i) {
    if (pass.step(4)) return false;
    const Point3 p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    const PositionKey key{weld_bits(p.x), weld_bits(p.y), weld_bits(p.z)};
    const auto [number, added] =
        welded.try_emplace(key, position_hash(key), static_cast<std::uint32_t>(pass.vertices.size()));
    if (added) pass.vertices.push_back(p);
    weld[i] = number;
  }

  for (std::size_t t = 0; t < indices.size(); t += 3) {
    std::array<std::uint32_t, 3> corners{};
    for (std::size_t k = 0; k < 3; ++k) {
      if (indices[t + k] >= input_vertices) {
        result.status = MeshPlanesStatus::open;
        return false;
      }
      corners[k] = weld[indices[t + k]];
    }
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) continue;
    pass.triangles.push_back(corners);
  }
  if (pass.triangles.empty()) {
    result.status = MeshPlanesStatus::empty;
    return false;
  }

  FlatTable<std::uint64_t> edges(3 * pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.step(8)) return false;
    const auto& c = pass.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint64_t key = edge_key(c[k], c[(k + 1) % 3]);
      if (!edges.try_emplace(key, mix(key), static_cast<std::uint32_t>(t)).second) {
        result.status = MeshPlanesStatus::open;
        return false;
      }
    }
  }
  pass.across.resize(pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.step(8)) return false;
    const auto& c = pass.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint64_t key = edge_key(c[(k + 1) % 3], c[k]);
      const std::uint32_t found = edges.find(key, mix(key));
      if (found == FlatTable<std::uint64_t>::kEmpty) {
        result.status = MeshPlanesStatus::open;
        return false;
      }
      pass.across[t][k] = found;
    }
  }

  pass.area_normals.reserve(pass.triangles.size());
  pass.double_areas.reserve(pass.triangles.size());
  for (const auto& c : pass.triangles) {
    const Point3& a = pass.vertices[c[0]];
    const Point3& b = pass.vertices[c[1]];
    const Point3& d = pass.vertices[c[2]];
    const Vec3 n = cross3({b.x - a.x, b.y - a.y, b.z - a.z}, {d.x - a.x, d.y - a.y, d.z - a.z});
    pass.area_normals.push_back(n);
    pass.double_areas.push_back(std::sqrt(dot3(n, n)));
  }
  return true;
}

}  // namespace kelvo::mesh::scan
