// Welding, triangles and adjacency: the first phase of a pass.
#include <bit>
#include <cmath>
#include <unordered_map>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace welding_detail {

struct PositionKey {
  std::uint64_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
  std::size_t operator()(const PositionKey& k) const {
    std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= k.y + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= k.z + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

// Adding 0.0 turns -0.0 into +0.0, so a seam written once with each sign still welds; nothing
// else is rounded.
std::uint64_t weld_bits(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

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
  std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> welded;
  welded.reserve(input_vertices);
  for (std::size_t i = 0; i < input_vertices; ++i) {
    const Point3 p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    const auto [it, added] =
        welded.try_emplace({weld_bits(p.x), weld_bits(p.y), weld_bits(p.z)}, static_cast<std::uint32_t>(pass.vertices.size()));
    if (added) pass.vertices.push_back(p);
    weld[i] = it->second;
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

  std::unordered_map<std::uint64_t, std::uint32_t> edges;
  edges.reserve(3 * pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const auto& c = pass.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      if (!edges.try_emplace(edge_key(c[k], c[(k + 1) % 3]), static_cast<std::uint32_t>(t)).second) {
        result.status = MeshPlanesStatus::open;
        return false;
      }
    }
  }
  pass.across.resize(pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const auto& c = pass.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const auto found = edges.find(edge_key(c[(k + 1) % 3], c[k]));
      if (found == edges.end()) {
        result.status = MeshPlanesStatus::open;
        return false;
      }
      pass.across[t][k] = found->second;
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
