#include "mesh/clean_triangles.hpp"
#include "kernel/mesh_repair.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "exchange/point_weld.hpp"
#include "mesh/stopping.hpp"

namespace kelvo::mesh {

namespace {

using Corners = std::array<std::uint32_t, 3>;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Entries filed under a vertex number and kept in the order they were filed, then each vertex's
// entries sorted among themselves: the order of one sort by (vertex, entry) at the cost of a
// counting pass, since a mesh vertex carries only a handful of entries.
template <typename Entry>
struct ByVertex {
  std::vector<std::uint32_t> start;  // entries of vertex v: [start[v], start[v + 1])
  std::vector<Entry> entries;

  template <typename Each>
  void file(std::size_t vertices, std::size_t count, Each each) {
    start.assign(vertices + 1, 0);
    each([&](std::uint32_t vertex, const Entry&) { ++start[vertex + 1]; });
    for (std::size_t v = 0; v < vertices; ++v) start[v + 1] += start[v];
    entries.resize(count);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    each([&](std::uint32_t vertex, const Entry& entry) { entries[next[vertex]++] = entry; });
  }
  // Stable, so entries that compare equal keep the order they were filed in.
  template <typename Less>
  void sort_each(Less less) {
    for (std::size_t v = 0; v + 1 < start.size(); ++v) {
      const auto first = entries.begin() + start[v];
      const auto last = entries.begin() + start[v + 1];
      if (last - first > 32) {
        std::stable_sort(first, last, less);
        continue;
      }
      for (auto at = first + (first != last); at < last; ++at) {
        Entry moving = std::move(*at);
        auto hole = at;
        for (; hole != first && less(moving, *(hole - 1)); --hole) *hole = std::move(*(hole - 1));
        *hole = std::move(moving);
      }
    }
  }
};

// One side of a triangle under its undirected edge: the edge's larger vertex (the smaller is the
// vertex it is filed under) and the side's slot, 3 * triangle + side, side k running from corner
// k to corner k + 1.
struct Side {
  std::uint32_t high;
  std::uint32_t slot;
};

// The edge map of a triangle list: every side under its undirected edge, edges in ascending
// (smaller, larger) order and the sides of one edge in the order their triangles come.
struct EdgeMap {
  ByVertex<Side> sides;
  // Per slot, the other triangle across an edge that has exactly two sides; kNone otherwise.
  std::vector<std::uint32_t> twin;

  void build(const std::vector<Corners>& triangles, std::size_t vertices) {
    sides.file(vertices, 3 * triangles.size(), [&](auto&& put) {
      for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::uint32_t k = 0; k < 3; ++k) {
          const std::uint32_t a = triangles[t][k];
          const std::uint32_t b = triangles[t][(k + 1) % 3];
          put(std::min(a, b), Side{std::max(a, b), static_cast<std::uint32_t>(3 * t + k)});
        }
      }
    });
    sides.sort_each([](const Side& x, const Side& y) { return x.high != y.high ? x.high < y.high : x.slot < y.slot; });
    twin.assign(3 * triangles.size(), kNone);
    for_each_edge([&](std::uint32_t, const Side* first, std::size_t count) {
      if (count != 2) return;
      twin[first[0].slot] = first[1].slot / 3;
      twin[first[1].slot] = first[0].slot / 3;
    });
  }

  // Each edge in key order: its smaller vertex and its sides.
  template <typename Each>
  void for_each_edge(Each each) const {
    for (std::size_t low = 0; low + 1 < sides.start.size(); ++low) {
      for (std::size_t at = sides.start[low], end = sides.start[low + 1]; at < end;) {
        std::size_t until = at + 1;
        while (until < end && sides.entries[until].high == sides.entries[at].high) ++until;
        each(static_cast<std::uint32_t>(low), &sides.entries[at], until - at);
        at = until;
      }
    }
  }
};

bool runs_along(const Corners& t, std::uint32_t from, std::uint32_t to) {
  return (t[0] == from && t[1] == to) || (t[1] == from && t[2] == to) || (t[2] == from && t[0] == to);
}

void turn_over(Corners& t) { std::swap(t[1], t[2]); }

Corners sorted(Corners t) {
  std::sort(t.begin(), t.end());
  return t;
}

// Breadth-first regions of triangles linked through edges of exactly two sides, seeds taken in
// triangle order. `visit(triangle, from)` is told each triangle as it joins (from = kNone for a
// seed, else the triangle it was reached from and the slot of the shared side); `region(first,
// last)` is told each region's triangles in the order they joined. Stopped, it ends where it is.
template <typename Visit, typename Region>
void regions(std::size_t count, const EdgeMap& edges, Visit visit, Region region, WorkGauge& gauge) {
  std::vector<std::uint8_t> seen(count, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(count);
  for (std::uint32_t seed = 0; seed < count; ++seed) {
    if (seen[seed]) continue;
    const std::size_t first = queue.size();
    seen[seed] = 1;
    visit(seed, kNone, kNone);
    queue.push_back(seed);
    for (std::size_t head = first; head < queue.size(); ++head) {
      if (gauge.step()) return;
      const std::uint32_t t = queue[head];
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t other = edges.twin[3 * t + k];
        if (other == kNone || seen[other]) continue;
        seen[other] = 1;
        visit(other, t, 3 * t + k);
        queue.push_back(other);
      }
    }
    region(queue.data() + first, queue.data() + queue.size());
  }
}

struct Point {
  double x, y, z;
};

Point point_at(const std::vector<double>& positions, std::uint32_t v) {
  const std::size_t at = 3 * std::size_t{v};
  return {positions[at], positions[at + 1], positions[at + 2]};
}

double triple_product(const Point& a, const Point& b, const Point& c) {
  return a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x);
}

}  // namespace

bool repair(const Triangles& input, const RepairOptions& options, RepairStats& stats) {
  stats = RepairStats{};
  WorkGauge gauge("the repair");
  const auto stopped = [&] {
    stats = RepairStats{};
    stats.stopped = true;
    return true;
  };
  const std::vector<std::uint32_t>& indices = input.triangles;
  if (indices.size() % 3 != 0) return false;
  const std::size_t vertex_count = input.positions.size() / 3;
  for (std::uint32_t index : indices) {
    if (index >= vertex_count) return false;
  }
  const std::size_t triangle_count = indices.size() / 3;

  // Weld: positions numbered in the order corners first use them; one lookup per input vertex.
  std::vector<double>& positions = stats.mesh.positions;
  kernel::PointWeld weld;
  // Room for every vertex, but not for every corner: a soup repeats each position several times.
  weld.reserve(std::min(vertex_count, indices.size() / 2), positions);
  std::vector<std::uint32_t> welded_of(vertex_count, kNone);
  std::vector<Corners> welded(triangle_count);
  for (std::size_t t = 0; t < triangle_count; ++t) {
    if (gauge.step()) return stopped();
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t index = indices[3 * t + k];
      std::uint32_t& number = welded_of[index];
      if (number == kNone) {
        const double* p = &input.positions[3 * std::size_t{index}];
        number = weld.vertex(p[0], p[1], p[2], positions);
      }
      welded[t][k] = number;
    }
  }
  welded_of = {};
  const std::size_t vertices = positions.size() / 3;

  // Slivers go; of the triangles over one set of three corners the first stays.
  std::vector<std::uint8_t> drop(triangle_count, 0);
  ByVertex<std::pair<Corners, std::uint32_t>> by_triple;  // (sorted corners, triangle) under the lowest
  std::size_t proper = 0;
  for (std::size_t t = 0; t < triangle_count; ++t) {
    const Corners& c = welded[t];
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
      drop[t] = 1;
      ++stats.removed_degenerate;
    } else {
      ++proper;
    }
  }
  by_triple.file(vertices, proper, [&](auto&& put) {
    for (std::uint32_t t = 0; t < triangle_count; ++t) {
      if (drop[t]) continue;
      const Corners s = sorted(welded[t]);
      put(s[0], std::pair{s, t});
    }
  });
  by_triple.sort_each([](const auto& a, const auto& b) { return a < b; });
  if (gauge.step(triangle_count)) return stopped();
  for (std::size_t i = 1; i < by_triple.entries.size(); ++i) {
    if (by_triple.entries[i].first == by_triple.entries[i - 1].first) {
      drop[by_triple.entries[i].second] = 1;
      ++stats.removed_duplicates;
    }
  }
  const auto is_kept_triple = [&](Corners s) {
    const auto first = by_triple.entries.begin() + by_triple.start[s[0]];
    const auto last = by_triple.entries.begin() + by_triple.start[s[0] + 1];
    const auto at = std::lower_bound(first, last, s, [](const auto& entry, const Corners& key) { return entry.first < key; });
    return at != last && at->first == s;
  };

  std::vector<Corners> kept;
  std::vector<std::uint32_t> source;  // the welded triangle each kept one came from
  kept.reserve(triangle_count - stats.removed_degenerate - stats.removed_duplicates);
  source.reserve(kept.capacity());
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    if (drop[t]) continue;
    kept.push_back(welded[t]);
    source.push_back(t);
  }
  drop = {};

  EdgeMap edges;
  edges.build(kept, vertices);
  if (gauge.step(kept.size())) return stopped();
  edges.for_each_edge([&](std::uint32_t, const Side*, std::size_t count) {
    if (count >= 3) ++stats.non_manifold_edges;
  });

  // One winding per region: a neighbour that runs along the shared edge the same way as the
  // triangle it was reached from (taken as that one will be wound) disagrees with it.
  {
    std::vector<std::uint8_t> disagrees(kept.size(), 0);
    regions(
        kept.size(), edges,
        [&](std::uint32_t t, std::uint32_t from, std::uint32_t slot) {
          if (from == kNone) return;
          Corners c = kept[from];
          if (disagrees[from]) turn_over(c);
          const Corners& stored = kept[from];
          const std::uint32_t k = slot % 3;
          std::uint32_t a = stored[k];
          std::uint32_t b = stored[(k + 1) % 3];
          if (!runs_along(c, a, b)) std::swap(a, b);
          disagrees[t] = runs_along(kept[t], a, b) ? 1 : 0;
        },
        [&](const std::uint32_t* first, const std::uint32_t* last) {
          std::size_t flagged = 0;
          for (const std::uint32_t* t = first; t != last; ++t) flagged += disagrees[*t];
          const bool turn_flagged = !(static_cast<std::size_t>(last - first) < 2 * flagged);
          for (const std::uint32_t* t = first; t != last; ++t) {
            if ((disagrees[*t] != 0) == turn_flagged) turn_over(kept[*t]);
          }
        },
        gauge);
    if (gauge.stopped()) return stopped();
  }

  // Holes: each rim edge taken against its triangle, then traced into loops.
  std::vector<Corners> fills;
  {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rims;  // (from, to), in edge-key order
    edges.for_each_edge([&](std::uint32_t low, const Side* side, std::size_t count) {
      if (count != 1) return;
      const Corners& t = kept[side->slot / 3];
      if (runs_along(t, low, side->high)) {
        rims.emplace_back(side->high, low);
      } else {
        rims.emplace_back(low, side->high);
      }
    });
    ByVertex<std::uint32_t> leaving;  // rim ends, under their starts
    leaving.file(vertices, rims.size(), [&](auto&& put) {
      for (const auto& [from, to] : rims) put(from, to);
    });
    std::vector<std::uint32_t> arriving(vertices, 0);
    for (const auto& rim : rims) ++arriving[rim.second];
    rims = {};
    const auto out_count = [&](std::uint32_t v) { return leaving.start[v + 1] - leaving.start[v]; };
    std::vector<std::uint8_t> traced(leaving.entries.size(), 0);
    std::vector<std::uint32_t> loop;
    for (std::uint32_t start = 0; start < vertices; ++start) {
      if (gauge.step()) return stopped();
      for (std::uint32_t edge = leaving.start[start]; edge < leaving.start[start + 1]; ++edge) {
        if (traced[edge]) continue;
        loop.assign(1, start);
        traced[edge] = 1;
        bool simple = out_count(start) == 1 && arriving[start] == 1;
        bool closed = false;
        for (std::uint32_t at = leaving.entries[edge];;) {
          if (at == start) {
            closed = true;
            break;
          }
          simple = simple && out_count(at) == 1 && arriving[at] == 1;
          loop.push_back(at);
          const std::uint32_t next = leaving.start[at];
          if (out_count(at) == 0 || traced[next]) break;
          traced[next] = 1;
          at = leaving.entries[next];
        }
        const std::size_t n = loop.size();
        const bool left = !closed || !simple || n < 3 || (n == 3 && is_kept_triple(sorted({loop[0], loop[1], loop[2]}))) ||
                          !options.fill_holes || (options.max_hole_edges != 0 && options.max_hole_edges < n);
        if (left) {
          ++stats.holes_left;
          continue;
        }
        ++stats.holes_filled;
        if (n == 3) {
          fills.push_back({loop[0], loop[1], loop[2]});
          continue;
        }
        Point sum{0, 0, 0};
        for (std::uint32_t v : loop) {
          const Point p = point_at(positions, v);
          sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
        }
        const auto middle = static_cast<std::uint32_t>(positions.size() / 3);
        const double count = static_cast<double>(n);
        positions.insert(positions.end(), {sum.x / count, sum.y / count, sum.z / count});
        for (std::size_t k = 0; k < n; ++k) fills.push_back({loop[k], loop[(k + 1) % n], middle});
      }
    }
  }

  // Each region that closes is turned to face outward by the sign of the volume it encloses.
  std::vector<Corners> all = std::move(kept);
  const std::size_t kept_count = all.size();
  all.insert(all.end(), fills.begin(), fills.end());
  fills = {};
  {
    edges.build(all, positions.size() / 3);
    if (gauge.step(all.size())) return stopped();
    std::vector<std::uint32_t> region_of(all.size(), 0);
    std::vector<std::size_t> sizes;    // of each region
    std::vector<std::uint32_t> order;  // the triangles region by region, in the order they joined
    order.reserve(all.size());
    regions(
        all.size(), edges, [&](std::uint32_t t, std::uint32_t, std::uint32_t) { order.push_back(t); },
        [&](const std::uint32_t* first, const std::uint32_t* last) {
          const auto number = static_cast<std::uint32_t>(sizes.size());
          for (const std::uint32_t* t = first; t != last; ++t) region_of[*t] = number;
          sizes.push_back(static_cast<std::size_t>(last - first));
        },
        gauge);
    if (gauge.stopped()) return stopped();
    // Open unless every edge the region's triangles use is used by them once each way.
    std::vector<std::uint8_t> open(sizes.size(), 0);
    edges.for_each_edge([&](std::uint32_t low, const Side* side, std::size_t count) {
      const auto forward = [&](const Side& s) { return all[s.slot / 3][s.slot % 3] == low; };
      if (count == 1) {
        open[region_of[side->slot / 3]] = 1;
      } else if (count == 2) {
        if (forward(side[0]) == forward(side[1])) open[region_of[side[0].slot / 3]] = 1;
      } else {
        std::vector<std::array<std::uint32_t, 3>> uses;  // region, forward, backward
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t region = region_of[side[i].slot / 3];
          auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u[0] == region; });
          if (it == uses.end()) it = uses.insert(uses.end(), {region, 0, 0});
          ++(*it)[forward(side[i]) ? 1 : 2];
        }
        for (const auto& u : uses) {
          if (u[1] != 1 || u[2] != 1) open[u[0]] = 1;
        }
      }
    });
    std::size_t at = 0;
    for (std::size_t r = 0; r < sizes.size(); ++r) {
      const std::size_t size = sizes[r];
      const std::uint32_t* first = order.data() + at;
      at += size;
      if (open[r]) continue;
      const Point origin = point_at(positions, all[first[0]][0]);
      double six_volume = 0.0;
      for (std::size_t i = 0; i < size; ++i) {
        const Corners& c = all[first[i]];
        const auto rel = [&](std::uint32_t v) {
          const Point p = point_at(positions, v);
          return Point{p.x - origin.x, p.y - origin.y, p.z - origin.z};
        };
        six_volume += triple_product(rel(c[0]), rel(c[1]), rel(c[2]));
      }
      if (six_volume < 0.0) {
        for (std::size_t i = 0; i < size; ++i) turn_over(all[first[i]]);
      }
    }
  }

  for (std::size_t t = 0; t < kept_count; ++t) {
    const Corners& was = welded[source[t]];
    if (!runs_along(all[t], was[0], was[1])) ++stats.flipped;
  }

  std::vector<std::uint32_t>& out = stats.mesh.triangles;
  out.reserve(3 * all.size());
  for (const Corners& c : all) out.insert(out.end(), c.begin(), c.end());
  // Slivers a rounding error thick are no surface either: a short edge's ends become one, and a
  // corner standing on the far edge is flipped into the neighbour across it.
  if (gauge.ask()) return stopped();
  const CleanStats cleaned = clean_triangles(stats.mesh);
  stats.removed_degenerate += cleaned.collapsed + cleaned.cancelled;
  stats.mended_slivers = cleaned.flipped;
  return true;
}

}  // namespace kelvo::mesh
