#include "mesh/lattice_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/bit_mix.hpp"

namespace kelvo::mesh {
namespace lattice_graph_detail {

std::uint64_t edge_hash(std::uint64_t key) {
  return bits::mix64((key ^ 0x14650fb0739d0383ull) * 0x8a97b0004e7feabull);
}

std::uint64_t position_hash(const Vec3& p) {
  std::uint64_t h = 0x14650fb0739d0383ull;
  for (const double coordinate : {p.x, p.y, p.z}) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &coordinate, sizeof bits);
    h = (h ^ bits) * 0x100000001b3ull;
  }
  return bits::mix64(h);
}

constexpr std::uint32_t kNone = ~std::uint32_t{0};

// An open-addressed table of the numbers 0, 1, 2, ... handed out to keys in order of first asking.
// It holds the numbers only and asks `same` whether a number's key is the one sought; sized once
// for the most keys it can be given, it never grows.
class FirstNumbers {
 public:
  explicit FirstNumbers(std::size_t most) {
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, kNone);
  }

  // The key's number, and whether it was handed out just now (as `next`).
  template <typename Same>
  std::pair<std::uint32_t, bool> find_or_add(std::uint64_t hash, std::uint32_t next, Same same) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kNone) {
        slots_[at] = next;
        return {next, true};
      }
      if (same(slots_[at])) return {slots_[at], false};
    }
  }

 private:
  std::vector<std::uint32_t> slots_;
};

// An edge keeps its first two triangles beside it; a third and more, which only an edge of three or
// more triangles has, are kept apart.
struct Edge {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t count = 0;
  std::array<std::uint32_t, 2> first{kNone, kNone};
};

struct Surface {
  std::vector<Vec3> points;                                   // welded, in order of first appearance
  std::vector<std::array<std::uint32_t, 3>> triangles;        // kept, in input order
  std::vector<Edge> edges;                                    // in order of first appearance
  std::vector<std::pair<std::uint32_t, std::uint32_t>> more;  // (edge, triangle) past an edge's first two

  // The kept triangles using the edge, in triangle order.
  std::vector<std::uint32_t> triangles_of(std::uint32_t e) const {
    const Edge& edge = edges[e];
    std::vector<std::uint32_t> all(edge.first.begin(), edge.first.begin() + std::min<std::uint32_t>(edge.count, 2));
    const auto from = std::lower_bound(more.begin(), more.end(), std::pair{e, std::uint32_t{0}});
    for (auto at = from; at != more.end() && at->first == e; ++at) all.push_back(at->second);
    return all;
  }
};

Surface welded_surface(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
  Surface surface;
  const std::size_t corners = positions.size() / 3;
  std::vector<std::uint32_t> welded(corners);
  FirstNumbers point_of(corners);
  for (std::size_t c = 0; c < corners; ++c) {
    // Equal coordinates only: -0.0 has become 0.0, and a NaN welds with nothing.
    const Vec3 key{positions[3 * c] + 0.0, positions[3 * c + 1] + 0.0, positions[3 * c + 2] + 0.0};
    const auto [number, added] =
        point_of.find_or_add(position_hash(key), static_cast<std::uint32_t>(surface.points.size()),
                             [&](std::uint32_t point) { return surface.points[point] == key; });
    if (added) surface.points.push_back(key);
    welded[c] = number;
  }
  surface.triangles.reserve(indices.size() / 3);
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    if (indices[t] >= corners || indices[t + 1] >= corners || indices[t + 2] >= corners) continue;
    const std::array<std::uint32_t, 3> triangle{welded[indices[t]], welded[indices[t + 1]], welded[indices[t + 2]]};
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) continue;
    surface.triangles.push_back(triangle);
  }
  FirstNumbers edge_of(3 * surface.triangles.size());
  for (std::uint32_t t = 0; t < surface.triangles.size(); ++t) {
    const std::array<std::uint32_t, 3>& triangle = surface.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t low = std::min(triangle[k], triangle[(k + 1) % 3]);
      const std::uint32_t high = std::max(triangle[k], triangle[(k + 1) % 3]);
      const auto same = [&](std::uint32_t known) { return surface.edges[known].low == low && surface.edges[known].high == high; };
      const auto [e, added] = edge_of.find_or_add(edge_hash((std::uint64_t{low} << 32) | high),
                                                  static_cast<std::uint32_t>(surface.edges.size()), same);
      if (added) surface.edges.push_back({low, high});
      Edge& edge = surface.edges[e];
      if (edge.count < 2) {
        edge.first[edge.count] = t;
      } else {
        surface.more.emplace_back(e, t);
      }
      ++edge.count;
    }
  }
  // By edge, and each edge's in triangle order, as they were met.
  std::stable_sort(surface.more.begin(), surface.more.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return surface;
}

Vec3 midpoint(const Vec3& a, const Vec3& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

// The graph node of each welded point, made the first time a strut reaches it.
struct CornerNodes {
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
    if (edge.count == 1) ++graph.rim_edges;
  }
  if (!surface.edges.empty()) graph.mean_edge = total / static_cast<double>(surface.edges.size());

  CornerNodes corners{std::vector<std::uint32_t>(surface.points.size(), kNone)};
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
  for (std::uint32_t e = 0; e < surface.edges.size(); ++e) {
    const Edge& edge = surface.edges[e];
    if (edge.count == 2) {
      graph.struts.emplace_back(edge.first[0], edge.first[1]);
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
    for (const std::uint32_t t : surface.triangles_of(e)) graph.struts.emplace_back(t, middle);
  }
  std::erase_if(graph.struts, [&](const std::pair<std::uint32_t, std::uint32_t>& strut) {
    return graph.nodes[strut.first] == graph.nodes[strut.second];
  });
  return graph;
}

}  // namespace kelvo::mesh
