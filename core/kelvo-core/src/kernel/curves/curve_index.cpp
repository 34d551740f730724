#include "curves/curve_index.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/planar_curves.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

namespace {

// Wider than the 1e-6 within which repeats coincide, so a repeat's point lies in the cell of the
// candidate's point or in one of the eight around it.
constexpr double kRepeatCell = 1e-3;
// A segment spanning more cells than this along either axis is asked of every line instead.
constexpr std::int64_t kWidestSpan = 16;

bool finite_point(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// The points a curve is filed under, such that any curve it repeats has one of its asked points
// (below) within 1e-6 of one of them. False when it has no such point.
bool filed_points(const Curve2d& curve, std::vector<Vec2>& points) {
  points.clear();
  switch (curve.kind) {
    case Curve2dKind::line:
      points = {curve.start, curve.end};
      break;
    case Curve2dKind::circle:
    case Curve2dKind::arc:
    case Curve2dKind::ellipse:
      points = {curve.center};
      break;
    case Curve2dKind::spline:
      // A spline repeats another when its first pole meets the other's first or, run backwards,
      // its last.
      if (curve.weights.empty() || curve.poles.size() < 2 * curve.weights.size()) return false;
      points = {{curve.poles[0], curve.poles[1]}};
      break;
  }
  return std::all_of(points.begin(), points.end(), [](const Vec2& p) { return finite_point(p.x, p.y); });
}

bool asked_points(const Curve2d& curve, std::vector<Vec2>& points) {
  if (curve.kind == Curve2dKind::line) {
    points = {curve.start};
  } else if (curve.kind != Curve2dKind::spline) {
    points = {curve.center};
  } else {
    if (curve.weights.empty() || curve.poles.size() < 2 * curve.weights.size()) return false;
    const std::size_t last = 2 * (curve.weights.size() - 1);
    points = {{curve.poles[0], curve.poles[1]}, {curve.poles[last], curve.poles[last + 1]}};
  }
  return std::all_of(points.begin(), points.end(), [](const Vec2& p) { return finite_point(p.x, p.y); });
}

// The median length of the list's segments, which the cells of a segment index take as their size.
double typical_segment_length(const std::vector<Curve2d>& curves) {
  std::vector<double> lengths;
  for (const Curve2d& curve : curves) {
    if (curve.kind != Curve2dKind::line) continue;
    const double length = std::hypot(curve.end.x - curve.start.x, curve.end.y - curve.start.y);
    if (std::isfinite(length) && length > 0.0) lengths.push_back(length);
  }
  if (lengths.empty()) return 1.0;
  const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
  std::nth_element(lengths.begin(), middle, lengths.end());
  return std::max(*middle, kRepeatCell);
}

}  // namespace

CurveIndex::CurveIndex(const std::vector<Curve2d>& curves) : curves_(curves), grid_(kRepeatCell) {}

void CurveIndex::file_new_curves() {
  std::vector<Vec2> points;
  for (; filed_ < curves_.size(); ++filed_) {
    const auto item = static_cast<std::uint32_t>(filed_);
    if (!filed_points(curves_[filed_], points)) {
      unplaced_.push_back(item);
      continue;
    }
    for (const Vec2& point : points) grid_.file(grid_.column(point.x), grid_.column(point.y), item);
  }
}

bool CurveIndex::repeats_unfiled(const Curve2d& candidate) const {
  return std::any_of(curves_.begin(), curves_.end(), [&](const Curve2d& kept) { return same_curve(kept, candidate); });
}

bool CurveIndex::repeats(const Curve2d& candidate) {
  file_new_curves();
  std::vector<Vec2> points;
  if (!asked_points(candidate, points)) return repeats_unfiled(candidate);
  const auto same = [&](std::uint32_t item) { return same_curve(curves_[item], candidate); };
  if (std::any_of(unplaced_.begin(), unplaced_.end(), same)) return true;
  return std::any_of(points.begin(), points.end(), [&](const Vec2& point) {
    const std::int64_t column = grid_.column(point.x);
    const std::int64_t row = grid_.column(point.y);
    return grid_.any_in(column - 1, row - 1, column + 1, row + 1, same);
  });
}

SegmentIndex::SegmentIndex(const std::vector<Curve2d>& curves)
    : curves_(curves), grid_(typical_segment_length(curves)) {}

void SegmentIndex::file_new_curves() {
  for (; filed_ < curves_.size(); ++filed_) {
    const Curve2d& segment = curves_[filed_];
    if (segment.kind != Curve2dKind::line) continue;
    const auto item = static_cast<std::uint32_t>(filed_);
    if (!finite_point(segment.start.x, segment.start.y) || !finite_point(segment.end.x, segment.end.y)) {
      unplaced_.push_back(item);
      continue;
    }
    // The 1e-6 within which an end may miss the segment, and room for the rounding of its nearest
    // point, which grows with the coordinates.
    const double reach = 1e-5 + 1e-12 * std::max({std::fabs(segment.start.x), std::fabs(segment.start.y),
                                                  std::fabs(segment.end.x), std::fabs(segment.end.y)});
    const std::int64_t first_column = grid_.column(std::min(segment.start.x, segment.end.x) - reach);
    const std::int64_t last_column = grid_.column(std::max(segment.start.x, segment.end.x) + reach);
    const std::int64_t first_row = grid_.column(std::min(segment.start.y, segment.end.y) - reach);
    const std::int64_t last_row = grid_.column(std::max(segment.start.y, segment.end.y) + reach);
    if (last_column - first_column >= kWidestSpan || last_row - first_row >= kWidestSpan) {
      unplaced_.push_back(item);
      continue;
    }
    for (std::int64_t column = first_column; column <= last_column; ++column) {
      for (std::int64_t row = first_row; row <= last_row; ++row) grid_.file(column, row, item);
    }
  }
}

bool SegmentIndex::holds(const Curve2d& line) {
  file_new_curves();
  const auto on = [&](std::uint32_t item) { return line_on_line(line, curves_[item]); };
  if (!finite_point(line.start.x, line.start.y)) return line_on_lines(line, curves_);
  if (std::any_of(unplaced_.begin(), unplaced_.end(), on)) return true;
  const std::int64_t column = grid_.column(line.start.x);
  const std::int64_t row = grid_.column(line.start.y);
  return grid_.any_in(column, row, column, row, on);
}

}  // namespace kelvo::kernel
