/*
 * Sizes a dovetail key, draws its trapezoid cross-section and finds where the key can run across
 * the overlap of two flat face regions. The placement lays parallel scan lines along the given
 * direction, keeps those that cross the overlap in one unbroken stretch, and measures how close
 * the regions' edges come on either side. The roomiest line wins if it meets the caller's least
 * room. The profile needs the computed sizes, while the placement takes only its two limits.
 */
#include "feature/dovetail_key.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

#include "feature/dowel_layout.hpp"
#include "feature/joint_geometry.hpp"
#include "feature/region_index.hpp"

namespace kelvo::feature {
namespace dovetail_key_detail {

constexpr double kDegree = 3.141592653589793 / 180;
constexpr std::size_t kLines = 128;
constexpr std::size_t kStations = 128;
constexpr double kParallel = 1e-15;    // of the crossing's denominator: a segment along the line
constexpr double kOnSegment = 1e-12;   // of the segment's parameter past either end

// Where the line from `at` along the unit `along` crosses the segment, in mm along the line; false
// when it runs parallel to it or passes beyond its ends.
bool crossing(const BoundarySegment& segment, const Vec2& at, const Vec2& along, double& t) {
  const Vec2 f{segment.to.x - segment.from.x, segment.to.y - segment.from.y};
  const double q = f.y * along.x - f.x * along.y;
  if (std::abs(q) < kParallel) return false;
  const Vec2 r{segment.from.x - at.x, segment.from.y - at.y};
  const double s = (r.x * along.y - r.y * along.x) / q;
  if (s < -kOnSegment || s > 1 + kOnSegment) return false;
  t = (r.x * f.y - r.y * f.x) / q;
  return true;
}

// The tolerance is absolute around zero and relative far out: 1e-9 at t = 0, 1e-7 at t = 99.
bool near(double t, double end) { return std::abs(t - end) <= (std::abs(t) + 1) * 1e-9; }

struct Corners {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};

Corners extent(const FaceRegion2d& region, const Vec2& direction) {
  Corners c;
  for (const FlatTriangle& t : region) {
    for (const Vec2& p : {t.a, t.b, t.c}) {
      const double x = p.x * direction.x + p.y * direction.y;
      c.low = std::min(c.low, x);
      c.high = std::max(c.high, x);
    }
  }
  return c;
}

}  // namespace dovetail_key_detail

DovetailSizes dovetail_sizes(double width, double depth, double angle, double clearance) {
  using namespace dovetail_key_detail;
  DovetailSizes s;
  s.width = width;
  s.depth = depth;
  s.angle = angle;
  s.clearance = clearance;
  s.tan = std::tan(angle * kDegree);
  // A slanted side must shift sideways by more than the clearance for the gap square to it to
  // equal the clearance: 0.2 at 15 degrees gives 0.2 / 0.9659 = 0.2071.
  s.side_offset = clearance / std::cos(angle * kDegree);
  s.wall = std::max(depth * 0.5, 1.2);
  // Half the socket's width at its floor. Width 10, depth 4, angle 15 and clearance 0.2 give 4.2 *
  // 0.2679 + 5 + 0.2071 = 6.332; the wall of 2 then makes needed 8.332.
  s.socket_half = (clearance + depth) * s.tan + width * 0.5 + s.side_offset;
  s.needed = s.wall + s.socket_half;
  s.top_width = width + 2 * depth * s.tan;
  return s;
}

// With grow at zero this is the bare key; with grow equal to sizes.clearance the top's half-width
// equals socket_half. A positive grow raises the top, but the sideways offset comes from sizes,
// not from grow.
SketchRegion dovetail_profile(const DovetailSizes& sizes, const PlaneFrame& section, double grow) {
  const double h = sizes.depth + grow;
  const double o = grow > 0 ? sizes.side_offset : 0.0;
  // The bottom edge lies at -0.5, so the sides continue down along their own slope. This keeps the
  // half-width at height 0 at width / 2 plus the offset.
  const double b = sizes.width * 0.5 - sizes.tan * 0.5 + o;
  const double t = sizes.tan * h + sizes.width * 0.5 + o;
  SketchRegion region;
  region.frame = section;
  region.outer = quad_loop({-b, -0.5}, {b, -0.5}, {t, h}, {-t, h});
  return region;
}

KeyPlacement place_dovetail_key(const FaceRegion2d& first, const FaceRegion2d& second, const Vec2& d,
                                double least_room, double end_margin) {
  using namespace dovetail_key_detail;
  KeyPlacement placement;
  if (first.empty() || second.empty()) return placement;
  const Vec2 e{-d.y, d.x};
  const Corners along_first = extent(first, d), along_second = extent(second, d);
  const double amin = std::min(along_first.low, along_second.low);
  const double amax = std::max(along_first.high, along_second.high);
  const Corners across_first = extent(first, e), across_second = extent(second, e);
  const double lo = std::max(across_first.low, across_second.low);
  const double hi = std::min(across_first.high, across_second.high);
  if (!(hi > lo) || !(amax > amin)) return placement;

  std::vector<BoundarySegment> segments = boundary_segments(first);
  const std::vector<BoundarySegment> second_segments = boundary_segments(second);
  segments.insert(segments.end(), second_segments.begin(), second_segments.end());
  const RegionIndex in_first(first);
  const RegionIndex in_second(second);

  const double step = (hi - lo) / static_cast<double>(kLines);
  const double mid = (hi + lo) / 2;
  std::vector<double> offsets(kLines);
  for (std::size_t i = 0; i < kLines; ++i) offsets[i] = lo + (static_cast<double>(i) + 0.5) * step;
  std::vector<std::size_t> order(kLines);
  std::iota(order.begin(), order.end(), 0);
  // Lines nearest the middle come first. As a later line must beat the best room outright, equal
  // rooms go to the more central line.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(offsets[a] - mid) < std::abs(offsets[b] - mid);
  });
  const double station_step = (amax - amin) / static_cast<double>(kStations);
  std::vector<double> stations(kStations);
  for (std::size_t k = 0; k < kStations; ++k) stations[k] = amin + (static_cast<double>(k) + 0.5) * station_step;

  bool overlap = false;
  bool measured_any = false;
  double best = -1.0;
  std::vector<bool> end_segment(segments.size());
  for (const std::size_t i : order) {
    const Vec2 base{offsets[i] * e.x, offsets[i] * e.y};
    const auto point_at = [&](double s) { return Vec2{base.x + s * d.x, base.y + s * d.y}; };
    std::size_t runs = 0, first_in = 0, last_in = 0;
    bool inside_before = false;
    for (std::size_t k = 0; k < kStations; ++k) {
      const Vec2 p = point_at(stations[k]);
      const bool inside = in_first.contains(p) && in_second.contains(p);
      if (inside) {
        if (!inside_before) ++runs;
        if (runs == 1 && !inside_before) first_in = k;
        last_in = k;
      }
      inside_before = inside;
    }
    if (runs > 0) overlap = true;
    // A line broken by a hole or notch cannot carry one continuous key. It has already counted as
    // overlap, so the result can still be too_narrow.
    if (runs != 1) continue;

    // The stretch's ends, refined to where the line crosses the regions' edges.
    const double sj = stations[first_in], sm = stations[last_in];
    // Half a station outwards stands in until a crossing is found. The first crossing replaces it
    // even if farther away; after that only closer ones do, so the stretch ends at the nearest
    // edge of either region.
    double from = sj - station_step / 2, to = sm + station_step / 2;
    bool from_found = false, to_found = false;
    for (const BoundarySegment& segment : segments) {
      double t = 0.0;
      if (!crossing(segment, base, d, t)) continue;
      if (t <= sj && (!from_found || t > from)) {
        from = t;
        from_found = true;
      }
      if (t >= sm && (!to_found || t < to)) {
        to = t;
        to_found = true;
      }
    }
    // The edges the line enters and leaves through do not limit its room.
    for (std::size_t s = 0; s < segments.size(); ++s) {
      double t = 0.0;
      end_segment[s] = crossing(segments[s], base, d, t) && (near(t, from) || near(t, to));
    }
    double room = std::numeric_limits<double>::max();
    bool measured = false;
    for (std::size_t k = first_in; k <= last_in; ++k) {
      // Stations within end_margin of an end are left out: with from 0, to 50 and a margin of 5,
      // those from 5 to 45 count. A stretch with none left is skipped.
      if (stations[k] < from + end_margin || stations[k] > to - end_margin) continue;
      measured = true;
      const Vec2 p = point_at(stations[k]);
      double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::max();
      for (std::size_t s = 0; s < segments.size(); ++s) {
        double t = 0.0;
        if (end_segment[s] || !crossing(segments[s], p, e, t)) continue;
        if (t >= 0) left = std::min(left, t);
        if (t <= 0) right = std::min(right, -t);
      }
      room = std::min(room, std::min(left, right));
    }
    if (!measured) continue;
    measured_any = true;
    if (room > best) {
      best = room;
      placement.base = base;
      placement.from = from;
      placement.to = to;
    }
  }
  if (!overlap) return placement;
  placement.status = KeyStatus::too_narrow;
  if (!measured_any) {
    placement = KeyPlacement{KeyStatus::too_narrow};
    return placement;
  }
  placement.room = best;
  // The room found is still reported, but the position is cleared so that a rejected line cannot
  // pass for a placement.
  if (best < least_room) {
    placement.base = {};
    placement.from = placement.to = 0.0;
    return placement;
  }
  placement.status = KeyStatus::placed;
  return placement;
}

}  // namespace kelvo::feature
