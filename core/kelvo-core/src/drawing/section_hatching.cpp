/*
 * Chains loose sketch curves into closed outlines and fills outlines with parallel 45-degree hatch
 * segments. Each curve is flattened to a polyline; a curve closed by itself becomes a loop at
 * once, and the open ones are joined end to end until they return to their start. Curves that end
 * up in no loop are only counted in left_out, so a partial result is normal. The hatcher shares no
 * state with the chaining, but it reads neighbouring point pairs alone and so needs each loop to
 * repeat its first point at the end.
 */
#include "drawing/section_hatching.hpp"

#include <algorithm>
#include <cmath>

#include "plot/sheet_plot.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::drawing {
namespace {

// Bounds the work when the spacing is tiny: at a spacing of 0.01 the lines cover a width of 200,
// and anything beyond stays unhatched.
constexpr std::size_t kMaxHatchLines = 20000;

bool ends_match(Vec2 a, Vec2 b, double tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// The extent is the largest absolute coordinate, so it grows with distance from the origin: curves
// between 1000 and 1010 give 1010, not 10.
void grow_extent(double& extent, Vec2 p) {
  // A coordinate that is not a number leaves the extent as it is.
  if (std::fabs(p.x) > extent) extent = std::fabs(p.x);
  if (std::fabs(p.y) > extent) extent = std::fabs(p.y);
}

}  // namespace

Polyline curve_outline_points(const CurveGeometry& curve, double tolerance) {
  const sketch::SketchCurve drawn = sketch::sketch_curve_from_edge(curve);
  if (drawn.kind == sketch::CurveKind::spline && (!drawn.spline || drawn.params.size() < 8)) return {};
  const sketch::CurvePolyline flat = sketch::curve_polyline(drawn, tolerance);
  Polyline points = flat.points;
  if (flat.closed && !points.empty()) points.push_back(points.front());
  return points;
}

LoopSet chain_closed_loops(const std::vector<CurveGeometry>& curves, double tolerance) {
  const std::size_t n = curves.size();
  std::vector<plot::CurveEnds> ends(n);
  std::vector<Polyline> outlines(n);
  double extent = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    ends[i] = plot::curve_ends(curves[i]);
    outlines[i] = curve_outline_points(curves[i], tolerance);
    grow_extent(extent, ends[i].start);
    grow_extent(extent, ends[i].end);
  }
  // Relative to the drawing's size, so a joint that is exact in the model's numbers matches at any scale.
  const double join = std::max(extent * 0.000001, 0.000000001);
  LoopSet result;
  std::vector<bool> used(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    // Joining skips a piece's first point, so every outline that reaches the chaining must hold at
    // least one; shorter ones are dropped here.
    if (outlines[i].size() < 2) {
      used[i] = true;
      ++result.left_out;
    } else if (ends[i].closed) {
      used[i] = true;
      result.loops.push_back(outlines[i]);
    }
  }
  for (std::size_t first = 0; first < n; ++first) {
    if (used[first]) continue;
    used[first] = true;
    Polyline chain = outlines[first];
    const Vec2 start = ends[first].start;
    Vec2 open_end = ends[first].end;
    std::uint64_t count = 1;
    while (true) {
      // Tested before any search, so a single open curve whose ends meet within the join distance
      // closes alone.
      if (ends_match(open_end, start, join)) {
        if (!ends_match(chain.front(), chain.back(), join)) chain.push_back(chain.front());
        result.loops.push_back(std::move(chain));
        break;
      }
      std::size_t next = n;
      bool reversed = false;
      // The lowest unused index wins, and there is no backtracking where several curves share a
      // joint.
      for (std::size_t j = 0; j < n && next == n; ++j) {
        if (used[j] || ends[j].closed) continue;
        if (ends_match(ends[j].start, open_end, join)) {
          next = j;
        } else if (ends_match(ends[j].end, open_end, join)) {
          next = j;
          reversed = true;
        }
      }
      if (next == n) {
        // A dead end gives up the whole chain: three joined curves that never close add three, and
        // they stay used.
        result.left_out += count;
        break;
      }
      used[next] = true;
      const Polyline& piece = outlines[next];
      if (reversed) {
        // Walks the piece backwards, leaving out its last point, which is the joint already in the
        // chain.
        chain.insert(chain.end(), piece.rbegin() + 1, piece.rend());
        open_end = ends[next].start;
      } else {
        chain.insert(chain.end(), piece.begin() + 1, piece.end());
        open_end = ends[next].end;
      }
      ++count;
    }
  }
  return result;
}

std::vector<HatchSegment> hatch_loops(const std::vector<Polyline>& loops, double spacing) {
  std::vector<HatchSegment> segments;
  if (!(std::isfinite(spacing) && spacing > 0.0) || loops.empty()) return segments;
  // With this factor, across and along are a rotated frame that keeps lengths; a hatch line has
  // constant across.
  const double k = std::sqrt(0.5);
  const auto across = [k](Vec2 p) { return k * p.x - k * p.y; };
  const auto along = [k](Vec2 p) { return k * p.x + k * p.y; };
  double smin = INFINITY, smax = -INFINITY;
  for (const Polyline& loop : loops) {
    for (const Vec2 p : loop) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      smin = std::min(smin, across(p));
      smax = std::max(smax, across(p));
    }
  }
  if (smin > smax) return segments;
  // Lines sit at multiples of the spacing from the origin, so separate calls line up. With smin
  // 2.5 and spacing 2 the first lies at 4.
  const double first = std::ceil(smin / spacing);
  std::vector<double> crossings;
  for (std::size_t line = 0; line < kMaxHatchLines; ++line) {
    const double d = (first + static_cast<double>(line)) * spacing;
    if (!(d <= smax)) break;
    crossings.clear();
    for (const Polyline& loop : loops) {
      for (std::size_t j = 0; j + 1 < loop.size(); ++j) {
        const double m = across(loop[j]) - d;
        const double o = across(loop[j + 1]) - d;
        // A vertex on the line counts as lying on the side of smaller s, so a boundary through it
        // crosses once and one that only touches it crosses twice or not at all.
        if ((m <= 0.0 && 0.0 < o) || (o <= 0.0 && 0.0 < m)) {
          // The test above guarantees that m and o differ. For m = -1 and o = 3, t is 0.25.
          const double t = m / (m - o);
          const double u0 = along(loop[j]);
          crossings.push_back(u0 + t * (along(loop[j + 1]) - u0));
        }
      }
    }
    std::sort(crossings.begin(), crossings.end());
    // Sorted crossings alternate between entering and leaving, so four crossings through an
    // outline with a hole give two segments and a gap.
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const double u1 = crossings[i], u2 = crossings[i + 1];
      if (u1 == u2) continue;
      segments.push_back({k * d + k * u1, k * u1 - k * d, k * d + k * u2, k * u2 - k * d});
    }
  }
  return segments;
}

}  // namespace kelvo::drawing
