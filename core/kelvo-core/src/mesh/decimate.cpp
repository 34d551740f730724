/*
 * Reduces a triangle mesh by collapsing edges, cheapest first, the cost being the area-weighted
 * squared distance of the merged corner from the planes its two ends have gathered. decimate welds
 * the input, classifies its corners, has one Decimation run down to the target, then compacts and
 * cleans the result. Within it, run fills the quadrics and the heap, plan prices an edge, and
 * collapse tests a popped edge against the mesh as it now stands, applies it and prices the
 * survivor's edges anew. Stamps tie heap to mesh: a candidate counts only while neither end has
 * changed. A stop reported by the shared WorkGauge discards the partial mesh.
 */
#include "mesh/clean_triangles.hpp"
#include "mesh/decimate.hpp"
#include "mesh/stopping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>

#include "surface_weld.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace decimate_detail {

using weld::Corners;
using namespace vector_ops;

// The ten distinct entries of a symmetric 4 x 4 matrix: q00 q01 q02 q03 q11 q12 q13 q22 q23 q33.
struct Quadric {
  std::array<double, 10> q{};

  Quadric& operator+=(const Quadric& o) {
    for (std::size_t i = 0; i < q.size(); ++i) q[i] += o.q[i];
    return *this;
  }
};

Quadric operator+(Quadric a, const Quadric& b) { return a += b; }

// Evaluates the quadric at (x, y, z, 1). A triangle of area 2 in the plane z = 0 leaves only q22 =
// 2, so a point at height 3 costs 2 * 3 * 3 = 18.
double quadric_error(const Quadric& Q, const Vec3& p) {
  const auto& q = Q.q;
  const double x = p.x, y = p.y, z = p.z;
  const double e = q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y +
                   2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
  // The exact value is a weighted sum of squares; only rounding can take it below zero, and a
  // negative cost would jump the heap's order.
  return e < 0 ? 0 : e;
}

// An edge with its price and the place its ends would merge at, valid only while both stamps still
// match the corners' own.
struct Candidate {
  double cost;
  std::uint32_t lo, hi;
  std::uint32_t stamp_lo, stamp_hi;
  Vec3 place;
};

// The heap yields the smallest (cost, lo, hi); nothing else takes part in the order.
struct Later {
  bool operator()(const Candidate& a, const Candidate& b) const {
    // priority_queue keeps its greatest element on top, so "greater" here means "later": of costs
    // 0.2 and 0.5, the 0.2 comes off first.
    if (a.cost != b.cost) return a.cost > b.cost;
    if (a.lo != b.lo) return a.lo > b.lo;
    return a.hi > b.hi;
  }
};

class Decimation {
 public:
  Decimation(weld::WeldedTriangles welded, std::vector<char> fixed, double tolerance, WorkGauge& gauge)
      : points_(std::move(welded.points)),
        triangles_(std::move(welded.triangles)),
        fixed_(std::move(fixed)),
        tolerance_(tolerance),
        gauge_(gauge) {}

  std::uint64_t run(std::uint64_t target, const std::vector<std::uint64_t>& edges) {
    centre();
    const std::size_t n = points_.size();
    incidence_.assign(n, {});
    quadrics_.assign(n, {});
    for (std::uint32_t t = 0; t < triangles_.size(); ++t) {
      // The 0 returned on a stop is no result: decimate asks the gauge again after run and drops
      // everything.
      if (gauge_.step()) return 0;
      const Corners& c = triangles_[t];
      for (std::uint32_t v : c) incidence_[v].push_back(t);
      const Vec3 normal = cross3(sub3(centred_[c[1]], centred_[c[0]]), sub3(centred_[c[2]], centred_[c[0]]));
      const double length = length3(normal);
      // A triangle without area has no plane to add, but it is already in the incidence lists and
      // so still counts in the checks on neighbours. The negated test also catches NaN.
      if (!(length > 0)) continue;
      const Vec3 u = scale3(normal, 1 / length);
      const double d = -dot3(u, centred_[c[0]]);
      const double area = length / 2;
      const Quadric plane{{area * u.x * u.x, area * u.x * u.y, area * u.x * u.z, area * u.x * d, area * u.y * u.y,
                           area * u.y * u.z, area * u.y * d, area * u.z * u.z, area * u.z * d, area * d * d}};
      for (std::uint32_t v : c) quadrics_[v] += plane;
    }
    stamp_.assign(n, 0);
    vertex_alive_.assign(n, 1);
    moved_.assign(n, 0);
    triangle_alive_.assign(triangles_.size(), 1);
    std::uint64_t live = triangles_.size();

    // Every edge once; the heap's order, not the order of pushing, decides what collapses first.
    std::vector<Candidate> first;
    first.reserve(edges.size());
    for (std::uint64_t key : edges) {
      if (gauge_.step()) return 0;
      const std::uint32_t a = weld::key_low(key), b = weld::key_high(key);
      // An edge between two fixed corners can't collapse, since neither may move or vanish; with
      // one fixed end it can, onto that end.
      if (!(fixed_[a] && fixed_[b])) first.push_back(plan(a, b));
    }
    heap_ = Heap(Later{}, std::move(first));

    std::uint64_t collapses = 0;
    while (live > target && !heap_.empty()) {
      if (gauge_.step()) return 0;
      const Candidate c = heap_.top();
      heap_.pop();
      // A refused candidate is not put back. Its edge gets another chance only if a later collapse
      // keeps one of its ends and prices that corner's ring again.
      if (!collapse(c)) continue;
      // collapse succeeds only on an edge with exactly two live triangles, and both go. The count
      // can therefore pass the target by one: from 12 with a target of 7 it runs 10, 8, 6.
      live -= 2;
      ++collapses;
    }
    return collapses;
  }

  // Moved corners back in place; the others keep their welded coordinates bit for bit.
  void restore(std::vector<Vec3>& out) const {
    // out must already hold as many points as points_, as it is written by index. Removed corners
    // are written too; no live triangle refers to them.
    for (std::size_t v = 0; v < points_.size(); ++v) {
      out[v] = moved_[v] ? add3(place_[v], centroid_) : points_[v];
    }
  }

  const std::vector<Corners>& triangles() const { return triangles_; }
  bool triangle_alive(std::size_t t) const { return triangle_alive_[t] != 0; }
  const std::vector<Vec3>& points() const { return points_; }

 private:
  // Working about the centroid keeps coordinates small, so the products in the quadrics lose less
  // to rounding when a mesh lies far from the origin. place_ starts as a copy and follows the
  // collapses, while centred_ keeps the starting positions.
  void centre() {
    Vec3 sum{};
    for (const Vec3& p : points_) sum = add3(sum, p);
    centroid_ = points_.empty() ? Vec3{} : scale3(sum, 1.0 / static_cast<double>(points_.size()));
    centred_.resize(points_.size());
    for (std::size_t v = 0; v < points_.size(); ++v) centred_[v] = sub3(points_[v], centroid_);
    place_ = centred_;
  }

  // Prices the edge at the best place for the merged corner. A fixed end dictates the place
  // whatever it costs; callers leave out edges with both ends fixed.
  Candidate plan(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    const Quadric Q = quadrics_[lo] + quadrics_[hi];
    Vec3 place;
    if (fixed_[lo]) {
      place = place_[lo];
    } else if (fixed_[hi]) {
      place = place_[hi];
    } else {
      const Vec3 mid = scale3(add3(place_[lo], place_[hi]), 0.5);
      place = place_[lo];
      double best = quadric_error(Q, place);
      // The strict comparison lets ties stay with the lower corner, then the higher one, so a
      // corner isn't moved for no gain, as on a flat patch where all three places cost 0.
      for (const Vec3& other : {place_[hi], mid}) {
        const double e = quadric_error(Q, other);
        if (e < best) {
          best = e;
          place = other;
        }
      }
      const auto& q = Q.q;
      const double trace = q[0] + q[4] + q[7];
      if (trace > 0) {
        // Cramer's rule on [[q00 q01 q02] [q01 q11 q12] [q02 q12 q22]] v = -(q03 q13 q23).
        const double det = q[0] * (q[4] * q[7] - q[5] * q[5]) - q[1] * (q[1] * q[7] - q[5] * q[2]) +
                           q[2] * (q[1] * q[5] - q[4] * q[2]);
        // The bound is relative to the trace cubed, so it doesn't depend on the mesh's scale.
        // Three perpendicular planes of area 1 give det 1 against 2.7e-7 and are solved; coplanar
        // triangles give a determinant near 0, where the minimum is not a single point and the
        // division would be unstable.
        if (std::abs(det) > 1e-8 * trace * trace * trace) {
          const double r0 = -q[3], r1 = -q[6], r2 = -q[8];
          const double dx = r0 * (q[4] * q[7] - q[5] * q[5]) - q[1] * (r1 * q[7] - q[5] * r2) +
                            q[2] * (r1 * q[5] - q[4] * r2);
          const double dy = q[0] * (r1 * q[7] - r2 * q[5]) - r0 * (q[1] * q[7] - q[5] * q[2]) +
                            q[2] * (q[1] * r2 - r1 * q[2]);
          const double dz = q[0] * (q[4] * r2 - q[5] * r1) - q[1] * (q[1] * r2 - r1 * q[2]) +
                            r0 * (q[1] * q[5] - q[4] * q[2]);
          const Vec3 v{dx / det, dy / det, dz / det};
          const Vec3 edge = sub3(place_[hi], place_[lo]);
          const Vec3 off = sub3(v, mid);
          // The solved point is taken only within one edge length of the midpoint, since a nearly
          // singular system can put the minimum far away from the surface, and only if it beats
          // the ends and the midpoint.
          if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && dot3(edge, edge) >= dot3(off, off) &&
              quadric_error(Q, v) < best) {
            place = v;
          }
        }
      }
    }
    return {quadric_error(Q, place), lo, hi, stamp_[lo], stamp_[hi], place};
  }

  // Each plane enters a quadric weighted by its triangle's area, and the unit normals make the trace
  // of the quadric's 3 x 3 part that area's sum: cost over trace is the mean squared distance.
  bool within_tolerance(const Candidate& c) const {
    // The matching stamps checked before this guarantee the same quadrics that plan used. With a
    // summed area of 4 and a tolerance of 0.5, a cost up to 0.25 * 4 = 1 passes.
    const Quadric Q = quadrics_[c.lo] + quadrics_[c.hi];
    const double area = Q.q[0] + Q.q[4] + Q.q[7];
    return c.cost <= tolerance_ * tolerance_ * area;
  }

  bool has(std::uint32_t t, std::uint32_t v) const {
    const Corners& c = triangles_[t];
    return c[0] == v || c[1] == v || c[2] == v;
  }

  // The distinct corners other than v of its live triangles, ascending.
  void ring(std::uint32_t v, std::vector<std::uint32_t>& out) const {
    out.clear();
    for (std::uint32_t t : incidence_[v]) {
      if (!triangle_alive_[t]) continue;
      for (std::uint32_t w : triangles_[t]) {
        if (w != v) out.push_back(w);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // Tells whether moving lo and hi to p would turn the triangle's normal by a right angle or more,
  // or shrink its area to 1e-12 of what it was (1e-24 on squared lengths). A triangle already
  // without area has no direction to lose and never blocks a collapse.
  bool folds(std::uint32_t t, std::uint32_t lo, std::uint32_t hi, const Vec3& p) const {
    const Corners& c = triangles_[t];
    const Vec3 p0 = place_[c[0]], p1 = place_[c[1]], p2 = place_[c[2]];
    const Vec3 n = cross3(sub3(p1, p0), sub3(p2, p0));
    const double nn = dot3(n, n);
    if (!(nn > 0)) return false;
    const auto at = [&](std::uint32_t v, const Vec3& now) { return v == lo || v == hi ? p : now; };
    const Vec3 q0 = at(c[0], p0), q1 = at(c[1], p1), q2 = at(c[2], p2);
    const Vec3 m = cross3(sub3(q1, q0), sub3(q2, q0));
    return dot3(m, m) <= 1e-24 * nn || dot3(m, n) <= 0;
  }

  // Makes all its checks before changing anything, so a false return leaves the mesh as it was.
  bool collapse(const Candidate& c) {
    const std::uint32_t lo = c.lo, hi = c.hi;
    if (!vertex_alive_[lo] || !vertex_alive_[hi] || stamp_[lo] != c.stamp_lo || stamp_[hi] != c.stamp_hi) return false;
    if (tolerance_ > 0 && !within_tolerance(c)) return false;
    shared_.clear();
    for (std::uint32_t t : incidence_[lo]) {
      if (triangle_alive_[t] && has(t, hi)) shared_.push_back(t);
    }
    std::sort(shared_.begin(), shared_.end());
    shared_.erase(std::unique(shared_.begin(), shared_.end()), shared_.end());
    // One shared triangle means a border edge, three or more an edge where several sheets meet;
    // both are refused.
    if (shared_.size() != 2) return false;
    const auto opposite = [&](std::uint32_t t) {
      for (std::uint32_t w : triangles_[t]) {
        if (w != lo && w != hi) return w;
      }
      return lo;
    };
    const std::uint32_t o0 = opposite(shared_[0]), o1 = opposite(shared_[1]);
    if (o0 == o1) return false;

    ring(lo, ring_lo_);
    ring(hi, ring_hi_);
    common_.clear();
    std::set_intersection(ring_lo_.begin(), ring_lo_.end(), ring_hi_.begin(), ring_hi_.end(),
                          std::back_inserter(common_));
    // The ends may share no neighbour but the two opposite corners; any other would leave separate
    // parts of the surface pinched together along one edge.
    if (common_.size() != 2 || common_[0] != std::min(o0, o1) || common_[1] != std::max(o0, o1)) return false;

    const auto spans_opposites = [&](std::uint32_t v) {
      for (std::uint32_t t : incidence_[v]) {
        if (triangle_alive_[t] && has(t, o0) && has(t, o1)) return true;
      }
      return false;
    };
    // Triangles (lo, o0, o1) and (hi, o0, o1) would land on the same three corners. A closed
    // tetrahedron passes the ring test and is stopped here, so it keeps its four triangles even
    // with a target of 0.
    if (spans_opposites(lo) && spans_opposites(hi)) return false;

    for (std::uint32_t v : {lo, hi}) {
      for (std::uint32_t t : incidence_[v]) {
        // Triangles on the edge itself vanish with it, so only the others can fold.
        if (!triangle_alive_[t] || (has(t, lo) && has(t, hi))) continue;
        if (folds(t, lo, hi, c.place)) return false;
      }
    }

    // The surviving corner is chosen so that a fixed end stays, and so that an end already at the
    // chosen place keeps its coordinates without being marked as moved.
    std::uint32_t k = lo;
    if (fixed_[lo]) {
      k = lo;
    } else if (fixed_[hi]) {
      k = hi;
    } else if (c.place == place_[hi]) {
      k = hi;
    }
    const std::uint32_t r = k == lo ? hi : lo;
    if (!(c.place == place_[k])) {
      place_[k] = c.place;
      moved_[k] = 1;
    }
    // The survivor answers for the planes of both ends, so error builds up over successive
    // collapses instead of starting afresh.
    quadrics_[k] += quadrics_[r];
    // The opposite corners' incidence lists still name these two triangles, which is why readers
    // of incidence_ test triangle_alive_.
    for (std::uint32_t t : shared_) triangle_alive_[t] = 0;
    for (std::uint32_t t : incidence_[r]) {
      if (!triangle_alive_[t]) continue;
      for (std::uint32_t& w : triangles_[t]) {
        if (w == r) w = k;
      }
      incidence_[k].push_back(t);
    }
    incidence_[r].clear();
    incidence_[r].shrink_to_fit();
    vertex_alive_[r] = 0;
    std::vector<std::uint32_t>& kept = incidence_[k];
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](std::uint32_t t) { return !triangle_alive_[t]; }),
               kept.end());
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // Makes every heap entry that names k stale; the loop below pushes fresh ones, so the bump
    // must come before plan reads the stamp.
    ++stamp_[k];

    ring(k, ring_lo_);
    for (std::uint32_t w : ring_lo_) {
      if (!(fixed_[k] && fixed_[w])) heap_.push(plan(k, w));
    }
    return true;
  }

  std::vector<Vec3> points_;
  std::vector<Corners> triangles_;
  std::vector<char> fixed_;
  double tolerance_ = 0;  // 0: unbounded
  Vec3 centroid_{};
  std::vector<Vec3> centred_;
  std::vector<Vec3> place_;
  std::vector<std::vector<std::uint32_t>> incidence_;
  WorkGauge& gauge_;
  std::vector<Quadric> quadrics_;
  std::vector<std::uint32_t> stamp_;
  std::vector<char> vertex_alive_, moved_, triangle_alive_;
  // Stale candidates stay in the heap and are told by their stamps when they come off it.
  using Heap = std::priority_queue<Candidate, std::vector<Candidate>, Later>;
  Heap heap_;
  std::vector<std::uint32_t> shared_, ring_lo_, ring_hi_, common_;
};

double box_diagonal(const std::vector<Vec3>& points) {
  if (points.empty()) return 0;
  Vec3 low = points.front(), high = points.front();
  for (const Vec3& p : points) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return length3(sub3(high, low));
}

}  // namespace decimate_detail

bool decimate(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices, std::uint64_t target,
              DecimateStats& stats, bool keep_shape) {
  using namespace decimate_detail;
  stats = {};
  WorkGauge gauge("the decimation");
  // A stop is reported as success with stats.stopped set; only the triangle count before the work
  // survives, and the mesh is left empty.
  const auto stopped = [&] {
    const std::uint64_t before = stats.triangles_before;
    stats = {};
    stats.triangles_before = before;
    stats.stopped = true;
    return true;
  };
  weld::WeldedTriangles welded;
  if (!weld_triangles(positions, indices, welded, &gauge)) return false;
  if (gauge.ask()) return stopped();
  stats.triangles_before = welded.triangles.size();
  weld::CornerClasses classes = weld::classify_corners(welded, &gauge);
  if (gauge.ask()) return stopped();
  stats.fixed_corners = classes.fixed_count;
  // Without keep_shape the tolerance stays 0, which collapse reads as no bound. With it, the heap
  // can run dry before the target is reached.
  if (keep_shape) stats.tolerance = shape_tolerance_fraction * box_diagonal(welded.points);
  if (target >= welded.triangles.size()) {
    weld::compact(welded.points, welded.triangles, [](std::size_t) { return true; }, stats.mesh.positions,
                  stats.mesh.triangles);
    return true;
  }
  Decimation work(std::move(welded), std::move(classes.fixed), stats.tolerance, gauge);
  stats.collapses = work.run(target, classes.edges);
  if (gauge.ask()) return stopped();
  std::vector<Vec3> out(work.points().size());
  work.restore(out);
  weld::compact(out, work.triangles(), [&](std::size_t t) { return work.triangle_alive(t); }, stats.mesh.positions,
                stats.mesh.triangles, &gauge);
  if (gauge.ask()) return stopped();
  // Merged places can leave flat triangles or coinciding points. Cleaning may remove more
  // triangles, which stats.collapses does not count.
  clean_triangles(stats.mesh);
  return true;
}

}  // namespace kelvo::mesh
