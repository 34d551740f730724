#include "mesh/clean_triangles.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "parallel_ranges.hpp"

namespace kelvo::mesh {

namespace clean_triangles_detail {

using Corner = std::array<std::uint32_t, 3>;

// Passes over the triangles: each mends what does not touch what an earlier step of the pass
// changed, so a few passes settle any mesh a mesher or a boolean leaves.
constexpr int kPasses = 16;
// Of two corners this close (relative to the triangle's longest edge), one goes.
constexpr double kShortEdge = 1e-6;

// An open-addressing table of indices into the caller's items, found by hash and sameness: far
// fewer allocations than a node map over millions of points.
class IndexTable {
public:
  explicit IndexTable(std::size_t items) {
    std::size_t size = 16;
    while (size < 2 * items) size *= 2;
    slots_.assign(size, Slot{0, kEmpty});
  }
  // The index already held for an item the same as `item`, or `item` itself, now held. The upper
  // half of the hash is kept in the slot, so that most slots are passed over without a look at the
  // items themselves.
  template <class Same>
  std::uint32_t find_or_add(std::uint64_t hash, std::uint32_t item, Same&& same) {
    // Spread over every bit first: points on a grid of round spacing (a quarter millimetre, say)
    // have coordinates whose low bits are all zero, and a hash that keeps that in its low bits puts
    // them all in a few runs of slots, which turns each look-up into a walk of the whole table.
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.index == kEmpty) {
        slot = {tag, item};
        return item;
      }
      if (slot.tag == tag && same(slot.index)) return slot.index;
    }
  }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t index;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::vector<Slot> slots_;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}

Vec3 corner_point(const std::vector<double>& positions, std::uint32_t v) {
  return {positions[3 * std::size_t(v)], positions[3 * std::size_t(v) + 1], positions[3 * std::size_t(v) + 2]};
}

// Whether single precision may round the two points onto one: no coordinate differs by more than a
// step of a float at that size.
bool one_point_in_single_precision(const Vec3& a, const Vec3& b) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double size = std::max(std::abs(a[axis]), std::abs(b[axis]));
    const float near = static_cast<float>(size);
    const double step = static_cast<double>(std::nextafter(near, std::numeric_limits<float>::infinity()) - near);
    if (!(std::abs(a[axis] - b[axis]) <= step)) return false;
  }
  return true;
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
  // An edge whose ends one single-precision file writes as one point: the triangle has no area there.
  const Vec3& from = p[f.shortest];
  const Vec3& to = p[(f.shortest + 1) % 3];
  // A float's step is at most 2^-23 of the size: an edge longer than that in each axis is two points.
  const double size = std::max({std::abs(from.x), std::abs(from.y), std::abs(from.z), std::abs(to.x), std::abs(to.y),
                                std::abs(to.z)});
  const double float_step = size * 1.2e-7;
  if (!f.needle && edge[f.shortest] <= 3.0 * float_step * float_step && one_point_in_single_precision(from, to)) {
    f.flat = f.needle = true;
  }
  return f;
}


// Welds the positions bit for bit (-0 and 0 alike) and renumbers the indices onto the first vertex
// at each point.
std::uint64_t weld_points(Triangles& mesh) {
  const std::size_t count = mesh.positions.size() / 3;
  const auto bits = [&](std::size_t v, int axis) { return std::bit_cast<std::uint64_t>(mesh.positions[3 * v + axis] + 0.0); };
  IndexTable first(count);
  std::vector<std::uint32_t> onto(count);
  std::uint64_t welded = 0;
  for (std::size_t v = 0; v < count; ++v) {
    const std::uint64_t hash = mix(mix(mix(0, bits(v, 0)), bits(v, 1)), bits(v, 2));
    onto[v] = first.find_or_add(hash, static_cast<std::uint32_t>(v), [&](std::uint32_t w) {
      return bits(w, 0) == bits(v, 0) && bits(w, 1) == bits(v, 1) && bits(w, 2) == bits(v, 2);
    });
    if (onto[v] != v) ++welded;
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
  // Each triangle turned to start at its least corner; a twin facing the other way has the other
  // two swapped. Triangles over one set of corners meet in the table; the first of them stands for
  // the set, and a later one facing the other way cancels with it (a third over the set is checked
  // against the first one left).
  std::vector<Corner> turned(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    turned[i] = kept[i];
    std::rotate(turned[i].begin(), std::min_element(turned[i].begin(), turned[i].end()), turned[i].end());
  }
  const auto same_set = [&](std::uint32_t a, std::uint32_t b) {
    return turned[a][0] == turned[b][0] && std::min(turned[a][1], turned[a][2]) == std::min(turned[b][1], turned[b][2]) &&
           std::max(turned[a][1], turned[a][2]) == std::max(turned[b][1], turned[b][2]);
  };
  IndexTable sets(kept.size());
  std::vector<bool> gone(kept.size(), false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> repeats;  // (first over the set, a later one)
  for (std::uint32_t i = 0; i < kept.size(); ++i) {
    const Corner& c = turned[i];
    const std::uint64_t hash = mix(mix(mix(0, c[0]), std::min(c[1], c[2])), std::max(c[1], c[2]));
    const std::uint32_t first = sets.find_or_add(hash, i, [&](std::uint32_t j) { return same_set(i, j); });
    if (first != i) repeats.emplace_back(first, i);
  }
  // Rare: the triangles over one set, in their order, each paired with the first one before it
  // left that faces the other way.
  std::sort(repeats.begin(), repeats.end());
  for (std::size_t from = 0; from < repeats.size();) {
    std::size_t to = from;
    std::vector<std::uint32_t> group{repeats[from].first};
    while (to < repeats.size() && repeats[to].first == repeats[from].first) group.push_back(repeats[to++].second);
    for (std::size_t a = 1; a < group.size(); ++a) {
      for (std::size_t b = 0; b < a; ++b) {
        if (gone[group[b]] || turned[group[b]] == turned[group[a]]) continue;
        gone[group[a]] = gone[group[b]] = true;
        stats.cancelled += 2;
        break;
      }
    }
    from = to;
  }
  triangles.clear();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!gone[i]) triangles.push_back(kept[i]);
  }
}

// The triangles at each vertex, the live ones among `triangles`.
struct Rings {
  std::vector<std::uint32_t> start, at;

  Rings(const std::vector<Corner>& triangles, const std::vector<bool>& dead, std::size_t vertex_count)
      : start(vertex_count + 1, 0) {
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
      if (dead[i]) continue;
      for (const std::uint32_t v : triangles[i]) ++start[v + 1];
    }
    for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
    at.resize(start.back());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
      if (dead[i]) continue;
      for (const std::uint32_t v : triangles[i]) at[fill[v]++] = i;
    }
  }
  std::span<const std::uint32_t> of(std::uint32_t v) const { return {at.data() + start[v], at.data() + start[v + 1]}; }
};

bool runs(const Corner& t, std::uint32_t a, std::uint32_t b) {
  for (int k = 0; k < 3; ++k) {
    if (t[k] == a && t[(k + 1) % 3] == b) return true;
  }
  return false;
}

bool holds(const Corner& t, std::uint32_t v) { return t[0] == v || t[1] == v || t[2] == v; }

// Mends the flat triangles among `candidates` that touch nothing an earlier mend of the pass
// changed; the triangles it changed, for the next pass to look at again.
std::vector<std::uint32_t> mend_pass(const std::vector<double>& positions, std::vector<Corner>& triangles,
                                     std::vector<bool>& dead, const std::vector<std::uint32_t>& candidates,
                                     CleanStats& stats) {
  const std::size_t vertex_count = positions.size() / 3;
  const Rings rings(triangles, dead, vertex_count);
  std::vector<bool> touched(vertex_count, false);
  std::vector<std::uint32_t> changed;
  const auto free_of = [&](const Corner& t) { return !touched[t[0]] && !touched[t[1]] && !touched[t[2]]; };
  const auto neighbours = [&](std::uint32_t v) {
    std::vector<std::uint32_t> around;
    for (const std::uint32_t r : rings.of(v)) {
      for (const std::uint32_t w : triangles[r]) {
        if (w != v) around.push_back(w);
      }
    }
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    return around;
  };
  for (const std::uint32_t i : candidates) {
    if (dead[i] || !free_of(triangles[i])) continue;
    const Corner t = triangles[i];
    const Flatness f = flatness(positions, t);
    if (!f.flat) continue;
    if (f.needle) {
      // The short edge's ends become one: the triangles on the edge go, the rest follow the kept end.
      const std::uint32_t keep = t[f.shortest], drop = t[(f.shortest + 1) % 3];
      bool free = true;
      std::vector<std::uint32_t> opposite;
      for (const std::uint32_t r : rings.of(drop)) {
        const Corner& s = triangles[r];
        free = free && free_of(s);
        if (!holds(s, keep)) continue;
        for (const std::uint32_t w : s) {
          if (w != keep && w != drop) opposite.push_back(w);
        }
      }
      if (!free) continue;
      const std::vector<std::uint32_t> a = neighbours(keep), b = neighbours(drop);
      std::vector<std::uint32_t> common;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
      std::sort(opposite.begin(), opposite.end());
      // Only where the ends share no neighbour but the corners facing the edge, so that the surface
      // keeps its shape of surface.
      if (common != opposite) continue;
      for (const std::uint32_t r : rings.of(drop)) {
        Corner& s = triangles[r];
        if (holds(s, keep)) {
          dead[r] = true;
          ++stats.collapsed;
        } else {
          for (std::uint32_t& w : s) w = w == drop ? keep : w;
          changed.push_back(r);
        }
      }
      for (const std::uint32_t v : a) touched[v] = true;
      for (const std::uint32_t v : b) touched[v] = true;
      touched[keep] = touched[drop] = true;
      continue;
    }
    // A corner on the long edge: the triangle and its neighbour across that edge become the
    // neighbour split at that corner.
    const std::uint32_t a0 = t[f.longest], b0 = t[(f.longest + 1) % 3], c = t[(f.longest + 2) % 3];
    std::uint32_t j = UINT32_MAX;
    for (const std::uint32_t r : rings.of(b0)) {
      if (r != i && runs(triangles[r], b0, a0)) j = r;
    }
    if (j == UINT32_MAX || !free_of(triangles[j])) continue;
    const Corner u = triangles[j];
    const std::uint32_t d = u[0] != a0 && u[0] != b0 ? u[0] : u[1] != a0 && u[1] != b0 ? u[1] : u[2];
    bool joined = d == c;
    for (const std::uint32_t r : rings.of(c)) joined = joined || holds(triangles[r], d);
    if (joined) continue;
    triangles[i] = {a0, d, c};
    triangles[j] = {d, b0, c};
    for (const std::uint32_t v : {a0, b0, c, d}) touched[v] = true;
    changed.push_back(i);
    changed.push_back(j);
    ++stats.flipped;
  }
  return changed;
}

}  // namespace clean_triangles_detail

using namespace clean_triangles_detail;

// Below this many triangles a pass over them stays on the calling thread.
constexpr std::size_t kTrianglesPerRange = 32768;

CleanStats clean_triangles(Triangles& mesh) {
  CleanStats stats;
  stats.welded = weld_points(mesh);
  std::vector<Corner> triangles(mesh.triangles.size() / 3);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    triangles[i] = {mesh.triangles[3 * i], mesh.triangles[3 * i + 1], mesh.triangles[3 * i + 2]};
  }
  drop_repeats(triangles, stats);
  // Each range's flat triangles on a list of its own, the lists then joined in order.
  std::vector<std::vector<std::uint32_t>> flat_in(parallel::range_count(triangles.size(), kTrianglesPerRange));
  parallel::for_ranges(triangles.size(), kTrianglesPerRange, [&](std::size_t range, std::size_t from, std::size_t to) {
    std::vector<std::uint32_t>& flat = flat_in[range];
    for (std::size_t i = from; i < to; ++i) {
      if (flatness(mesh.positions, triangles[i]).flat) flat.push_back(static_cast<std::uint32_t>(i));
    }
  });
  std::vector<std::uint32_t> candidates;
  for (const std::vector<std::uint32_t>& flat : flat_in) candidates.insert(candidates.end(), flat.begin(), flat.end());
  if (!candidates.empty()) {
    std::vector<bool> dead(triangles.size(), false);
    for (int pass = 0; pass < kPasses && !candidates.empty(); ++pass) {
      std::vector<std::uint32_t> changed = mend_pass(mesh.positions, triangles, dead, candidates, stats);
      if (changed.empty() && std::none_of(candidates.begin(), candidates.end(), [&](std::uint32_t i) { return dead[i]; })) {
        break;
      }
      // What is still flat, and what changed, is looked at again.
      changed.insert(changed.end(), candidates.begin(), candidates.end());
      std::sort(changed.begin(), changed.end());
      changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
      candidates.clear();
      for (const std::uint32_t i : changed) {
        if (!dead[i] && flatness(mesh.positions, triangles[i]).flat) candidates.push_back(i);
      }
    }
    std::vector<Corner> kept;
    kept.reserve(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (!dead[i]) kept.push_back(triangles[i]);
    }
    triangles = std::move(kept);
    drop_repeats(triangles, stats);
    for (const Corner& t : triangles) stats.left += flatness(mesh.positions, t).flat ? 1 : 0;
  }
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
