#include "mesh/clean_triangles.hpp"
#include "mesh/remesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_set>
#include <utility>

#include "mesh/signed_distance.hpp"
#include "mesh/solid.hpp"
#include "mesh/stopping.hpp"
#include "key_sort.hpp"
#include "surface_weld.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace remesh_detail {

using weld::Corners;
using weld::edge_key;
using weld::key_high;
using weld::key_low;
using namespace vector_ops;

Vec3 triangle_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) { return cross3(sub3(p1, p0), sub3(p2, p0)); }

// What the remesh counts on its gauge, each in units of about what one look at an edge's length
// costs, so that a count stands for about the same time in every pass: a sort's key, one triangle
// of the input clipped to see how far a new one lies from it, the rings and normals an edge or
// corner that may change is weighed with, and a search for the input's nearest surface point.
constexpr std::uint64_t kLook = 1;
constexpr std::uint64_t kKey = 2;
constexpr std::uint64_t kClip = 16;
constexpr std::uint64_t kWeigh = 128;
constexpr std::uint64_t kNearest = 512;  // the input's surface point nearest a point, cells round it searched

// The share of a triangle's area the input's triangles seen from it may fall short of covering, for
// the rounding of the pieces they cover.
constexpr double kCoverSlack = 1e-9;

double squared_distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = sub3(a, b);
  return dot3(d, d);
}

// The working mesh of one call. Triangles are never taken out of the list, only marked dead, and
// vertices are only marked removed, so every number stays valid to the end.
class Remesher {
 public:
  Remesher(weld::WeldedTriangles welded, const weld::CornerClasses& classes, WorkGauge& gauge)
      : gauge_(gauge),
        points_(std::move(welded.points)),
        triangles_(std::move(welded.triangles)),
        alive_(triangles_.size(), 1),
        fixed_(classes.fixed),
        boundary_(classes.boundary),
        removed_(points_.size(), 0),
        crease_count_(points_.size(), 0),
        incidence_(points_.size()) {
    for (std::uint32_t t = 0; t < triangles_.size(); ++t) {
      if (!weld::distinct(triangles_[t])) continue;
      for (std::uint32_t v : triangles_[t]) incidence_[v].push_back(t);
    }
  }

  const std::vector<Vec3>& points() const { return points_; }
  const std::vector<Corners>& triangles() const { return triangles_; }
  const std::vector<char>& alive() const { return alive_; }

  std::uint64_t find_creases(double crease_angle) {
    // A move that turns a triangle as far as a crease folds the surface there, however it stays
    // on the same side: a flip across the rim of a disc that stands a triangle up square to the
    // disc leaves it passing through its neighbours.
    turn_cos_ = std::cos(std::numbers::pi * std::min(crease_angle, 90.0) / 180);
    if (!(crease_angle < 180)) return 0;
    const double limit = std::cos(std::numbers::pi * crease_angle / 180);
    std::vector<std::uint32_t> around;
    for (const Corners& t : triangles_) {
      if (gauge_.step(kWeigh)) return 0;
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t a = t[e], b = t[(e + 1) % 3];
        if (a == b || creases_.contains(edge_key(a, b))) continue;
        edge_triangles(a, b, around);
        if (around.size() != 2) continue;
        const Vec3 n1 = normal(around[0]), n2 = normal(around[1]);
        const double l1 = length3(n1), l2 = length3(n2);
        if (!(l1 > 0) || !(l2 > 0)) continue;
        if (dot3(n1, n2) / (l1 * l2) <= limit) creases_.insert(edge_key(a, b));
      }
    }
    for (std::uint64_t key : creases_) {
      ++crease_count_[key_low(key)];
      ++crease_count_[key_high(key)];
    }
    return creases_.size();
  }

  void run(double target, const RemeshOptions& options, RemeshStats& stats) {
    reference_points_ = points_;
    reference_triangles_ = triangles_;
    grid_.build(reference_points_, reference_triangles_, std::max(stats.lengths_before.mean, target), &gauge_);
    if (gauge_.stopped()) return;
    target_ = target;
    const double bound = options.surface_share * target;
    bound_ = std::isfinite(bound) ? bound : kInf;
    // The input's own triangles lie on its surface.
    room_.assign(triangles_.size(), bound_);
    reference_incidence_.assign(reference_points_.size(), {});
    for (std::uint32_t t = 0; t < reference_triangles_.size(); ++t) {
      if (gauge_.step(kWeigh / 8)) return;
      if (!weld::distinct(reference_triangles_[t])) continue;
      for (const std::uint32_t v : reference_triangles_[t]) reference_incidence_[v].push_back(t);
    }
    reference_neighbours_.assign(reference_triangles_.size(), {UINT32_MAX, UINT32_MAX, UINT32_MAX});
    for (std::uint32_t t = 0; t < reference_triangles_.size(); ++t) {
      if (gauge_.step(kWeigh)) return;
      const Corners& c = reference_triangles_[t];
      if (!weld::distinct(c)) continue;
      for (int e = 0; e < 3; ++e) {
        std::uint32_t across = UINT32_MAX;
        int sharing = 0;
        for (const std::uint32_t other : reference_incidence_[c[e]]) {
          const Corners& o = reference_triangles_[other];
          if (other == t || std::find(o.begin(), o.end(), c[(e + 1) % 3]) == o.end()) continue;
          across = other;
          ++sharing;
        }
        if (sharing == 1) reference_neighbours_[t][e] = across;
      }
    }
    visited_.assign(reference_triangles_.size(), 0);
    reference_normals_.clear();
    for (const Corners& t : reference_triangles_) {
      if (gauge_.step(kWeigh / 16)) return;
      reference_normals_.push_back(reference_normal(t));
    }
    home_.assign(points_.size(), UINT32_MAX);
    for (std::uint32_t v = 0; v < points_.size(); ++v) {
      if (!reference_incidence_[v].empty()) home_[v] = reference_incidence_[v].front();
    }
    split_squared_ = (target * 1.3333333333333333) * (target * 1.3333333333333333);
    collapse_squared_ = (target * 0.8) * (target * 0.8);
    limit_ = options.triangle_limit;
    for (std::uint64_t round = 0; round < options.iterations && !gauge_.stopped(); ++round) {
      split_pass(stats);
      collapse_pass(stats);
      flip_pass(stats);
      slide_pass(stats);
    }
  }

 private:
  Vec3 normal(std::uint32_t t) const {
    const Corners& c = triangles_[t];
    return triangle_normal(points_[c[0]], points_[c[1]], points_[c[2]]);
  }

  bool has(std::uint32_t t, std::uint32_t v) const {
    const Corners& c = triangles_[t];
    return c[0] == v || c[1] == v || c[2] == v;
  }

  void edge_triangles(std::uint32_t u, std::uint32_t w, std::vector<std::uint32_t>& out) const {
    out.clear();
    for (std::uint32_t t : incidence_[u]) {
      if (alive_[t] && has(t, w)) out.push_back(t);
    }
  }

  void vertex_ring(std::uint32_t v, std::vector<std::uint32_t>& out) const {
    out.clear();
    for (std::uint32_t t : incidence_[v]) {
      for (std::uint32_t w : triangles_[t]) {
        if (w != v) out.push_back(w);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // Empty once stopped.
  std::vector<std::uint64_t> sorted_edge_keys() {
    std::vector<std::uint64_t> keys;
    keys.reserve(3 * triangles_.size());
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
      if (!alive_[t]) continue;
      if (gauge_.step(3 * kKey)) return {};
      const Corners& c = triangles_[t];
      for (int e = 0; e < 3; ++e) {
        if (c[e] != c[(e + 1) % 3]) keys.push_back(edge_key(c[e], c[(e + 1) % 3]));
      }
    }
    // Every sweep sorts all edges afresh.
    if (!sort_keys(keys, key_scratch_, &gauge_, kKey)) return {};
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }

  // Whether `from` is directly followed by `to` in the triangle's cyclic corner order.
  bool runs(std::uint32_t t, std::uint32_t from, std::uint32_t to) const {
    const Corners& c = triangles_[t];
    for (int e = 0; e < 3; ++e) {
      if (c[e] == from && c[(e + 1) % 3] == to) return true;
    }
    return false;
  }

  std::uint32_t third(std::uint32_t t, std::uint32_t a, std::uint32_t b) const {
    for (std::uint32_t w : triangles_[t]) {
      if (w != a && w != b) return w;
    }
    return a;
  }

  struct TwoSided {
    std::uint32_t A, B, xA, xB;
  };
  std::optional<TwoSided> two_sided(std::uint32_t a, std::uint32_t b) {
    edge_triangles(a, b, scratch_);
    if (scratch_.size() != 2) return std::nullopt;
    std::uint32_t A = scratch_[0], B = scratch_[1];
    if (!runs(A, a, b)) std::swap(A, B);
    if (!runs(A, a, b) || !runs(B, b, a)) return std::nullopt;
    const std::uint32_t xA = third(A, a, b), xB = third(B, a, b);
    if (xA == xB) return std::nullopt;
    return TwoSided{A, B, xA, xB};
  }

  bool would_fold(std::uint32_t v, const Vec3& q, std::uint32_t w, std::uint32_t skip1 = UINT32_MAX,
                  std::uint32_t skip2 = UINT32_MAX) const {
    for (std::uint32_t t : incidence_[v]) {
      if (t == skip1 || t == skip2) continue;
      const Corners& c = triangles_[t];
      const Vec3 n = normal(t);
      const double nn = dot3(n, n);
      if (!(nn > 0)) continue;
      const auto at = [&](std::uint32_t corner) { return corner == v || corner == w ? q : points_[corner]; };
      const Vec3 m = triangle_normal(at(c[0]), at(c[1]), at(c[2]));
      const double mm = dot3(m, m);
      if (mm <= 1e-12 * nn || dot3(n, m) <= turn_cos_ * std::sqrt(nn * mm)) return true;
    }
    return false;
  }

  // Every point of a triangle lies within the bound of the input's surface where the input's
  // triangles facing its way, looked at from it along its normal, cover it whole: no point of it lies farther from the surface
  // than from them along that normal, which on each piece one of them covers is largest at one of
  // the piece's corners. What they do not cover whole is taken as not near.
  //
  // How far at most the triangle lies from the input's surface, so shown; infinity where that is
  // not shown within the bound. The look starts from the input triangles `seeds` names (those its
  // corners lie on), or else from the one nearest its middle.
  double farthest_off(const Vec3& p0, const Vec3& p1, const Vec3& p2, const std::array<std::uint32_t, 3>& seeds) {
    if (!(bound_ < kInf) || grid_.empty()) return 0;
    const Vec3 normal = triangle_normal(p0, p1, p2);
    const double twice_area = length3(normal);
    const double side = length3(sub3(p1, p0));
    if (!(twice_area > 0) || !(side > 0)) return 0;
    const Vec3 up = scale3(normal, 1 / twice_area), across = scale3(sub3(p1, p0), 1 / side);
    const Vec3 along = cross3(up, across);
    const auto flat = [&](const Vec3& p) {
      const Vec3 d = sub3(p, p0);
      return Flat{dot3(d, across), dot3(d, along)};
    };
    const std::array<Flat, 3> outline{Flat{0, 0}, flat(p1), flat(p2)};
    const double whole = twice_area / 2;
    double farthest = 0;

    ++visit_stamp_;
    visiting_.clear();
    for (const std::uint32_t seed : seeds) {
      if (seed == UINT32_MAX || visited_[seed] == visit_stamp_) continue;
      visited_[seed] = visit_stamp_;
      visiting_.push_back(seed);
    }
    if (visiting_.empty()) {
      const std::uint32_t nearest = nearest_reference(scale3(add3(add3(p0, p1), p2), 1.0 / 3.0));
      if (nearest == UINT32_MAX) return kInf;
      visited_[nearest] = visit_stamp_;
      visiting_.push_back(nearest);
    }
    double covered = 0;
    Piece piece, clipped;
    for (std::size_t next = 0; next < visiting_.size(); ++next) {
      // Stopped, it shows nothing: the move it was weighed for is not made, and the pass ends.
      if (gauge_.step(kClip)) return kInf;
      const std::uint32_t at = visiting_[next];
      const Corners& t = reference_triangles_[at];
      const Vec3& facing = reference_normals_[at];
      const double lean = dot3(facing, up);
      if (!(lean > 0)) continue;
      piece.size = 3;
      for (int k = 0; k < 3; ++k) piece.corners[k] = flat(reference_points_[t[k]]);
      for (int e = 0; e < 3 && piece.size > 0; ++e) {
        clip_to_left(piece, outline[e], outline[(e + 1) % 3], clipped);
        std::swap(piece, clipped);
      }
      if (piece.size == 0) continue;
      // The triangles across its edges: those the outline overlaps join up edge to edge, and
      // through the ones it only touches, to where a corner's own triangle lies.
      for (const std::uint32_t beside : reference_neighbours_[at]) {
        if (beside == UINT32_MAX || visited_[beside] == visit_stamp_) continue;
        visited_[beside] = visit_stamp_;
        visiting_.push_back(beside);
      }
      const double area = piece_area(piece);
      if (!(area > 0)) continue;
      for (int k = 0; k < piece.size; ++k) {
        const Flat& on = piece.corners[k];
        const Vec3 point = add3(p0, add3(scale3(across, on.u), scale3(along, on.v)));
        farthest = std::max(farthest, std::abs(dot3(sub3(reference_points_[t[0]], point), facing) / lean));
        if (farthest > bound_) return kInf;
      }
      // Covered whole: what lies beyond can overlap it no more.
      covered += area;
      if (covered >= (1 - kCoverSlack) * whole) return farthest;
    }
    return kInf;
  }

  struct Flat {
    double u = 0, v = 0;
  };

  // A triangle cut by up to three lines: at most six corners.
  struct Piece {
    std::array<Flat, 9> corners{};
    int size = 0;
  };

  // The piece cut to its part on the left of the line from a to b.
  static void clip_to_left(const Piece& piece, const Flat& a, const Flat& b, Piece& out) {
    out.size = 0;
    const auto side = [&](const Flat& p) { return (b.u - a.u) * (p.v - a.v) - (b.v - a.v) * (p.u - a.u); };
    for (int k = 0; k < piece.size; ++k) {
      const Flat& p = piece.corners[k];
      const Flat& q = piece.corners[(k + 1) % piece.size];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.corners[out.size++] = p;
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        out.corners[out.size++] = {p.u + t * (q.u - p.u), p.v + t * (q.v - p.v)};
      }
    }
  }

  static double piece_area(const Piece& piece) {
    double twice = 0;
    for (int k = 0; k < piece.size; ++k) {
      const Flat& p = piece.corners[k];
      const Flat& q = piece.corners[(k + 1) % piece.size];
      twice += p.u * q.v - q.u * p.v;
    }
    return std::abs(twice) / 2;
  }

  // The position in the input's triangles of the one with these corners; UINT32_MAX for none.
  std::uint32_t reference_triangle(const Corners& corners) const {
    for (const std::uint32_t t : reference_incidence_[corners[0]]) {
      if (reference_triangles_[t] == corners) return t;
    }
    return UINT32_MAX;
  }
  // The input's surface point nearest p, and in `home` the position of its triangle.
  Vec3 surface_point(const Vec3& p, std::uint32_t& home) {
    gauge_.step(kNearest);
    Corners corners{};
    const Vec3 q = grid_.closest_point(p, &corners);
    home = grid_.empty() ? UINT32_MAX : reference_triangle(corners);
    return q;
  }
  std::uint32_t nearest_reference(const Vec3& p) {
    std::uint32_t home = UINT32_MAX;
    surface_point(p, home);
    return home;
  }

  Vec3 reference_normal(const Corners& t) const {
    return triangle_normal(reference_points_[t[0]], reference_points_[t[1]], reference_points_[t[2]]);
  }

  // Whether moving corner v (and w with it) to q would leave a triangle of v's, but the skipped,
  // farther from the input's surface than the bound. A triangle none of whose points moves farther
  // than the room it had left needs no look: moving its corners by at most some length moves each
  // of its points by no more. What each triangle will have left is noted in `rooms_`, for keep().
  bool strays(std::uint32_t v, const Vec3& q, std::uint32_t w, std::uint32_t skip1 = UINT32_MAX,
              std::uint32_t skip2 = UINT32_MAX) {
    if (!(bound_ < kInf) || grid_.empty()) return false;
    const double moved_v = std::sqrt(squared_distance(q, points_[v])), moved_w = std::sqrt(squared_distance(q, points_[w]));
    for (std::uint32_t t : incidence_[v]) {
      if (t == skip1 || t == skip2) continue;
      const Corners& c = triangles_[t];
      const double moved = has(t, w) ? std::max(moved_v, moved_w) : moved_v;
      if (moved <= room_[t]) {
        rooms_.push_back({t, room_[t] - moved});
        continue;
      }
      const auto at = [&](std::uint32_t corner) { return corner == v || corner == w ? q : points_[corner]; };
      const auto seed = [&](std::uint32_t corner) { return corner == v || corner == w ? UINT32_MAX : home_[corner]; };
      const double off = farthest_off(at(c[0]), at(c[1]), at(c[2]), {seed(c[0]), seed(c[1]), seed(c[2])});
      if (!(off <= bound_)) return true;
      rooms_.push_back({t, bound_ - off});
    }
    return false;
  }

  // The rooms strays() noted, kept once the move is made; or forgotten.
  void keep_rooms() {
    for (const auto& [t, room] : rooms_) room_[t] = room;
    rooms_.clear();
  }

  void leave(std::uint32_t v, std::uint32_t t) {
    std::vector<std::uint32_t>& list = incidence_[v];
    const auto at = std::find(list.begin(), list.end(), t);
    if (at != list.end()) list.erase(at);
  }
  void join(std::uint32_t v, std::uint32_t t) {
    std::vector<std::uint32_t>& list = incidence_[v];
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  }

  std::uint32_t add_vertex(const Vec3& p, bool fixed) {
    points_.push_back(p);
    fixed_.push_back(fixed ? 1 : 0);
    boundary_.push_back(fixed ? 1 : 0);
    removed_.push_back(0);
    crease_count_.push_back(0);
    incidence_.emplace_back();
    home_.push_back(UINT32_MAX);
    return static_cast<std::uint32_t>(points_.size() - 1);
  }
  // A new triangle lying within `room` of the bound.
  std::uint32_t add_triangle(const Corners& c, double room) {
    triangles_.push_back(c);
    alive_.push_back(1);
    room_.push_back(room);
    return static_cast<std::uint32_t>(triangles_.size() - 1);
  }

  bool longer_than_split(std::uint32_t a, std::uint32_t b) const {
    return squared_distance(points_[a], points_[b]) > split_squared_;
  }

  void split_pass(RemeshStats& stats) {
    std::uint64_t live = 0;
    for (char a : alive_) live += a ? 1 : 0;
    for (int sweep = 0; sweep < 64 && !gauge_.stopped(); ++sweep) {
      bool split_any = false;
      for (std::uint64_t key : sorted_edge_keys()) {
        if (gauge_.step(kLook)) return;
        const std::uint32_t a = key_low(key), b = key_high(key);
        if (!longer_than_split(a, b)) continue;
        if (gauge_.step(kWeigh)) return;
        if (live + 2 > limit_) return;
        if (fixed_[a] && fixed_[b]) {
          if (split_boundary_edge(a, b)) {
            ++live;
            ++stats.splits;
            split_any = true;
          }
          continue;
        }
        if (split_inner_edge(a, b)) {
          live += 2;
          ++stats.splits;
          split_any = true;
        }
      }
      if (!split_any) return;
    }
  }

  bool split_boundary_edge(std::uint32_t a, std::uint32_t b) {
    edge_triangles(a, b, scratch_);
    if (scratch_.size() != 1) return false;
    const std::uint32_t T = scratch_[0];
    const Corners c = triangles_[T];
    int e = 0;
    while (!((c[e] == a && c[(e + 1) % 3] == b) || (c[e] == b && c[(e + 1) % 3] == a))) ++e;
    const std::uint32_t p = c[e], q = c[(e + 1) % 3], s = c[(e + 2) % 3];
    const std::uint32_t m = add_vertex(scale3(add3(points_[a], points_[b]), 0.5), true);
    home_[m] = home_[a];
    triangles_[T] = {p, m, s};
    const std::uint32_t N = add_triangle({m, q, s}, room_[T]);
    leave(q, T);
    join(q, N);
    join(s, N);
    incidence_[m] = {T, N};
    return true;
  }

  bool split_inner_edge(std::uint32_t a, std::uint32_t b) {
    const std::optional<TwoSided> sides = two_sided(a, b);
    if (!sides) return false;
    const auto [A, B, xA, xB] = *sides;
    // A long edge between two fixed corners of either triangle must be one a boundary split can
    // take later; otherwise the neighbourhood is faulty and is left alone.
    std::vector<std::uint32_t> around;
    for (std::uint32_t t : {A, B}) {
      const Corners c = triangles_[t];
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t u = c[e], w = c[(e + 1) % 3];
        if (!(fixed_[u] && fixed_[w]) || !longer_than_split(u, w)) continue;
        edge_triangles(u, w, around);
        if (around.size() != 1) return false;
      }
    }
    const bool crease = creases_.contains(edge_key(a, b));
    const std::uint32_t m = add_vertex(scale3(add3(points_[a], points_[b]), 0.5), false);
    home_[m] = home_[a];
    triangles_[A] = {a, m, xA};
    const std::uint32_t NA = add_triangle({m, b, xA}, room_[A]);
    triangles_[B] = {b, m, xB};
    const std::uint32_t NB = add_triangle({m, a, xB}, room_[B]);
    leave(b, A);
    join(b, NA);
    leave(a, B);
    join(a, NB);
    join(xA, NA);
    join(xB, NB);
    incidence_[m] = {A, NA, B, NB};
    if (crease) {
      creases_.erase(edge_key(a, b));
      creases_.insert(edge_key(a, m));
      creases_.insert(edge_key(m, b));
      crease_count_[m] = 2;
    } else if (!grid_.empty()) {
      // Put back onto the surface unless that takes a triangle off it: the halves of the two
      // triangles lie where they did.
      std::uint32_t home = UINT32_MAX;
      const Vec3 q = surface_point(points_[m], home);
      if (home != UINT32_MAX) home_[m] = home;
      rooms_.clear();
      if (!would_fold(m, q, m) && !strays(m, q, m)) {
        points_[m] = q;
        keep_rooms();
      }
    }
    return true;
  }

  bool is_free(std::uint32_t v) const { return !fixed_[v] && crease_count_[v] == 0; }

  void collapse_pass(RemeshStats& stats) {
    for (int sweep = 0; sweep < 64 && !gauge_.stopped(); ++sweep) {
      bool collapsed_any = false;
      for (std::uint64_t key : sorted_edge_keys()) {
        if (gauge_.step(kLook)) return;
        if (collapse(key_low(key), key_high(key))) {
          ++stats.collapses;
          collapsed_any = true;
        }
      }
      if (!collapsed_any) return;
    }
  }

  bool collapse(std::uint32_t a, std::uint32_t b) {
    if (removed_[a] || removed_[b]) return false;
    if (!(squared_distance(points_[a], points_[b]) < collapse_squared_)) return false;
    const auto may_go = [&](std::uint32_t v) { return !fixed_[v] && (crease_count_[v] == 0 || crease_count_[v] == 2); };
    if (!may_go(a) && !may_go(b)) return false;
    if (gauge_.step(kWeigh)) return false;
    const std::optional<TwoSided> sides = two_sided(a, b);
    if (!sides) return false;
    const auto [A, B, xA, xB] = *sides;

    std::uint32_t r, k;
    Vec3 P;
    std::uint32_t P_home = UINT32_MAX;
    if (creases_.contains(edge_key(a, b))) {
      if (!fixed_[b] && crease_count_[b] == 2) {
        r = b, k = a, P = points_[a];
      } else if (!fixed_[a] && crease_count_[a] == 2) {
        r = a, k = b, P = points_[b];
      } else {
        return false;
      }
    } else if (is_free(a) && is_free(b)) {
      r = b, k = a;
      P = scale3(add3(points_[a], points_[b]), 0.5);
      if (!grid_.empty()) P = surface_point(P, P_home);
    } else if (is_free(b)) {
      r = b, k = a, P = points_[a];
    } else if (is_free(a)) {
      r = a, k = b, P = points_[b];
    } else {
      return false;
    }

    vertex_ring(a, ring_a_);
    vertex_ring(b, ring_b_);
    common_.clear();
    std::set_intersection(ring_a_.begin(), ring_a_.end(), ring_b_.begin(), ring_b_.end(), std::back_inserter(common_));
    if (common_.size() != 2 || common_[0] != std::min(xA, xB) || common_[1] != std::max(xA, xB)) return false;

    const auto spans_opposites = [&](std::uint32_t v) {
      for (std::uint32_t t : incidence_[v]) {
        if (has(t, xA) && has(t, xB)) return true;
      }
      return false;
    };
    if (spans_opposites(a) && spans_opposites(b)) return false;

    for (const std::vector<std::uint32_t>* ring : {&ring_a_, &ring_b_}) {
      for (std::uint32_t v : *ring) {
        if (v != a && v != b && squared_distance(points_[v], P) > split_squared_) return false;
      }
    }
    if (would_fold(r, P, k, A, B) || would_fold(k, P, r, A, B)) return false;
    rooms_.clear();
    if (strays(r, P, k, A, B) || strays(k, P, r, A, B)) return false;
    keep_rooms();

    const std::vector<std::uint32_t>& old_ring = r == a ? ring_a_ : ring_b_;
    for (std::uint32_t t : {A, B}) {
      alive_[t] = 0;
      for (std::uint32_t v : triangles_[t]) leave(v, t);
    }
    for (std::uint32_t t : incidence_[r]) {
      for (std::uint32_t& w : triangles_[t]) {
        if (w == r) w = k;
      }
      join(k, t);
    }
    incidence_[r].clear();
    removed_[r] = 1;
    if (P_home != UINT32_MAX) home_[k] = P_home;
    points_[k] = P;
    for (std::uint32_t L : old_ring) {
      if (!creases_.erase(edge_key(r, L))) continue;
      if (L != k) creases_.insert(edge_key(k, L));
    }
    crease_count_[r] = 0;
    recount_creases(k);
    for (std::uint32_t L : old_ring) {
      if (L != k) recount_creases(L);
    }
    return true;
  }

  void recount_creases(std::uint32_t v) {
    vertex_ring(v, recount_);
    std::uint32_t count = 0;
    for (std::uint32_t w : recount_) count += creases_.contains(edge_key(v, w)) ? 1 : 0;
    crease_count_[v] = count;
  }

  void flip_pass(RemeshStats& stats) {
    for (std::uint64_t key : sorted_edge_keys()) {
      if (gauge_.step(kLook)) return;
      if (flip(key_low(key), key_high(key))) ++stats.flips;
    }
  }

  bool flip(std::uint32_t a, std::uint32_t b) {
    if (creases_.contains(edge_key(a, b)) || (fixed_[a] && fixed_[b])) return false;
    if (gauge_.step(kWeigh)) return false;
    const std::optional<TwoSided> sides = two_sided(a, b);
    if (!sides) return false;
    const auto [A, B, xA, xB] = *sides;
    vertex_ring(xA, ring_a_);
    if (std::binary_search(ring_a_.begin(), ring_a_.end(), xB)) return false;
    const auto valence = [&](std::uint32_t v) {
      vertex_ring(v, recount_);
      return static_cast<long>(recount_.size());
    };
    const long va = valence(a), vb = valence(b), vxa = valence(xA), vxb = valence(xB);
    if (va <= 3 || vb <= 3) return false;
    const auto ideal = [&](std::uint32_t v) { return boundary_[v] ? 4L : 6L; };
    const long before = std::labs(va - ideal(a)) + std::labs(vb - ideal(b)) + std::labs(vxa - ideal(xA)) +
                        std::labs(vxb - ideal(xB));
    const long after = std::labs(va - 1 - ideal(a)) + std::labs(vb - 1 - ideal(b)) + std::labs(vxa + 1 - ideal(xA)) +
                       std::labs(vxb + 1 - ideal(xB));
    if (!(after < before)) return false;
    const Vec3 nA = normal(A), nB = normal(B);
    const double eps = 1e-12 * (dot3(nA, nA) + dot3(nB, nB));
    const Vec3 n1 = triangle_normal(points_[a], points_[xB], points_[xA]);
    const Vec3 n2 = triangle_normal(points_[xB], points_[b], points_[xA]);
    const Vec3 both = add3(nA, nB);
    if (!(dot3(n1, n1) > eps && dot3(n2, n2) > eps)) return false;
    const double lA = length3(nA), lB = length3(nB);
    for (const Vec3& n : {n1, n2}) {
      const double ln = length3(n);
      if (!(dot3(n, both) > 0 && dot3(n, nA) > turn_cos_ * ln * lA && dot3(n, nB) > turn_cos_ * ln * lB)) return false;
    }
    const double off_a = farthest_off(points_[a], points_[xB], points_[xA], {home_[a], home_[xB], home_[xA]});
    if (!(off_a <= bound_)) return false;
    const double off_b = farthest_off(points_[xB], points_[b], points_[xA], {home_[xB], home_[b], home_[xA]});
    if (!(off_b <= bound_)) return false;
    room_[A] = bound_ - off_a;
    room_[B] = bound_ - off_b;
    triangles_[A] = {a, xB, xA};
    triangles_[B] = {xB, b, xA};
    leave(b, A);
    join(xB, A);
    leave(a, B);
    join(xA, B);
    return true;
  }

  void slide_pass(RemeshStats& stats) {
    const double still = (target_ * 1e-9) * (target_ * 1e-9);
    for (std::uint32_t v = 0; v < points_.size(); ++v) {
      if (gauge_.step(kLook)) return;
      if (removed_[v] || fixed_[v] || crease_count_[v] != 0 || incidence_[v].empty()) continue;
      if (gauge_.step(kWeigh)) return;
      vertex_ring(v, ring_a_);
      if (ring_a_.empty()) continue;
      const Vec3 p = points_[v];
      Vec3 sum{};
      for (std::uint32_t w : ring_a_) sum = add3(sum, points_[w]);
      const Vec3 c = scale3(sum, 1.0 / static_cast<double>(ring_a_.size()));
      Vec3 n{};
      for (std::uint32_t t : incidence_[v]) n = add3(n, normal(t));
      const double nl = length3(n);
      if (!(nl > 0)) continue;
      const Vec3 unit = scale3(n, 1 / nl);
      const Vec3 step = sub3(c, p);
      Vec3 q = sub3(add3(p, step), scale3(unit, dot3(step, unit)));
      std::uint32_t home = UINT32_MAX;
      if (!grid_.empty()) q = surface_point(q, home);
      rooms_.clear();
      if (would_fold(v, q, v) || strays(v, q, v)) {
        if (grid_.empty()) continue;
        q = surface_point(p, home);
        rooms_.clear();
        if (would_fold(v, q, v) || strays(v, q, v)) continue;
      }
      if (squared_distance(q, p) > still) {
        points_[v] = q;
        if (home != UINT32_MAX) home_[v] = home;
        keep_rooms();
        ++stats.moves;
      }
    }
  }

  WorkGauge& gauge_;
  std::vector<Vec3> points_;
  std::vector<Corners> triangles_;
  std::vector<char> alive_;
  std::vector<char> fixed_, boundary_, removed_;
  std::vector<std::uint32_t> crease_count_;
  // Only asked whether an edge is in it, and how many there are: its order reaches no result.
  std::unordered_set<std::uint64_t> creases_;
  std::vector<std::vector<std::uint32_t>> incidence_;
  std::vector<Vec3> reference_points_;
  std::vector<Corners> reference_triangles_;
  SurfaceGrid grid_;
  double target_ = 0, split_squared_ = 0, collapse_squared_ = 0;
  double bound_ = kInf;  // how far from the input's surface a point of a triangle may lie
  // Per triangle, how much farther from the input's surface it may go, at least; and the rooms a
  // move being weighed would leave.
  std::vector<double> room_;
  std::vector<std::pair<std::uint32_t, double>> rooms_;
  // The input's triangles at each of its corners, and which were looked at in the last look.
  std::vector<std::vector<std::uint32_t>> reference_incidence_;
  std::vector<std::array<std::uint32_t, 3>> reference_neighbours_;  // across each edge; UINT32_MAX for none or many
  std::vector<Vec3> reference_normals_;  // each as long as twice its triangle's area
  std::vector<std::uint32_t> home_;  // per corner, the input triangle it lies on or nearest; UINT32_MAX for none known
  std::vector<std::uint64_t> visited_;
  std::uint64_t visit_stamp_ = 0;
  std::vector<std::uint32_t> visiting_;
  double turn_cos_ = 0;  // a move may turn a triangle's normal by less than this cosine allows
  std::uint64_t limit_ = 0;
  std::vector<std::uint32_t> scratch_, ring_a_, ring_b_, common_, recount_;
  std::vector<std::uint64_t> key_scratch_;
};

// The mean length of the distinct edges with a corner that may move, in triangle order.
double derived_target(const std::vector<Vec3>& points, const std::vector<Corners>& triangles,
                      const std::vector<char>& fixed, WorkGauge& gauge) {
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(3 * triangles.size());
  double sum = 0;
  std::uint64_t count = 0;
  for (const Corners& t : triangles) {
    if (gauge.step(kWeigh / 4)) return 0.0;
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = t[e], b = t[(e + 1) % 3];
      if (a == b || !seen.insert(edge_key(a, b)).second) continue;
      if (fixed[a] && fixed[b]) continue;
      sum += std::sqrt(squared_distance(points[a], points[b]));
      ++count;
    }
  }
  return count ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace remesh_detail

EdgeLengthStats edge_length_stats(const std::vector<Vec3>& points, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                  const std::vector<char>& alive, WorkGauge* gauge) {
  using namespace remesh_detail;
  EdgeLengthStats stats;
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(3 * triangles.size());
  double sum = 0;
  std::uint64_t count = 0;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (!alive.empty() && !alive[t]) continue;
    if (gauge && gauge->step(kWeigh / 4)) return {};
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = triangles[t][e], b = triangles[t][(e + 1) % 3];
      if (a == b || !seen.insert(edge_key(a, b)).second) continue;
      const double length = std::sqrt(squared_distance(points[a], points[b]));
      if (count == 0) {
        stats.min = stats.max = length;
      } else {
        stats.min = std::min(stats.min, length);
        stats.max = std::max(stats.max, length);
      }
      sum += length;
      ++count;
    }
  }
  stats.mean = count ? sum / static_cast<double>(count) : 0.0;
  return stats;
}

bool remesh(const Triangles& input, const RemeshOptions& options, RemeshStats& stats) {
  using namespace remesh_detail;
  stats = {};
  WorkGauge gauge("the remesh", options.stop);
  const auto stopped = [&] {
    if (!gauge.ask()) return false;
    const std::uint64_t before = stats.triangles_before;
    stats = {};
    stats.triangles_before = before;
    stats.stopped = true;
    return true;
  };
  weld::WeldedTriangles welded;
  if (!weld_triangles(input.positions, input.triangles, welded, &gauge)) return false;
  if (stopped()) return true;
  stats.triangles_before = welded.triangles.size();
  const weld::CornerClasses classes = weld::classify_corners(welded, &gauge);
  if (stopped()) return true;
  stats.fixed_corners = classes.fixed_count;
  stats.lengths_before = edge_length_stats(welded.points, welded.triangles, {}, &gauge);
  stats.lengths_after = stats.lengths_before;

  const double target = options.edge_length > 0
                            ? options.edge_length
                            : derived_target(welded.points, welded.triangles, classes.fixed, gauge);
  stats.edge_length = target;
  const bool usable = target > 0 && std::isfinite(target);
  if (usable) {
    double area = 0;
    for (const Corners& t : welded.triangles) {
      if (gauge.step(kLook)) break;
      area += 0.5 * length3(triangle_normal(welded.points[t[0]], welded.points[t[1]], welded.points[t[2]]));
    }
    const double estimate = area / (std::sqrt(3.0) * 0.25 * target * target);
    stats.estimated_triangles = estimate >= 1e18 ? std::numeric_limits<std::uint64_t>::max()
                                                 : static_cast<std::uint64_t>(std::ceil(estimate));
    stats.too_many = estimate > static_cast<double>(options.triangle_limit);
  }

  if (stopped()) return true;
  Remesher work(std::move(welded), classes, gauge);
  stats.crease_edges = work.find_creases(options.crease_angle);
  if (stopped()) return true;
  if (usable && !stats.too_many) {
    work.run(target, options, stats);
    if (stopped()) return true;
    stats.lengths_after = edge_length_stats(work.points(), work.triangles(), work.alive(), &gauge);
  }
  weld::compact(work.points(), work.triangles(), [&](std::size_t t) { return work.alive()[t] != 0; },
                stats.mesh.positions, stats.mesh.triangles, &gauge);
  if (stopped()) return true;
  // A split or a slide can leave an edge a rounding error long.
  clean_triangles(stats.mesh);
  return true;
}

RemeshedSkin check_remeshed_skin(const Triangles& input, SelfIntersection input_known, const Triangles& result) {
  RemeshedSkin skin;
  skin.result = self_intersection_of(result);
  if (skin.result != SelfIntersection::passes_through) return skin;
  if (input_known == SelfIntersection::unknown) input_known = self_intersection_of(input);
  skin.broken = input_known == SelfIntersection::clean;
  return skin;
}

void SurfaceGrid::build(const std::vector<Vec3>& points, const std::vector<Corners>& triangles, double cell_size,
                        WorkGauge* gauge) {
  using namespace vector_ops;
  *this = {};
  points_ = &points;
  if (!(cell_size > 0) || !std::isfinite(cell_size)) return;
  for (const Corners& t : triangles) {
    if (gauge && gauge->step(8)) return;
    if (!weld::distinct(t)) continue;
    const Vec3 n = remesh_detail::triangle_normal(points[t[0]], points[t[1]], points[t[2]]);
    if (dot3(n, n) > 0) triangles_.push_back(t);
  }
  if (triangles_.empty()) return;
  Vec3 low = points[triangles_[0][0]], high = low;
  for (const Corners& t : triangles_) {
    for (std::uint32_t v : t) {
      for (std::size_t axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], points[v][axis]);
        high[axis] = std::max(high[axis], points[v][axis]);
      }
    }
  }
  // A surface with a coordinate that is no finite number has no grid to stand in.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(high[axis] - low[axis])) {
      triangles_.clear();
      return;
    }
  }
  min_ = low;
  // Each triangle's span of cells, lowest and highest index on each axis.
  const auto span = [&](const Corners& t, std::array<std::size_t, 3>& lo, std::array<std::size_t, 3>& hi) {
    for (int axis = 0; axis < 3; ++axis) {
      double a = points[t[0]][axis], b = a;
      for (std::uint32_t v : t) {
        a = std::min(a, points[v][axis]);
        b = std::max(b, points[v][axis]);
      }
      lo[axis] = cell_index(a, axis);
      hi[axis] = cell_index(b, axis);
    }
  };
  const double most_entries = std::max(16.0 * static_cast<double>(triangles_.size()), 4'000'000.0);
  double h = cell_size;
  for (;;) {
    // The product is taken in double: a long thin surface would wrap a 64-bit one.
    std::array<double, 3> counts{};
    for (std::size_t axis = 0; axis < 3; ++axis) counts[axis] = std::floor((high[axis] - low[axis]) / h) + 1;
    if (counts[0] * counts[1] * counts[2] < 0x1p62) {
      h_ = h;
      for (std::size_t axis = 0; axis < 3; ++axis) n_[axis] = static_cast<std::size_t>(counts[axis]);
      double entries = 0;
      for (const Corners& t : triangles_) {
        std::array<std::size_t, 3> lo{}, hi{};
        span(t, lo, hi);
        entries += static_cast<double>(hi[0] - lo[0] + 1) * static_cast<double>(hi[1] - lo[1] + 1) *
                   static_cast<double>(hi[2] - lo[2] + 1);
        if (entries > most_entries) break;
      }
      if (entries <= most_entries) break;
    }
    h *= 1.5;
  }
  const auto each_cell = [&](const Corners& t, auto&& visit) {
    std::array<std::size_t, 3> lo{}, hi{};
    span(t, lo, hi);
    for (std::size_t i = lo[0]; i <= hi[0]; ++i) {
      for (std::size_t j = lo[1]; j <= hi[1]; ++j) {
        for (std::size_t k = lo[2]; k <= hi[2]; ++k) visit(cell_key(i, j, k));
      }
    }
  };
  // The occupied cells, then each one's triangles in triangle order: the order a cell's triangles
  // are tried in, so the same closest point is found however the cells are kept.
  // Stopped, the grid is left empty.
  const auto stopped = [&] {
    if (!gauge || !gauge->step(remesh_detail::kWeigh / 8)) return false;
    *this = {};
    return true;
  };
  std::vector<std::uint64_t> occupied;
  for (const Corners& t : triangles_) {
    if (stopped()) return;
    each_cell(t, [&](std::uint64_t key) { occupied.push_back(key); });
  }
  const std::size_t entries = occupied.size();
  {
    std::vector<std::uint64_t> scratch;
    if (!sort_keys(occupied, scratch, gauge, 2)) {
      *this = {};
      return;
    }
  }
  occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
  std::size_t slots = 1;
  shift_ = 64;
  while (slots < 2 * occupied.size()) {
    slots *= 2;
    --shift_;
  }
  keys_.assign(slots, kNoCell);
  starts_.assign(slots, 0);
  ends_.assign(slots, 0);
  for (const std::uint64_t key : occupied) {
    std::size_t slot = shift_ == 64 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    while (keys_[slot] != kNoCell) slot = (slot + 1) & (slots - 1);
    keys_[slot] = key;
  }
  occupied = {};
  for (const Corners& t : triangles_) {
    if (stopped()) return;
    each_cell(t, [&](std::uint64_t key) { ++ends_[find_cell(key)]; });
  }
  std::uint32_t next = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    starts_[slot] = next;
    next += ends_[slot];
    ends_[slot] = starts_[slot];
  }
  cells_.resize(entries);
  for (std::uint32_t t = 0; t < triangles_.size(); ++t) {
    if (stopped()) return;
    each_cell(triangles_[t], [&](std::uint64_t key) { cells_[ends_[find_cell(key)]++] = t; });
  }
}

std::size_t SurfaceGrid::find_cell(std::uint64_t key) const {
  const std::size_t slots = keys_.size();
  std::size_t slot = shift_ == 64 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  while (keys_[slot] != kNoCell) {
    if (keys_[slot] == key) return slot;
    slot = (slot + 1) & (slots - 1);
  }
  return slots;
}

std::size_t SurfaceGrid::cell_index(double coordinate, int axis) const {
  const double at = std::floor((coordinate - min_[axis]) / h_);
  if (!(at > 0)) return 0;
  const double last = static_cast<double>(n_[axis] - 1);
  return at >= last ? n_[axis] - 1 : static_cast<std::size_t>(at);
}

Vec3 SurfaceGrid::closest_point(const Vec3& p, Corners* corners) const {
  using namespace vector_ops;
  Vec3 answer = p;
  if (triangles_.empty()) return answer;
  const std::vector<Vec3>& points = *points_;
  double best = kInf;
  const std::array<long, 3> at{static_cast<long>(cell_index(p.x, 0)), static_cast<long>(cell_index(p.y, 1)),
                               static_cast<long>(cell_index(p.z, 2))};
  const std::array<long, 3> n{static_cast<long>(n_[0]), static_cast<long>(n_[1]), static_cast<long>(n_[2])};
  const long last_ring = std::max({n[0], n[1], n[2]});
  const auto visit = [&](long i, long j, long k) {
    const std::size_t slot =
        find_cell(cell_key(static_cast<std::size_t>(i), static_cast<std::size_t>(j), static_cast<std::size_t>(k)));
    if (slot == keys_.size()) return;
    for (std::uint32_t o = starts_[slot]; o < ends_[slot]; ++o) {
      const Corners& t = triangles_[cells_[o]];
      const Vec3 q = closest_point_on_triangle(p, points[t[0]], points[t[1]], points[t[2]]).point;
      const Vec3 d = sub3(p, q);
      const double dd = dot3(d, d);
      if (dd < best) {
        best = dd;
        answer = q;
        if (corners) *corners = t;
      }
    }
  };
  for (long r = 0; r <= last_ring; ++r) {
    for (long i = std::max(0L, at[0] - r); i <= std::min(n[0] - 1, at[0] + r); ++i) {
      for (long j = std::max(0L, at[1] - r); j <= std::min(n[1] - 1, at[1] + r); ++j) {
        if (std::labs(i - at[0]) == r || std::labs(j - at[1]) == r) {
          for (long k = std::max(0L, at[2] - r); k <= std::min(n[2] - 1, at[2] + r); ++k) visit(i, j, k);
        } else {
          if (at[2] - r >= 0) visit(i, j, at[2] - r);
          if (r > 0 && at[2] + r < n[2]) visit(i, j, at[2] + r);
        }
      }
    }
    if (best < kInf) {
      double s = kInf;
      for (int axis = 0; axis < 3; ++axis) {
        const double lower = r < at[axis] ? min_[axis] + h_ * static_cast<double>(at[axis] - r) : -kInf;
        const double upper = at[axis] + r + 1 < n[axis] ? min_[axis] + h_ * static_cast<double>(at[axis] + r + 1) : kInf;
        s = std::min(s, std::min(upper - p[axis], p[axis] - lower));
      }
      if (s < 0) s = 0;
      if (best <= s * s) break;
    }
  }
  return answer;
}

std::string format_length_mm(double value) { return format_length_mm(value, value); }

std::string format_length_mm(double value, double limit) {
  char text[64];
  char bound[64];
  for (int digits = 4; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::snprintf(bound, sizeof bound, "%.*g", digits, limit);
    if (value == limit || std::strcmp(text, bound) != 0) break;
  }
  return std::string(text) + " mm";
}

}  // namespace kelvo::mesh
