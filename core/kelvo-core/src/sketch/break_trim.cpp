/*
 * Works out how a line, arc or circle is trimmed or broken where other curves cross it. cut_points
 * gathers the crossings, sorted along the curve and thinned of near duplicates; plan_trim and
 * plan_break turn them into pieces. Both planners are const and only fill a plan, and
 * add_piece_curve is the step that adds a piece to the sketch. Positions are parameters along the
 * curve, angles for arcs and circles, and curve_scale turns differences between them into lengths.
 */
#include "sketch/break_trim.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "curve_intersections.hpp"
#include "curve_tool_math.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo::sketch {
namespace {

// No crossings are computed with these kinds; cut_points lists them as ignored instead.
bool is_unmeasured_kind(CurveKind kind) { return kind == CurveKind::ellipse || kind == CurveKind::spline; }

CurvePiece line_piece(Vec2 from, Vec2 to) {
  return {CurveKind::line, {positive_zero(from.x), positive_zero(from.y), positive_zero(to.x), positive_zero(to.y)}};
}

// Of a circle or an arc.
CurvePiece arc_piece(const SketchCurve& curve, double from, double to) {
  // The numbers are laid out as centre x, centre y, radius, start, end, the order add_piece_curve
  // reads them in.
  const CircleView circle{curve};
  return {CurveKind::arc,
          {circle.center().x, circle.center().y, circle.radius(), positive_zero(from), positive_zero(to)}};
}

// A line or arc split at the given parameters (ascending) and points, from its start to its end.
std::vector<CurvePiece> split_pieces(const SketchCurve& curve, const std::vector<double>& params,
                                     const std::vector<Vec2>& points) {
  // One more piece than there are cuts: an arc from 0 to 3 cut at 1 and 2 gives 0-1, 1-2 and 2-3.
  // Neighbours share the very same point or angle, so no gap opens between them. A line is built
  // from points and an arc from params, so both lists must describe the same cuts in the same
  // order.
  std::vector<CurvePiece> pieces;
  pieces.reserve(params.size() + 1);
  if (curve.kind == CurveKind::line) {
    Vec2 from = tools::line_start(curve);
    for (const Vec2& point : points) {
      pieces.push_back(line_piece(from, point));
      from = point;
    }
    pieces.push_back(line_piece(from, tools::line_end(curve)));
    return pieces;
  }
  const ArcView arc{curve};
  double from = arc.start_angle();
  for (const double param : params) {
    pieces.push_back(arc_piece(curve, from, param));
    from = param;
  }
  pieces.push_back(arc_piece(curve, from, arc.end_angle()));
  return pieces;
}

}  // namespace

bool can_trim_kind(CurveKind kind) {
  return kind == CurveKind::line || kind == CurveKind::circle || kind == CurveKind::arc;
}

// A circle is left out because it has no start and end for split_pieces to run between.
bool can_break_kind(CurveKind kind) { return kind == CurveKind::line || kind == CurveKind::arc; }

// The range lo to hi is the curve's own and is used to drop crossings at its ends. Numbers are
// appended to ignored without clearing it.
std::vector<CutPoint> cut_points(const Sketch& sketch, const SketchCurve& curve, double lo, double hi,
                                 std::vector<std::uint64_t>& ignored) {
  std::vector<CutPoint> found;
  if (!is_line_or_round(curve)) return found;
  std::vector<Vec2> points;
  for (const SketchCurve& other : sketch.curves) {
    if (other.number == curve.number || other.kind == CurveKind::point) continue;
    if (is_unmeasured_kind(other.kind)) {
      ignored.push_back(other.number);
      continue;
    }
    points.clear();
    intersect_curves(curve, other, true, true, points);
    for (const Vec2& point : points) {
      // A crossing that has no parameter within the curve itself is skipped.
      const std::optional<double> param = param_within_curve(curve, point);
      if (param) found.push_back({*param, tools::clean_point(point.x, point.y), other.number});
    }
  }
  // Stable, so when two curves cross at the same parameter, the one earlier in the sketch is
  // credited.
  std::stable_sort(found.begin(), found.end(), [](const CutPoint& a, const CutPoint& b) { return a.param < b.param; });
  const double s = curve_scale(curve);
  const bool has_ends = curve.kind != CurveKind::circle;
  std::vector<CutPoint> kept;
  kept.reserve(found.size());
  for (const CutPoint& cut : found) {
    // A crossing at an end divides nothing; of a cluster the first along the curve stands for all.
    if (has_ends &&
        ((cut.param - lo) * s < tolerance::kMinimumFeature || (hi - cut.param) * s < tolerance::kMinimumFeature)) {
      continue;
    }
    // Measured from the last crossing kept, not the last one found, so a run of close crossings
    // does not collapse into one. With a minimum of m, crossings at 0, 0.8m and 1.6m keep 0 and
    // 1.6m.
    if (!kept.empty() && (cut.param - kept.back().param) * s < tolerance::kMinimumFeature) continue;
    kept.push_back(cut);
  }
  // Just below and just above angle 0 are one place on a circle.
  if (!has_ends && kept.size() >= 2 &&
      (kept.front().param + tools::kFullTurn - kept.back().param) * s < tolerance::kMinimumFeature) {
    // The front one stays, and the list remains in ascending order.
    kept.pop_back();
  }
  return kept;
}

// Removes the stretch around the pick, up to the nearest crossing on each side. On false, for an
// unknown curve, a kind that cannot be trimmed or a pick off the curve, the plan is left
// untouched.
bool Sketch::plan_trim(std::uint64_t curve, Vec2 pick, TrimPlan& plan) const {
  const SketchCurve* found = find_curve(curve);
  if (!found || !can_trim_kind(found->kind)) return false;
  const SketchCurve& cut = *found;
  const std::optional<double> t = param_within_curve(cut, pick);
  if (!t) return false;
  plan = TrimPlan{};
  const bool circle = cut.kind == CurveKind::circle;
  const std::vector<CutPoint> crossings =
      circle ? cut_points(*this, cut, 0.0, tools::kFullTurn, plan.ignored)
             : cut_points(*this, cut, line_or_arc_lower(cut), line_or_arc_upper(cut), plan.ignored);
  plan.at = point_at_param(cut, *t);
  // With nothing to stop at, the whole curve goes and kept stays empty. One crossing on a circle
  // bounds no stretch, so it counts as none.
  if (crossings.empty() || (circle && crossings.size() < 2)) {
    // From an arc only the first five numbers are taken, the ones an arc piece consists of.
    const std::size_t count = cut.kind == CurveKind::arc ? 5 : cut.params.size();
    plan.removed = {cut.kind,
                    std::vector<double>(cut.params.begin(), cut.params.begin() + static_cast<std::ptrdiff_t>(count))};
    return true;
  }
  // The pick counts as lying after a crossing it sits exactly on.
  const auto next_it =
      std::find_if(crossings.begin(), crossings.end(), [&](const CutPoint& c) { return c.param > *t; });
  // Null on either side means no crossing lies there. With crossings at 2, 5 and 8 and a pick at
  // 5, prev is 5 and next is 8.
  const CutPoint* next = next_it != crossings.end() ? &*next_it : nullptr;
  const CutPoint* prev = next_it != crossings.begin() ? &*(next_it - 1) : nullptr;
  if (circle) {
    // A circle has no ends, so a pick before the first or after the last crossing wraps round to
    // the other end of the list. Having at least two crossings keeps prev and next apart.
    if (!prev) prev = &crossings.back();
    if (!next) next = &crossings.front();
    // An arc's end must lie above its start, hence the added turn. With crossings at 1 and 4 and a
    // pick at 5, prev is 4 and next is 1: removed runs from 4 to 1 + 2π, and kept from 1 to 4.
    const double removed_end = next->param > prev->param ? next->param : next->param + tools::kFullTurn;
    const double kept_end = next->param < prev->param ? prev->param : prev->param + tools::kFullTurn;
    plan.removed = arc_piece(cut, prev->param, removed_end);
    plan.kept.push_back(arc_piece(cut, next->param, kept_end));
    return true;
  }
  if (cut.kind == CurveKind::line) {
    // A side without a crossing runs to the line's own end, and then no piece is kept on that
    // side.
    plan.removed = line_piece(prev ? prev->point : tools::line_start(cut), next ? next->point : tools::line_end(cut));
    if (prev) plan.kept.push_back(line_piece(tools::line_start(cut), prev->point));
    if (next) plan.kept.push_back(line_piece(next->point, tools::line_end(cut)));
    return true;
  }
  const ArcView arc{cut};
  plan.removed = arc_piece(cut, prev ? prev->param : arc.start_angle(), next ? next->param : arc.end_angle());
  if (prev) plan.kept.push_back(arc_piece(cut, arc.start_angle(), prev->param));
  if (next) plan.kept.push_back(arc_piece(cut, next->param, arc.end_angle()));
  return true;
}

// Splits without removing anything. The plan is reset once the curve is accepted, so a later
// failure can leave part of it filled: after nothing_crosses, ignored still names the curves that
// were not measured.
BreakStatus Sketch::plan_break(std::uint64_t curve, std::optional<Vec2> pick, BreakWhere where, BreakPlan& plan) const {
  const SketchCurve* found = find_curve(curve);
  if (!found || !is_line_or_arc(*found)) return BreakStatus::off_curve;
  const SketchCurve& cut = *found;
  const double lo = line_or_arc_lower(cut), hi = line_or_arc_upper(cut);
  plan = BreakPlan{};
  std::optional<double> t;
  // Only a break at all crossings works without a pick. The branches below that read t run only
  // for the other modes, where it has been set here.
  if (where != BreakWhere::all) {
    if (!pick) return BreakStatus::off_curve;
    t = param_within_curve(cut, *pick);
    if (!t) return BreakStatus::off_curve;
    plan.at = point_at_param(cut, *t);
  }
  std::vector<double> params;
  if (where == BreakWhere::point) {
    const double s = curve_scale(cut);
    // A cut this near an end would leave a piece shorter than the minimum feature. The crossings
    // used below need no such test, as cut_points has already dropped those at the ends.
    if ((*t - lo) * s < tolerance::kMinimumFeature || (hi - *t) * s < tolerance::kMinimumFeature) {
      return BreakStatus::too_close_to_end;
    }
    params.push_back(*t);
    plan.breaks.push_back(plan.at);
  } else {
    const std::vector<CutPoint> crossings = cut_points(*this, cut, lo, hi, plan.ignored);
    if (crossings.empty()) return BreakStatus::nothing_crosses;
    if (where == BreakWhere::all) {
      // The crossings come in ascending order, as split_pieces requires. Here met runs parallel to
      // breaks; for a break at a point it stays empty.
      for (const CutPoint& crossing : crossings) {
        params.push_back(crossing.param);
        plan.breaks.push_back(crossing.point);
        plan.met.push_back(crossing.crossing);
      }
    } else {
      // Nearest in the curve's own parameter; of two equally near, the earlier along the curve.
      const CutPoint* nearest = &crossings.front();
      for (const CutPoint& crossing : crossings) {
        // The strict comparison keeps the earlier one on a tie: for crossings at 2 and 6 and a
        // pick at 4, the cut is at 2.
        if (std::fabs(crossing.param - *t) < std::fabs(nearest->param - *t)) nearest = &crossing;
      }
      params.push_back(nearest->param);
      plan.breaks.push_back(nearest->point);
      plan.met.push_back(nearest->crossing);
    }
  }
  plan.pieces = split_pieces(cut, params, plan.breaks);
  return BreakStatus::planned;
}

// Gives nothing when the kind is not handled or the piece has too few numbers. Circle pieces come
// from plan_trim, as the removed part when a whole circle goes.
std::optional<std::uint64_t> Sketch::add_piece_curve(const CurvePiece& piece, bool construction, bool centerline) {
  const auto& p = piece.params;
  std::optional<std::uint64_t> added;
  if (piece.kind == CurveKind::line && p.size() >= 4) {
    added = add_line(p[0], p[1], p[2], p[3], construction);
  } else if (piece.kind == CurveKind::circle && p.size() >= 3) {
    added = add_circle(p[0], p[1], p[2], construction);
  } else if (piece.kind == CurveKind::arc && p.size() >= 5) {
    added = add_arc(p[0], p[1], p[2], p[3], p[4], construction);
  }
  // The centreline mark is set by number, so it can only follow a successful add.
  if (added && centerline) set_centerline(*added, true);
  return added;
}

}  // namespace kelvo::sketch
