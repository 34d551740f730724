/*
 * Moves the vertices of a triangle mesh along a brush stroke. sculpt checks the input, welds the
 * positions into corners, and weights each corner by its distance to the stroke's path. The chosen
 * brush then displaces a copy of the corners, and those that moved are written over a copy of the
 * input positions. Weights, nearest points and normals are all measured on the undisturbed
 * corners, so the order in which corners are visited does not affect the result. A work gauge can
 * end the stroke early.
 */
#include "mesh/sculpt.hpp"
#include "mesh/stopping.hpp"

#include <algorithm>
#include <cmath>

#include "key_sort.hpp"
#include "surface_weld.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace sculpt_detail {

using namespace vector_ops;

struct Segment {
  // direction is the full difference between the two ends, not a unit vector, so a parameter from
  // 0 to 1 spans the segment.
  Vec3 start, direction;
  Vec3 low, high;  // its box grown by the radius
};

// The segments of a path, each with its box grown by r: a corner outside a segment's box is
// farther than r from it, so that segment cannot be the nearest of a corner the brush reaches.
std::vector<Segment> segments_of(const std::vector<Vec3>& path, double r) {
  std::vector<Segment> segments;
  // Written as i + 1 < size so that an empty path does not wrap around; a path of one point gives
  // no segments.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Segment s{path[i], sub3(path[i + 1], path[i]), {}, {}};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      s.low[axis] = std::min(path[i][axis], path[i + 1][axis]) - r;
      s.high[axis] = std::max(path[i][axis], path[i + 1][axis]) + r;
    }
    segments.push_back(s);
  }
  return segments;
}

bool outside(const Segment& s, const Vec3& x) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // The negated test also puts a coordinate that is not a number outside. A corner exactly on
    // the box's face is at least r away, where the brush has no weight, so the strict comparison
    // loses nothing.
    if (!(x[axis] > s.low[axis] && x[axis] < s.high[axis])) return true;
  }
  return false;
}

// Starts from the path's first point and keeps a segment's point only when it is strictly nearer,
// so the earlier one wins a tie. With cull set the answer is exact only for an x within the radius
// used to grow the boxes; farther out it may be a more distant point of the path, which still lies
// beyond that radius.
Vec3 nearest_on(const Vec3& first, const std::vector<Segment>& segments, const Vec3& x, bool cull) {
  Vec3 best = first;
  Vec3 d = sub3(x, best);
  double best_squared = dot3(d, d);
  for (const Segment& s : segments) {
    if (cull && outside(s, x)) continue;
    const double vv = dot3(s.direction, s.direction);
    // A segment whose ends coincide has no direction to divide by, so its start stands for it.
    double t = vv == 0 ? 0.0 : dot3(sub3(x, s.start), s.direction) / vv;
    t = std::clamp(t, 0.0, 1.0);
    const Vec3 q = add3(s.start, scale3(s.direction, t));
    d = sub3(x, q);
    const double dd = dot3(d, d);
    if (dd < best_squared) {
      best_squared = dd;
      best = q;
    }
  }
  return best;
}

// False when stopped.
bool smooth(const std::vector<weld::Corners>& triangles, const std::vector<double>& weight, double strength,
            std::vector<Vec3>& P, WorkGauge& gauge) {
  const std::size_t n = P.size();
  std::vector<std::uint64_t> keys;
  for (const weld::Corners& t : triangles) {
    for (int e = 0; e < 3; ++e) {
      if (t[e] != t[(e + 1) % 3]) keys.push_back(weld::edge_key(t[e], t[(e + 1) % 3]));
    }
  }
  std::vector<std::uint64_t> scratch;
  if (!sort_keys(keys, scratch, &gauge)) return false;
  std::vector<char> rim(n, 0);
  std::vector<std::vector<std::uint32_t>> neighbours(n);
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    const std::uint32_t a = weld::key_low(keys[i]), b = weld::key_high(keys[i]);
    // Two uses make an interior edge. One use is an open border and three or more a branching, and
    // both ends of such an edge are held in place.
    if (j - i != 2) rim[a] = rim[b] = 1;
    if (weight[a] > 0) neighbours[a].push_back(b);
    if (weight[b] > 0) neighbours[b].push_back(a);
    i = j;
  }
  for (std::vector<std::uint32_t>& list : neighbours) std::sort(list.begin(), list.end());
  // Strength sets the number of passes, not the step: 0.5 gives 5, and 0.01 rounds to 0 but still
  // gets one.
  const long passes = std::max(1L, std::lround(10 * strength));
  std::vector<Vec3> next = P;
  for (long pass = 0; pass < passes; ++pass) {
    for (std::size_t c = 0; c < n; ++c) {
      if (gauge.step()) return false;
      // After a swap, next holds the positions from before the last pass, so corners that stay put
      // must be copied too. Reading from P and writing to next keeps a corner from seeing
      // neighbours already moved in this pass.
      next[c] = P[c];
      if (!(weight[c] > 0) || rim[c] || neighbours[c].empty()) continue;
      Vec3 sum{};
      for (std::uint32_t w : neighbours[c]) sum = add3(sum, P[w]);
      const Vec3 m = scale3(sum, 1.0 / static_cast<double>(neighbours[c].size()));
      next[c] = add3(P[c], scale3(sub3(m, P[c]), 0.5 * weight[c]));
    }
    std::swap(P, next);
  }
  return true;
}

}  // namespace sculpt_detail

std::string_view brush_label(SculptBrush brush) {
  switch (brush) {
    case SculptBrush::grab: return "Grab";
    case SculptBrush::smooth: return "Smooth";
    case SculptBrush::inflate: return "Inflate";
    case SculptBrush::crease: return "Crease";
  }
  return "Sculpt";
}

Vec3 closest_point_on_path(const std::vector<Vec3>& path, const Vec3& x) {
  if (path.empty()) return x;
  // Culling must be off here: with a radius of 0 the boxes have no margin, and the strict test
  // would reject points lying on the path itself.
  return sculpt_detail::nearest_on(path.front(), sculpt_detail::segments_of(path, 0), x, false);
}

bool sculpt(const Triangles& input, const SculptStroke& stroke, SculptStats& stats) {
  using namespace sculpt_detail;
  stats = {};
  WorkGauge gauge("the stroke");
  // A stop is reported through stats.stopped with everything else cleared, and the return value is
  // still true; false is kept for input that is rejected.
  const auto stopped = [&] {
    stats = {};
    stats.stopped = true;
    return true;
  };
  const std::size_t vertex_count = input.positions.size() / 3;
  if (input.triangles.size() % 3 != 0) return false;
  for (std::uint32_t v : input.triangles) {
    if (v >= vertex_count) return false;
  }
  const bool grab = stroke.brush == SculptBrush::grab;
  // The negated comparison also rejects a radius that is not a number. Grab needs two points
  // because its drag runs from the first to the last.
  if (stroke.points.empty() || !(stroke.radius > 0) || (grab && stroke.points.size() < 2)) return false;

  const weld::VertexWeld weld = weld::weld_vertices(input.positions);
  const std::vector<Vec3>& P0 = weld.corners;
  const std::size_t n = P0.size();
  const double r = stroke.radius, s = stroke.strength;
  // Grab weighs corners around the point where the stroke began, so its path is that one point and
  // has no segments.
  const std::vector<Vec3> path = grab ? std::vector<Vec3>{stroke.points.front()} : stroke.points;
  Vec3 low = path.front(), high = low;
  for (const Vec3& p : path) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  const std::vector<Segment> segments = segments_of(path, r);
  std::vector<double> weight(n, 0.0);
  std::vector<Vec3> nearest(n);
  for (std::size_t c = 0; c < n; ++c) {
    bool inside = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      inside = inside && P0[c][axis] > low[axis] - r && P0[c][axis] < high[axis] + r;
    }
    if (!inside) continue;
    // A corner costs a look at every segment of the path.
    if (gauge.step(1 + segments.size())) return stopped();
    nearest[c] = nearest_on(path.front(), segments, P0[c], true);
    const double d = length3(sub3(P0[c], nearest[c]));
    if (d < r) {
      // The falloff is 1 at the path and reaches 0 smoothly at r: at d = r / 2, f is 0.75 and the
      // weight 0.5625.
      const double f = 1 - (d / r) * (d / r);
      weight[c] = f * f;
    }
    if (weight[c] > 0) ++stats.reached;
  }
  stats.positions = input.positions;
  if (stats.reached < 4) return true;

  std::vector<weld::Corners> triangles(input.triangles.size() / 3);
  for (std::size_t i = 0; i < input.triangles.size(); ++i) triangles[i / 3][i % 3] = weld.corner_of[input.triangles[i]];

  std::vector<Vec3> normals;
  if (stroke.brush == SculptBrush::inflate || stroke.brush == SculptBrush::crease) {
    normals.assign(n, Vec3{});
    for (const weld::Corners& t : triangles) {
      // Left unnormalised, the cross product is twice the triangle's area long, so larger
      // triangles count for more in a corner's normal.
      const Vec3 nt = cross3(sub3(P0[t[1]], P0[t[0]]), sub3(P0[t[2]], P0[t[0]]));
      for (std::uint32_t v : t) normals[v] = add3(normals[v], nt);
    }
    for (Vec3& normal : normals) {
      const double l = length3(normal);
      if (l > 0) normal = scale3(normal, 1 / l);
    }
  }

  std::vector<Vec3> P = P0;
  switch (stroke.brush) {
    case SculptBrush::grab: {
      const Vec3 drag = sub3(stroke.points.back(), stroke.points.front());
      for (std::size_t c = 0; c < n; ++c) {
        if (weight[c] > 0) P[c] = add3(P[c], scale3(drag, weight[c] * s));
      }
      break;
    }
    case SculptBrush::inflate:
      for (std::size_t c = 0; c < n; ++c) {
        if (weight[c] > 0) P[c] = add3(P[c], scale3(normals[c], s * r * weight[c]));
      }
      break;
    case SculptBrush::crease:
      for (std::size_t c = 0; c < n; ++c) {
        if (!(weight[c] > 0)) continue;
        const Vec3 e = sub3(nearest[c], P0[c]);
        // Removing the part of e along the normal leaves a pinch within the surface; the sinking
        // uses the squared weight, so the groove is narrower than the pinch.
        const Vec3 across = sub3(e, scale3(normals[c], dot3(normals[c], e)));
        P[c] = sub3(add3(P[c], scale3(across, 0.5 * s * weight[c])), scale3(normals[c], s * r * weight[c] * weight[c]));
      }
      break;
    case SculptBrush::smooth:
      gauge.new_phase();
      if (!smooth(triangles, weight, s, P, gauge)) return stopped();
      break;
  }

  std::vector<char> moved(n, 0);
  for (std::size_t c = 0; c < n; ++c) {
    const double d = length3(sub3(P[c], P0[c]));
    if (d > 0) {
      moved[c] = 1;
      ++stats.moved;
      stats.farthest = std::max(stats.farthest, d);
    }
  }
  weld::write_moved_corners(weld, moved, P, stats.positions);
  return true;
}

}  // namespace kelvo::mesh
