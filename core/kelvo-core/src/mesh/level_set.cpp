// Marching tetrahedra over a padded regular grid. Each cube is cut into the six tetrahedra round
// its diagonal from the lowest to the highest corner; neighbouring cubes then cut their shared face
// along the same diagonal, so one vertex per crossed grid edge serves every tetrahedron that meets
// there and the surface comes out closed. Two layers of samples and the vertex slots of one slab
// are all the memory held besides the surface.
#include "mesh/level_set.hpp"

#include "mesh/clean_triangles.hpp"
#include "mesh/stopping.hpp"
#include "parallel_ranges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace kelvo::mesh {

namespace {

// A tetrahedron edge as the two vertex positions (0-3) it joins.
struct TetEdge {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
};

struct TetCase {
  std::uint8_t triangles = 0;
  std::array<std::array<TetEdge, 3>, 2> edges{};
};

bool even_permutation(const std::array<int, 4>& order) {
  int inversions = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) inversions += order[i] > order[j] ? 1 : 0;
  }
  return inversions % 2 == 0;
}

// The even ordering of the four vertices that starts with the given ones (one or two of them).
std::array<int, 4> even_order_starting(const std::vector<int>& first) {
  std::array<int, 4> order{0, 1, 2, 3};
  do {
    if (std::equal(first.begin(), first.end(), order.begin()) && even_permutation(order)) return order;
  } while (std::next_permutation(order.begin(), order.end()));
  return {0, 1, 2, 3};
}

// Per mask of inside vertices of a positively oriented tetrahedron, the triangles with their
// normals pointing out of the solid.
std::array<TetCase, 16> make_tet_cases() {
  std::array<TetCase, 16> cases{};
  for (int mask = 1; mask < 15; ++mask) {
    std::vector<int> inside;
    std::vector<int> outside;
    for (int v = 0; v < 4; ++v) ((mask >> v) & 1 ? inside : outside).push_back(v);
    TetCase& c = cases[static_cast<std::size_t>(mask)];
    const auto edge = [](int a, int b) { return TetEdge{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}; };
    if (inside.size() == 1 || outside.size() == 1) {
      const int lone = inside.size() == 1 ? inside[0] : outside[0];
      const std::array<int, 4> o = even_order_starting({lone});
      c.triangles = 1;
      c.edges[0] = inside.size() == 1 ? std::array{edge(o[0], o[1]), edge(o[0], o[2]), edge(o[0], o[3])}
                                      : std::array{edge(o[0], o[1]), edge(o[0], o[3]), edge(o[0], o[2])};
    } else {
      // Inside i, j and outside k, l in an even order: the quad (ik, il, jl, jk).
      std::array<int, 4> o = even_order_starting({inside[0], inside[1]});
      if (o[0] != inside[0] || o[1] != inside[1]) o = even_order_starting({inside[1], inside[0]});
      c.triangles = 2;
      c.edges[0] = {edge(o[0], o[2]), edge(o[0], o[3]), edge(o[1], o[3])};
      c.edges[1] = {edge(o[0], o[2]), edge(o[1], o[3]), edge(o[1], o[2])};
    }
  }
  return cases;
}

const std::array<TetCase, 16>& tet_cases() {
  static const std::array<TetCase, 16> cases = make_tet_cases();
  return cases;
}

// The six tetrahedra of a cube as cube corners (bit 0 x, bit 1 y, bit 2 z), positively oriented.
std::array<std::array<std::uint8_t, 4>, 6> make_cube_tets() {
  std::array<std::array<std::uint8_t, 4>, 6> tets{};
  std::array<int, 3> axes{0, 1, 2};
  std::size_t t = 0;
  do {
    const auto a = static_cast<std::uint8_t>(1 << axes[0]);
    const auto ab = static_cast<std::uint8_t>(a | (1 << axes[1]));
    int inversions = (axes[0] > axes[1]) + (axes[0] > axes[2]) + (axes[1] > axes[2]);
    tets[t++] = inversions % 2 == 0 ? std::array<std::uint8_t, 4>{0, a, ab, 7}
                                    : std::array<std::uint8_t, 4>{a, 0, ab, 7};
  } while (std::next_permutation(axes.begin(), axes.end()));
  return tets;
}

constexpr std::uint32_t kNoVertex = ~std::uint32_t{0};

// A vertex on a grid edge of a slab's first or last layer, by its slot in that layer: the slab
// below or above makes the same vertex, to the bit, from the same two samples.
struct LayerVertex {
  std::size_t slot = 0;
  std::uint32_t vertex = 0;
};

// What one run of slabs makes: its own vertices and triangles, the vertices of its first and last
// layers, and how many triangles it needs.
struct SlabRun {
  Triangles triangles;
  std::vector<LayerVertex> first_layer;
  std::vector<LayerVertex> last_layer;
  std::uint64_t made = 0;
};

class Mesher {
 public:
  // Marches the slabs from `first` up to (not including) `end`; slab k lies between layers k and
  // k + 1, from -1 to counts[2] - 1. `made_by_all` counts the triangles of every run at once, so
  // that each stops keeping them once all together pass the limit.
  Mesher(const LevelSetSampler& sampler, const Vec3& low, double cell, std::array<std::int64_t, 3> counts,
         double tolerance, std::uint64_t limit, std::int64_t first, std::int64_t end,
         std::atomic<std::uint64_t>& made_by_all, SlabRun& out)
      : sampler_(sampler),
        low_(low),
        cell_(cell),
        counts_(counts),
        tolerance_(tolerance),
        limit_(limit),
        first_(first),
        end_(end),
        made_by_all_(made_by_all),
        run_(out),
        out_(out.triangles),
        width_(counts[0] + 2),
        height_(counts[1] + 2),
        layer_size_(static_cast<std::size_t>(width_ * height_)),
        tets_(make_cube_tets()) {
    for (auto& layer : values_) layer.assign(layer_size_, 0.0);
    for (auto& plane : plane_slots_) plane.assign(3 * layer_size_, kNoVertex);
    cross_slots_.assign(4 * layer_size_, kNoVertex);
  }

  // The triangles the run needs, whether kept or, past the limit, only counted.
  std::uint64_t run() {
    sample_layer(first_, values_[0]);
    for (std::int64_t k = first_; k < end_; ++k) {
      sample_layer(k + 1, values_[1]);
      march_slab(k);
      if (k == first_) {
        for (const std::size_t slot : touched_plane_[0]) run_.first_layer.push_back({slot, plane_slots_[0][slot]});
      }
      if (k + 1 == end_) {
        for (const std::size_t slot : touched_plane_[1]) run_.last_layer.push_back({slot, plane_slots_[1][slot]});
      }
      values_[0].swap(values_[1]);
      plane_slots_[0].swap(plane_slots_[1]);
      touched_plane_[0].swap(touched_plane_[1]);
      for (const std::size_t slot : touched_plane_[1]) plane_slots_[1][slot] = kNoVertex;
      touched_plane_[1].clear();
      for (const std::size_t slot : touched_cross_) cross_slots_[slot] = kNoVertex;
      touched_cross_.clear();
    }
    run_.made = made_;
    return made_;
  }

 private:
  bool real(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < counts_[0] && j < counts_[1] && k < counts_[2];
  }
  Vec3 position(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return {low_.x + static_cast<double>(i) * cell_, low_.y + static_cast<double>(j) * cell_,
            low_.z + static_cast<double>(k) * cell_};
  }
  // The sample, an exact zero or a value that is no number read as just outside.
  double sample(const Vec3& p) const {
    const double v = sampler_.value(p);
    return v == 0.0 || std::isnan(v) ? cell_ * 1e-6 : v;
  }

  void sample_layer(std::int64_t k, std::vector<double>& layer) const {
    // Points of the padding lie outside the solid, a cell's worth away from the level.
    for (std::int64_t j = -1; j <= counts_[1]; ++j) {
      for (std::int64_t i = -1; i <= counts_[0]; ++i) {
        layer[index(i, j)] = real(i, j, k) ? sample(position(i, j, k)) : cell_;
      }
    }
  }

  std::size_t index(std::int64_t i, std::int64_t j) const {
    return static_cast<std::size_t>((i + 1) + (j + 1) * width_);
  }

  // The vertex on the grid edge from the lower corner (i, j, k) along the direction mask.
  std::uint32_t vertex_on(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t slab, int direction,
                          double from_value, double to_value) {
    std::uint32_t* slot = nullptr;
    std::vector<std::size_t>* touched = nullptr;
    std::size_t at = 0;
    if (k > slab) {
      at = 3 * index(i, j) + static_cast<std::size_t>(direction - 1);
      slot = &plane_slots_[1][at];
      touched = &touched_plane_[1];
    } else if (direction & 4) {
      at = 4 * index(i, j) + static_cast<std::size_t>(direction - 4);
      slot = &cross_slots_[at];
      touched = &touched_cross_;
    } else {
      at = 3 * index(i, j) + static_cast<std::size_t>(direction - 1);
      slot = &plane_slots_[0][at];
      touched = &touched_plane_[0];
    }
    if (*slot != kNoVertex) return *slot;
    const std::int64_t di = direction & 1;
    const std::int64_t dj = (direction >> 1) & 1;
    const std::int64_t dk = (direction >> 2) & 1;
    const Vec3 a = position(i, j, k);
    const Vec3 b = position(i + di, j + dj, k + dk);
    const bool refine = real(i, j, k) && real(i + di, j + dj, k + dk);
    const double t = crossing(a, b, from_value, to_value, refine);
    const auto vertex = static_cast<std::uint32_t>(out_.positions.size() / 3);
    // A crossing within the tolerance of a grid point is put on it, to the bit, so that every cell
    // meeting the surface there shares the one point: otherwise their corners stand a rounding
    // error apart, with triangles between them that have no area.
    const double reach = tolerance_ / std::sqrt(dot3(sub3(b, a), sub3(b, a)));
    const Vec3 at_crossing = !(t > reach)        ? a
                             : !(t < 1.0 - reach) ? b
                                                  : Vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    out_.positions.insert(out_.positions.end(), {at_crossing.x, at_crossing.y, at_crossing.z});
    *slot = vertex;
    touched->push_back(at);
    return vertex;
  }

  // Where along a to b the value crosses zero: linear, then secant steps kept inside the bracket
  // (the Illinois rule) until a step moves less than the tolerance.
  double crossing(const Vec3& a, const Vec3& b, double fa, double fb, bool refine) const {
    double ta = 0.0;
    double tb = 1.0;
    double t = fa / (fa - fb);
    if (!refine) return t;
    const Vec3 along{b.x - a.x, b.y - a.y, b.z - a.z};
    const double span = std::sqrt(dot3(along, along));
    int kept_side = 0;
    for (int step = 0; step < 8; ++step) {
      const double fx = sample({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
      if ((fx < 0.0) == (fa < 0.0)) {
        ta = t;
        fa = fx;
        if (kept_side == -1) fb /= 2;
        kept_side = -1;
      } else {
        tb = t;
        fb = fx;
        if (kept_side == 1) fa /= 2;
        kept_side = 1;
      }
      const double next = ta + (tb - ta) * fa / (fa - fb);
      const double moved = std::abs(next - t) * span;
      t = next;
      if (!(moved >= tolerance_)) break;
    }
    return t;
  }

  void march_slab(std::int64_t k) {
    const std::array<TetCase, 16>& cases = tet_cases();
    const std::vector<double>& lower = values_[0];
    const std::vector<double>& upper = values_[1];
    for (std::int64_t j = -1; j < counts_[1]; ++j) {
      std::uint64_t row_made = 0;
      for (std::int64_t i = -1; i < counts_[0]; ++i) {
        double corner[8];
        const std::size_t base = index(i, j);
        corner[0] = lower[base];
        corner[1] = lower[base + 1];
        corner[2] = lower[base + static_cast<std::size_t>(width_)];
        corner[3] = lower[base + static_cast<std::size_t>(width_) + 1];
        corner[4] = upper[base];
        corner[5] = upper[base + 1];
        corner[6] = upper[base + static_cast<std::size_t>(width_)];
        corner[7] = upper[base + static_cast<std::size_t>(width_) + 1];
        unsigned inside = 0;
        for (unsigned c = 0; c < 8; ++c) inside |= (corner[c] < 0.0 ? 1u : 0u) << c;
        if (inside == 0 || inside == 255) continue;
        for (const auto& tet : tets_) {
          unsigned mask = 0;
          for (unsigned v = 0; v < 4; ++v) mask |= ((inside >> tet[v]) & 1u) << v;
          const TetCase& c = cases[mask];
          made_ += c.triangles;
          row_made += c.triangles;
          // Past the limit the triangles are only counted: a case's count needs no vertex.
          if (over_limit_) continue;
          for (std::uint8_t t = 0; t < c.triangles; ++t) {
            std::uint32_t triangle[3];
            for (int e = 0; e < 3; ++e) {
              const std::uint8_t from = tet[c.edges[t][static_cast<std::size_t>(e)].a];
              const std::uint8_t to = tet[c.edges[t][static_cast<std::size_t>(e)].b];
              // Corners along a Kuhn path: the lower one's bits are a subset of the higher one's.
              const std::uint8_t low = (from & to) == from ? from : to;
              const std::uint8_t high = low == from ? to : from;
              triangle[e] = vertex_on(i + (low & 1), j + ((low >> 1) & 1), k + ((low >> 2) & 1), k, high ^ low,
                                      corner[low], corner[high]);
            }
            out_.triangles.insert(out_.triangles.end(), {triangle[0], triangle[1], triangle[2]});
          }
        }
      }
      // Counted together a row at a time: the runs share the count, not each triangle's.
      if (row_made > 0 && made_by_all_.fetch_add(row_made, std::memory_order_relaxed) + row_made > limit_) {
        over_limit_ = true;
      }
      if (over_limit_ && !out_.positions.empty()) out_ = {};
    }
  }

  const LevelSetSampler& sampler_;
  Vec3 low_;
  double cell_;
  std::array<std::int64_t, 3> counts_;
  double tolerance_;
  std::uint64_t limit_;
  std::int64_t first_;
  std::int64_t end_;
  std::uint64_t made_ = 0;
  bool over_limit_ = false;
  std::atomic<std::uint64_t>& made_by_all_;
  SlabRun& run_;
  Triangles& out_;
  std::int64_t width_;
  std::int64_t height_;
  std::size_t layer_size_;
  std::array<std::array<std::uint8_t, 4>, 6> tets_;
  std::array<std::vector<double>, 2> values_;
  std::array<std::vector<std::uint32_t>, 2> plane_slots_;  // x, y and xy edges of a layer's points
  std::vector<std::uint32_t> cross_slots_;                 // z, xz, yz and xyz edges up from the lower layer
  std::array<std::vector<std::size_t>, 2> touched_plane_;
  std::vector<std::size_t> touched_cross_;
};

class FieldSampler final : public LevelSetSampler {
 public:
  explicit FieldSampler(const std::vector<field::Node>& nodes) : nodes_(nodes) {}
  double value(const Vec3& p) const override { return field::evaluate(nodes_, p); }

 private:
  const std::vector<field::Node>& nodes_;
};

// Slabs are marched in runs of this many, whatever the cores: the runs and the order they are
// joined in fix the result, which is the same bytes as one run over every slab.
constexpr std::int64_t kSlabsPerRun = 8;

// The runs joined in slab order. A vertex of a run's first layer is the one the run below made on
// its last layer, and takes that one's number; every other vertex is numbered on in the order its
// run made it, which is the order one run over every slab makes them in.
void join_runs(std::vector<SlabRun>& runs, Triangles& out) {
  std::size_t positions = 0;
  std::size_t triangles = 0;
  for (const SlabRun& run : runs) {
    positions += run.triangles.positions.size();
    triangles += run.triangles.triangles.size();
  }
  out.positions.reserve(positions);
  out.triangles.reserve(triangles);
  std::vector<std::uint32_t> below;  // the run below's last-layer vertex numbers by slot
  std::vector<std::size_t> below_slots;
  std::vector<std::uint32_t> number;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SlabRun& run = runs[r];
    const std::size_t count = run.triangles.positions.size() / 3;
    number.assign(count, kNoVertex);
    for (const LayerVertex& shared : run.first_layer) {
      if (shared.slot < below.size() && below[shared.slot] != kNoVertex) number[shared.vertex] = below[shared.slot];
    }
    for (std::size_t v = 0; v < count; ++v) {
      if (number[v] != kNoVertex) continue;
      number[v] = static_cast<std::uint32_t>(out.positions.size() / 3);
      out.positions.insert(out.positions.end(), run.triangles.positions.begin() + static_cast<std::ptrdiff_t>(3 * v),
                           run.triangles.positions.begin() + static_cast<std::ptrdiff_t>(3 * v + 3));
    }
    for (const std::uint32_t v : run.triangles.triangles) out.triangles.push_back(number[v]);
    for (const std::size_t slot : below_slots) below[slot] = kNoVertex;
    below_slots.clear();
    for (const LayerVertex& last : run.last_layer) {
      if (last.slot >= below.size()) below.resize(last.slot + 1, kNoVertex);
      below[last.slot] = number[last.vertex];
      below_slots.push_back(last.slot);
    }
    run.triangles = {};
  }
}

// A layer of points, and so a slab's slots, is held whole: past this it is refused, not allocated.
constexpr double kMaxLayerPoints = 67108864.0;  // 2^26
constexpr double kMaxLayers = 16777216.0;       // 2^24

}  // namespace

void level_set_failure_reason(Reason& reason, const std::exception& failure) {
  reason.set("mesh.level_set.failed", "The level-set mesher failed: {because}", {{"because", failure.what()}});
}

void nothing_to_sample_reason(Reason& reason) {
  reason.set("mesh.level_set.nothing_to_sample", "There is nothing to sample");
}

namespace {

FieldSurface level_set_surface(const LevelSetSampler& sampler, const Vec3& first, const Vec3& second, double cell,
                               double tolerance, std::uint64_t triangle_limit, bool parallel,
                               const std::stop_token& stop = {}) {
  FieldSurface surface;
  if (!(cell > 0.0)) {
    nothing_to_sample_reason(surface.reason);
    return surface;
  }
  const Vec3 low{std::min(first.x, second.x), std::min(first.y, second.y), std::min(first.z, second.z)};
  const Vec3 high{std::max(first.x, second.x), std::max(first.y, second.y), std::max(first.z, second.z)};
  std::array<double, 3> counts{};
  for (std::size_t axis = 0; axis < 3; ++axis) counts[axis] = std::ceil((high[axis] - low[axis]) / cell) + 1.0;
  const bool finite = std::all_of(counts.begin(), counts.end(), [](double n) { return std::isfinite(n); });
  if (!finite || (counts[0] + 2.0) * (counts[1] + 2.0) > kMaxLayerPoints || counts[2] > kMaxLayers) {
    surface.reason.set("mesh.level_set.grid_too_large",
                       "The sampling grid of {x} by {y} by {z} points is larger than the mesher takes",
                       {{"x", counts[0]}, {"y", counts[1]}, {"z", counts[2]}});
    return surface;
  }
  try {
    const std::array<std::int64_t, 3> points{static_cast<std::int64_t>(counts[0]),
                                             static_cast<std::int64_t>(counts[1]),
                                             static_cast<std::int64_t>(counts[2])};
    const std::int64_t slabs = points[2] + 1;
    const std::size_t run_count = parallel ? static_cast<std::size_t>((slabs + kSlabsPerRun - 1) / kSlabsPerRun) : 1;
    std::vector<SlabRun> runs(run_count);
    std::atomic<std::uint64_t> made_by_all{0};
    const auto march = [&](std::size_t r) {
      const std::int64_t first = -1 + static_cast<std::int64_t>(r) * kSlabsPerRun;
      const std::int64_t end = run_count == 1 ? points[2] : std::min(first + kSlabsPerRun, points[2]);
      Mesher(sampler, low, cell, points, tolerance, triangle_limit, first, end, made_by_all, runs[r]).run();
    };
    // Runs are handed out one at a time, so a core that meets little surface takes more of them.
    std::atomic<std::size_t> next{0};
    parallel::for_ranges(parallel::range_count(run_count, 1), 1, [&](std::size_t, std::size_t, std::size_t) {
      for (std::size_t r = next.fetch_add(1); r < run_count && !stop.stop_requested(); r = next.fetch_add(1)) march(r);
    });
    if (stop.stop_requested()) {
      stopped_reason(surface.reason);
      return surface;
    }
    std::uint64_t needed = 0;
    for (const SlabRun& run : runs) needed += run.made;
    if (needed <= triangle_limit && run_count == 1) surface.triangles = std::move(runs[0].triangles);
    if (needed <= triangle_limit && run_count > 1) join_runs(runs, surface.triangles);
    if (needed > triangle_limit) {
      surface.triangles = {};
      surface.triangles_needed = needed;
      surface.reason.set("mesh.level_set.too_many_triangles", "The surface needs more than {limit} triangles",
                         {{"limit", triangle_limit}});
      return surface;
    }
  } catch (const std::exception& failure) {
    surface.triangles = {};
    level_set_failure_reason(surface.reason, failure);
    return surface;
  }
  surface.ok = true;
  // Cells that meet the surface at a grid point each put a corner there: one vertex, and the
  // triangles between those corners go.
  clean_triangles(surface.triangles);
  const std::vector<double>& p = surface.triangles.positions;
  const std::vector<std::uint32_t>& t = surface.triangles.triangles;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vec3 a{p[3 * t[i]], p[3 * t[i] + 1], p[3 * t[i] + 2]};
    const Vec3 b{p[3 * t[i + 1]], p[3 * t[i + 1] + 1], p[3 * t[i + 1] + 2]};
    const Vec3 c{p[3 * t[i + 2]], p[3 * t[i + 2] + 1], p[3 * t[i + 2] + 2]};
    surface.volume += dot3(a, cross3(b, c)) / 6.0;
    const Vec3 n = cross3({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    surface.area += std::sqrt(dot3(n, n)) / 2.0;
  }
  return surface;
}

}  // namespace

FieldSurface mesh_level_set(const LevelSetSampler& sampler, const Vec3& first, const Vec3& second, double cell,
                            double tolerance, std::uint64_t triangle_limit) {
  return level_set_surface(sampler, first, second, cell, tolerance, triangle_limit, false);
}

FieldSurface field_surface(const std::vector<field::Node>& nodes, const field::Grid& grid, double tolerance,
                           std::uint64_t triangle_limit, std::stop_token stop) {
  if (nodes.empty() || !(grid.cell > 0.0)) {
    FieldSurface surface;
    nothing_to_sample_reason(surface.reason);
    return surface;
  }
  // A field's value reads only its nodes, so its slabs are marched on every core.
  return level_set_surface(FieldSampler(nodes), {grid.min_x, grid.min_y, grid.min_z},
                           {grid.max_x, grid.max_y, grid.max_z}, grid.cell, tolerance, triangle_limit, true, stop);
}

std::uint64_t estimate_field_triangles(const std::vector<field::Node>& nodes, const field::Grid& grid) {
  field::Grid coarse = grid;
  coarse.cell = 2 * grid.cell;
  // A limit of none keeps no triangle: the coarse grid is only counted.
  const FieldSurface counted = field_surface(nodes, coarse, 0.01 * coarse.cell, 0);
  return 4 * counted.triangles_needed;
}

}  // namespace kelvo::mesh
