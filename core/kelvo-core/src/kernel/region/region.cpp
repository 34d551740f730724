/*
 * Answers small geometric questions about a region in plain arithmetic, without building any
 * kernel shapes. line_on_lines asks line_on_line about the candidates until one holds, and that
 * tests both ends through point_on_segment. The remaining functions scan or list the region's
 * loops and check its frame.
 */
#include "kernel/region.hpp"

#include <algorithm>
#include <cmath>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kOnLineTolerance = 1e-6;
// These bounds are on the segment's parameter, so their slack grows with its length, while
// kOnLineTolerance is a distance. On a segment 1000 long, t = 1.000001 lies 0.001 past the end and
// the distance test still refuses it.
constexpr double kOnLineLowest = -1e-6;
constexpr double kOnLineHighest = 1.000001;

bool curve_lacks_exact_parallel(const Curve2d& curve) {
  return curve.kind == Curve2dKind::ellipse || curve.kind == Curve2dKind::spline;
}

bool loop_lacks_exact_parallel(const std::vector<Curve2d>& loop) {
  return std::any_of(loop.begin(), loop.end(), curve_lacks_exact_parallel);
}

bool point_on_segment(const Vec2& point, const Vec2& p, const Vec2& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double t = ((point.x - p.x) * dx + (point.y - p.y) * dy) / (dx * dx + dy * dy);
  // Written as a negated range so that NaN, which a zero-length segment gives by 0/0, is refused
  // too.
  if (!(t >= kOnLineLowest && t <= kOnLineHighest)) return false;
  const double clamped = std::clamp(t, 0.0, 1.0);
  return std::hypot(point.x - (p.x + clamped * dx), point.y - (p.y + clamped * dy)) <=
         kOnLineTolerance;
}

}  // namespace

bool region_has_ellipse_or_spline(const Region& region) {
  return loop_lacks_exact_parallel(region.outer) ||
         std::any_of(region.holes.begin(), region.holes.end(), loop_lacks_exact_parallel);
}

// The outer loop sits at index 0, so any later index means a hole. The pointers borrow from the
// region, which must outlive the list.
std::vector<const std::vector<Curve2d>*> region_loops(const Region& region) {
  std::vector<const std::vector<Curve2d>*> loops;
  loops.reserve(region.holes.size() + 1);
  loops.push_back(&region.outer);
  for (const std::vector<Curve2d>& hole : region.holes) loops.push_back(&hole);
  return loops;
}

bool line_on_line(const Curve2d& line, const Curve2d& candidate) {
  if (candidate.kind != Curve2dKind::line) return false;
  const double length = std::hypot(candidate.end.x - candidate.start.x, candidate.end.y - candidate.start.y);
  return length > 0.0 && point_on_segment(line.start, candidate.start, candidate.end) &&
         point_on_segment(line.end, candidate.start, candidate.end);
}

// One candidate must hold the whole line: a line from 0 to 10 is not on the pair 0 to 5 and 5 to
// 10.
bool line_on_lines(const Curve2d& line, const std::vector<Curve2d>& lines) {
  return std::any_of(lines.begin(), lines.end(), [&](const Curve2d& candidate) { return line_on_line(line, candidate); });
}

bool region_frame_finite(const PlaneFrame& frame) {
  return all_finite(frame.origin) && all_finite(frame.x_axis) && all_finite(frame.y_axis) &&
         all_finite(frame.normal);
}

}  // namespace kelvo::kernel
