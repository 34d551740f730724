#include "solid/solid_input.hpp"

#include "parallel_ranges.hpp"
#include "surface_weld.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvo::mesh {
namespace solid_input_detail {

double signed_volume(const double* a, const double* b, const double* c) {
  const double cx = b[1] * c[2] - b[2] * c[1];
  const double cy = b[2] * c[0] - b[0] * c[2];
  const double cz = b[0] * c[1] - b[1] * c[0];
  return (a[0] * cx + a[1] * cy + a[2] * cz) / 6.0;
}

}  // namespace solid_input_detail

WeldedTriangles weld_triangles(const Triangles& input) {
  using namespace solid_input_detail;
  WeldedTriangles out;
  const std::size_t count = input.positions.size() / 3;
  const weld::VertexWeld weld = weld::weld_vertices(input.positions);
  const std::vector<std::uint32_t>& welded_index = weld.corner_of;
  out.triangles.positions.reserve(weld.corners.size() * 3);
  for (const Vec3& p : weld.corners) out.triangles.positions.insert(out.triangles.positions.end(), {p.x, p.y, p.z});
  std::vector<std::uint32_t>& kept = out.triangles.triangles;
  kept.reserve(input.triangles.size() - input.triangles.size() % 3);
  double volume = 0.0;
  const double* positions = out.triangles.positions.data();
  for (std::size_t t = 0; t + 3 <= input.triangles.size(); t += 3) {
    const std::uint32_t a = input.triangles[t], b = input.triangles[t + 1], c = input.triangles[t + 2];
    if (a >= count || b >= count || c >= count) continue;
    const std::uint32_t wa = welded_index[a], wb = welded_index[b], wc = welded_index[c];
    if (wa == wb || wb == wc || wa == wc) continue;
    kept.insert(kept.end(), {wa, wb, wc});
    volume += signed_volume(positions + 3 * wa, positions + 3 * wb, positions + 3 * wc);
  }
  if (volume < 0.0) {
    out.turned_over = true;
    for (std::size_t t = 0; t < kept.size(); t += 3) std::swap(kept[t + 1], kept[t + 2]);
  }
  return out;
}

SolidStatus check_welded(const Triangles& welded, bool* pinched) {
  for (const double coordinate : welded.positions) {
    if (!std::isfinite(coordinate)) return SolidStatus::non_finite_vertex;
  }
  // Each corner's triangles filed under it as the edge out of it and the corner after that: a
  // repeated edge, and the edge back, show among a corner's own few, where one sorted list of every
  // edge would be searched across the whole mesh once per edge.
  const std::size_t points = welded.positions.size() / 3;
  const std::vector<std::uint32_t>& t = welded.triangles;
  const std::size_t count = t.size() - t.size() % 3;
  std::vector<std::size_t> first(points + 1, 0);
  for (std::size_t at = 0; at < count; ++at) {
    if (t[at] >= points) return SolidStatus::not_manifold;
    ++first[t[at] + 1];
  }
  for (std::size_t p = 0; p < points; ++p) first[p + 1] += first[p];
  // (to, then): the edge corner -> to, and the triangle's third corner after it.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> around(count);
  std::vector<std::size_t> next(first.begin(), first.end() - 1);
  for (std::size_t at = 0; at < count; at += 3) {
    for (std::size_t k = 0; k < 3; ++k) {
      around[next[t[at + k]]++] = {t[at + (k + 1) % 3], t[at + (k + 2) % 3]};
    }
  }
  const auto of = [&](std::size_t p) {
    return std::pair{around.begin() + static_cast<std::ptrdiff_t>(first[p]),
                     around.begin() + static_cast<std::ptrdiff_t>(first[p + 1])};
  };
  const auto by_end = [](const std::pair<std::uint32_t, std::uint32_t>& a,
                         const std::pair<std::uint32_t, std::uint32_t>& b) { return a.first < b.first; };
  for (std::size_t p = 0; p < points; ++p) {
    const auto [begin, end] = of(p);
    std::sort(begin, end, by_end);
    const auto same_end = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(begin, end, same_end) != end) return SolidStatus::not_manifold;
  }
  const auto edge_from = [&](std::size_t from, std::uint32_t to) {
    const auto [begin, end] = of(from);
    const auto found = std::lower_bound(begin, end, std::pair{to, std::uint32_t{0}}, by_end);
    return found != end && found->first == to ? found : end;
  };
  // No edge is used twice the same way: when as many run up the vertex numbers as down and each
  // one running up has its way back, every one running down has too.
  std::size_t up = 0, down = 0;
  for (std::size_t p = 0; p < points; ++p) {
    const auto [begin, end] = of(p);
    for (auto edge = begin; edge != end; ++edge) {
      if (edge->first < p) {
        ++down;
        continue;
      }
      if (edge->first == p) continue;
      ++up;
      if (edge_from(edge->first, static_cast<std::uint32_t>(p)) == of(edge->first).second) {
        return SolidStatus::not_manifold;
      }
    }
  }
  if (up != down) return SolidStatus::not_manifold;
  if (points >= kMostSolidElements || count / 3 >= kMostSolidElements) return SolidStatus::result_too_large;
  if (pinched) {
    // With every edge between two triangles, the triangles round a corner follow one another by
    // their shared edges; a corner whose round closes before it has met them all is where skins
    // touch at a point.
    *pinched = false;
    for (std::size_t p = 0; p < points && !*pinched; ++p) {
      const auto [begin, end] = of(p);
      if (begin == end) continue;
      const std::uint32_t start = begin->first;
      std::uint32_t at = start;
      std::size_t met = 0;
      do {
        at = edge_from(p, at)->second;
        ++met;
      } while (at != start);
      *pinched = met != static_cast<std::size_t>(end - begin);
    }
  }
  return SolidStatus::ok;
}

Triangles in_canonical_order(const Triangles& triangles) {
  const std::vector<double>& p = triangles.positions;
  const std::size_t count = p.size() / 3;
  std::vector<std::uint32_t> order(count);
  for (std::size_t v = 0; v < count; ++v) order[v] = static_cast<std::uint32_t>(v);
  // The vertex number breaks ties: no two are equal, so any sort gives the one order.
  parallel::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::tie(p[3 * a], p[3 * a + 1], p[3 * a + 2], a) < std::tie(p[3 * b], p[3 * b + 1], p[3 * b + 2], b);
  });
  Triangles out;
  out.positions.reserve(p.size());
  std::vector<std::uint32_t> renumbered(count);
  for (std::size_t at = 0; at < count; ++at) {
    renumbered[order[at]] = static_cast<std::uint32_t>(at);
    out.positions.insert(out.positions.end(), {p[3 * order[at]], p[3 * order[at] + 1], p[3 * order[at] + 2]});
  }
  std::vector<std::array<std::uint32_t, 3>> faces;
  faces.reserve(triangles.triangles.size() / 3);
  for (std::size_t t = 0; t + 3 <= triangles.triangles.size(); t += 3) {
    std::array<std::uint32_t, 3> f{renumbered[triangles.triangles[t]], renumbered[triangles.triangles[t + 1]],
                                   renumbered[triangles.triangles[t + 2]]};
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    faces.push_back(f);
  }
  parallel::sort(faces.begin(), faces.end(), std::less<>());
  out.triangles.reserve(faces.size() * 3);
  for (const std::array<std::uint32_t, 3>& f : faces) out.triangles.insert(out.triangles.end(), f.begin(), f.end());
  return out;
}

}  // namespace kelvo::mesh
