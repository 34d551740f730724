#include "mesh/lattice_graph.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kelvo::mesh {
namespace lattice_graph_detail {

std::uint64_t finalised(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

struct EdgeHash {
  std::size_t operator()(std::uint64_t key) const { return finalised((key ^ 0x14650fb0739d0383ull) * 0x8a97b0004e7feabull); }
};

struct PositionHash {
  std::size_t operator()(const Vec3& p) const {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const double coordinate : {p.x, p.y, p.z}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &coordinate, sizeof bits);
      h = (h ^ bits) * 0x100000001b3ull;
    }
    return finalised(h);
  }
};

// Equal coordinates only: -0.0 has become 0.0 before a point is looked up, and a NaN welds with
// nothing, as no two NaNs are equal.
struct SamePosition {
  bool operator()(const Vec3& a, const Vec3& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct Edge {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::vector<std::uint32_t> triangles;  // the kept triangles using it, in order
};

struct Surface {
  std::vector<Vec3> points;                               // welded, in order of first appearance
  std::vector<std::array<std::uint32_t, 3>> triangles;    // kept, in input order
  std::vector<Edge> edges;                                // in order of first appearance
};

Surface welded_surface(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
  Surface surface;
  const std::size_t corners = positions.size() / 3;
  std::vector<std::uint32_t> welded(corners);
  std::unordered_map<Vec3, std::uint32_t, PositionHash, SamePosition> point_of;
  point_of.reserve(corners);
  for (std::size_t c = 0; c < corners; ++c) {
    const Vec3 key{positions[3 * c] + 0.0, positions[3 * c + 1] + 0.0, positions[3 * c + 2] + 0.0};
    const auto [at, added] = point_of.try_emplace(key, static_cast<std::uint32_t>(surface.points.size()));
    if (added) surface.points.push_back(key);
    welded[c] = at->second;
  }
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    if (indices[t] >= corners || indices[t + 1] >= corners || indices[t + 2] >= corners) continue;
    const std::array<std::uint32_t, 3> triangle{welded[indices[t]], welded[indices[t + 1]], welded[indices[t + 2]]};
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) continue;
    surface.triangles.push_back(triangle);
  }
  std::unordered_map<std::uint64_t, std::uint32_t, EdgeHash> edge_of;
  edge_of.reserve(surface.triangles.size() * 2);
  for (std::uint32_t t = 0; t < surface.triangles.size(); ++t) {
    const std::array<std::uint32_t, 3>& triangle = surface.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = triangle[k];
      const std::uint32_t b = triangle[(k + 1) % 3];
      const std::uint32_t low = std::min(a, b);
      const std::uint32_t high = std::max(a, b);
      const std::uint64_t key = (std::uint64_t{low} << 32) | high;
      const auto [at, added] = edge_of.try_emplace(key, static_cast<std::uint32_t>(surface.edges.size()));
      if (added) surface.edges.push_back({low, high, {}});
      surface.edges[at->second].triangles.push_back(t);
    }
  }
  return surface;
}

Vec3 midpoint(const Vec3& a, const Vec3& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

// The graph node of each welded point, made the first time a strut reaches it.
struct CornerNodes {
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> node;

  std::uint32_t of(std::uint32_t point, const Surface& surface, LatticeGraph& graph) {
    if (node[point] == kNone) {
      node[point] = static_cast<std::uint32_t>(graph.nodes.size());
      graph.nodes.push_back(surface.points[point]);
    }
    return node[point];
  }
};

}  // namespace lattice_graph_detail

LatticeGraph build_lattice_graph(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                 bool voronoi) {
  using namespace lattice_graph_detail;
  const Surface surface = welded_surface(positions, indices);
  LatticeGraph graph;
  double total = 0.0;
  for (const Edge& edge : surface.edges) {
    const Vec3& a = surface.points[edge.low];
    const Vec3& b = surface.points[edge.high];
    total += std::sqrt(dot3({b.x - a.x, b.y - a.y, b.z - a.z}, {b.x - a.x, b.y - a.y, b.z - a.z}));
    if (edge.triangles.size() == 1) ++graph.rim_edges;
  }
  if (!surface.edges.empty()) graph.mean_edge = total / static_cast<double>(surface.edges.size());

  CornerNodes corners{std::vector<std::uint32_t>(surface.points.size(), CornerNodes::kNone)};
  if (!voronoi) {
    graph.struts.reserve(surface.edges.size());
    for (const Edge& edge : surface.edges) {
      const std::uint32_t low = corners.of(edge.low, surface, graph);
      const std::uint32_t high = corners.of(edge.high, surface, graph);
      graph.struts.emplace_back(low, high);
    }
    return graph;
  }

  graph.nodes.reserve(surface.triangles.size());
  for (const std::array<std::uint32_t, 3>& t : surface.triangles) {
    const Vec3& a = surface.points[t[0]];
    const Vec3& b = surface.points[t[1]];
    const Vec3& c = surface.points[t[2]];
    graph.nodes.push_back({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3});
  }
  for (const Edge& edge : surface.edges) {
    if (edge.triangles.size() == 2) {
      graph.struts.emplace_back(edge.triangles[0], edge.triangles[1]);
      continue;
    }
    // A rim or an edge of three or more triangles: a chain through its corners and its midpoint,
    // with each of its triangles' centres tied to that midpoint.
    const auto middle = static_cast<std::uint32_t>(graph.nodes.size());
    graph.nodes.push_back(midpoint(surface.points[edge.low], surface.points[edge.high]));
    const std::uint32_t low = corners.of(edge.low, surface, graph);
    const std::uint32_t high = corners.of(edge.high, surface, graph);
    graph.struts.emplace_back(low, middle);
    graph.struts.emplace_back(middle, high);
    for (const std::uint32_t t : edge.triangles) graph.struts.emplace_back(t, middle);
  }
  std::erase_if(graph.struts, [&](const std::pair<std::uint32_t, std::uint32_t>& strut) {
    return graph.nodes[strut.first] == graph.nodes[strut.second];
  });
  return graph;
}

}  // namespace kelvo::mesh
