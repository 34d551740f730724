/*
 * Offsets lines, circles and arcs by a signed distance, singly or as a chain whose neighbouring
 * copies are joined again. chain_offset first offsets each curve on its own, then finds source
 * ends that met in pairs, and join_pair either moves both copies' ends to a common intersection or
 * records a corner arc between them. Copies whose ends moved are finally compared with their
 * untrimmed versions to detect a collapse. largest_chain_offset repeats that whole process in a
 * bisection to find how far a chain can go.
 */
#include "sketch/offset.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "curve_copy.hpp"
#include "curve_intersections.hpp"
#include "curve_tool_math.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo::sketch {
namespace {

// Two source ends this close (squared) are one corner.
constexpr double kSameCornerSquared = tolerance::kLinear * tolerance::kLinear;
// Squared: a line shorter than 1e-6 has no usable normal.
constexpr double kNoDirectionSquaredLength = 1e-12;
constexpr int kLargestOffsetRounds = 60;

// One end of an input curve, 0 for its start and 1 for its end. The point is taken from the
// source, since the copies' ends have already moved apart at a corner.
struct ChainEnd {
  std::size_t curve = 0;  // input position
  std::uint8_t end = 0;
  Vec2 source_point;
};

bool is_offset_record(const SketchCurve* curve) {
  return curve && can_offset_kind(curve->kind) && is_line_or_round(*curve);
}

// An arc's end is computed from its angle, not read from a stored end point.
Vec2 copy_end_point(const SketchCurve& copy, std::uint8_t end) {
  if (copy.kind == CurveKind::line) return end == 0 ? tools::line_start(copy) : tools::line_end(copy);
  return point_at_param(copy, ArcView{copy}.angle(end != 0));
}

double end_param(const SketchCurve& copy, std::uint8_t end) {
  if (copy.kind == CurveKind::line) return end == 0 ? 0.0 : 1.0;
  return ArcView{copy}.angle(end != 0);
}

// The parameter where the copy's end moves to reach `point`; of an arc's two readings the one
// nearer the end's own angle, so that the end slides the short way round.
std::optional<double> param_for_end(const SketchCurve& copy, std::uint8_t end, Vec2 point) {
  std::optional<double> param = param_on_curve(copy, point);
  if (!param || copy.kind != CurveKind::arc) return param;
  const double current = end_param(copy, end);
  // Only the reading one turn lower is tried. For an end at -0.1 and a param of 6.1, the other
  // reading is about -0.183, which is nearer, so the end moves by 0.083 instead of 6.2.
  const double other = *param - tools::kFullTurn;
  if (std::fabs(other - current) < std::fabs(*param - current)) param = other;
  return param;
}

// Params rise from start to end, so an end lengthens the copy by rising and a start by falling.
bool lengthens(const SketchCurve& copy, std::uint8_t end, double param) {
  const double current = end_param(copy, end);
  return end == 1 ? param > current : param < current;
}

// Builds the arc about the source corner that links the two copy ends. Arcs run counter-clockwise,
// so the signed turn v from j to k decides which end comes first: with alpha 0 and beta -pi/2, v
// is -pi/2, so k starts the arc at -pi/2 and j ends it at 0.
OffsetCorner corner_arc(Vec2 corner, double radius, const ChainEnd& j, Vec2 j_point, const ChainEnd& k, Vec2 k_point) {
  const double alpha = std::atan2(j_point.y - corner.y, j_point.x - corner.x);
  const double beta = std::atan2(k_point.y - corner.y, k_point.x - corner.x);
  const double v = tools::angle_into_half_turns(beta - alpha);
  OffsetCorner arc{positive_zero(corner.x), positive_zero(corner.y), radius, 0.0, 0.0, 0, 0, 0, 0};
  const bool j_first = v > 0.0;
  const ChainEnd& first = j_first ? j : k;
  const ChainEnd& second = j_first ? k : j;
  arc.start_angle = j_first ? alpha : beta;
  arc.end_angle = j_first ? alpha + v : beta - v;
  // Both angles shift together to keep the sweep: -pi/2 to 0 becomes 3pi/2 to 2pi. The end angle
  // may therefore exceed a full turn.
  while (arc.start_angle < 0.0) {
    arc.start_angle += tools::kFullTurn;
    arc.end_angle += tools::kFullTurn;
  }
  arc.start_angle = positive_zero(arc.start_angle);
  arc.end_angle = positive_zero(arc.end_angle);
  arc.first_curve = first.curve;
  arc.first_end = first.end;
  arc.second_curve = second.curve;
  arc.second_end = second.end;
  return arc;
}

// Tells whether trimming has used up a copy. A line has collapsed when it no longer points the way
// its untrimmed copy does: one from x = 0 to 10 whose start moved to 6 and end to 4 now runs by
// -2, and the dot product is -20.
bool copy_collapsed(const SketchCurve& copy, const SketchCurve& plain) {
  if (copy.kind == CurveKind::line) {
    const Vec2 d = LineView{copy}.direction(), p = LineView{plain}.direction();
    return !(d.x * p.x + d.y * p.y > 0.0) || d.x * d.x + d.y * d.y < kNoDirectionSquaredLength;
  }
  if (copy.kind == CurveKind::arc) {
    const ArcView arc{copy};
    const double sweep = arc.end_angle() - arc.start_angle();
    // Arc length is tested, so a negative sweep, where the ends have passed each other, also
    // counts as collapsed.
    return sweep * arc.radius() < tolerance::kMinimumFeature || sweep >= tools::kFullTurn;
  }
  return false;
}

// Each source end that meets exactly one end of another curve joins that one; an end shared by
// three or more curves is a branch, and a free end has nothing to meet.
std::vector<ChainEnd> joinable_ends(const std::vector<ChainEnd>& ends) {
  std::vector<ChainEnd> joinable;
  for (const ChainEnd& end : ends) {
    std::size_t partners = 0;
    for (const ChainEnd& other : ends) {
      // The two ends of one curve never pair with each other. Another curve with both ends at this
      // corner counts as two partners, which rules the join out.
      if (other.curve != end.curve &&
          tools::squared_distance(end.source_point, other.source_point) <= kSameCornerSquared) {
        ++partners;
      }
    }
    if (partners == 1) joinable.push_back(end);
  }
  return joinable;
}

// Joins the two copies at one source corner, by trimming or extending both to their intersection
// nearest that corner, or else by a corner arc. The scratch buffer is reused between pairs and
// cleared here.
void join_pair(ChainOffset& result, const ChainEnd& j, const ChainEnd& k, double d, bool rounded,
               std::vector<Vec2>& scratch) {
  SketchCurve& copy_j = result.copies[j.curve];
  SketchCurve& copy_k = result.copies[k.curve];
  const Vec2 j_point = copy_end_point(copy_j, j.end);
  const Vec2 k_point = copy_end_point(copy_k, k.end);
  if (tools::squared_distance(j_point, k_point) <= kSameCornerSquared) return;  // a tangent join stays joined
  const Vec2 corner = j.source_point;
  scratch.clear();
  intersect_curves(copy_j, copy_k, false, false, scratch);
  const Vec2* nearest = nullptr;
  for (const Vec2& point : scratch) {
    if (!nearest || tools::squared_distance(point, corner) < tools::squared_distance(*nearest, corner)) {
      nearest = &point;
    }
  }
  if (nearest) {
    // Both params are found before either copy changes, so a refused join leaves both ends where
    // the corner arc expects them.
    const std::optional<double> at_j = param_for_end(copy_j, j.end, *nearest);
    const std::optional<double> at_k = param_for_end(copy_k, k.end, *nearest);
    // Round corners never lengthen a copy: the arc about the corner closes the gap instead.
    const bool accepted =
        at_j && at_k && !(rounded && (lengthens(copy_j, j.end, *at_j) || lengthens(copy_k, k.end, *at_k)));
    if (accepted) {
      set_curve_end(copy_j, j.end, *at_j, *nearest);
      set_curve_end(copy_k, k.end, *at_k, *nearest);
      (j.end == 0 ? result.start_moved : result.end_moved)[j.curve] = true;
      (k.end == 0 ? result.start_moved : result.end_moved)[k.curve] = true;
      result.joins.push_back({j.curve, j.end, k.curve, k.end});
      return;
    }
  }
  // Reached without an intersection or after a refused one, so a corner arc can appear even when
  // rounded is false. Both copy ends lie the offset distance from the corner, which gives the
  // radius.
  result.corners.push_back(corner_arc(corner, std::fabs(d), j, j_point, k, k_point));
}

}  // namespace

bool can_offset_kind(CurveKind kind) {
  return kind == CurveKind::line || kind == CurveKind::circle || kind == CurveKind::arc;
}

// Only a line can lack a direction; other kinds pass, so this does not tell whether a curve can be
// offset.
bool has_offset_direction(const SketchCurve& curve) {
  if (curve.kind != CurveKind::line || !tools::has_layout(curve)) return true;
  const Vec2 along = LineView{curve}.direction();
  return along.x * along.x + along.y * along.y >= kNoDirectionSquaredLength;
}

double remaining_radius(const SketchCurve& curve, double d) { return curve_scale(curve) - d; }

// A positive d moves a line to the left of its direction and shrinks a radius: the line (0,0) to
// (10,0) with d = 2 moves to y = 2, and radius 5 becomes 3. A line must have passed
// has_offset_direction, because its normal is divided by its length.
SketchCurve offset_copy(const SketchCurve& curve, double d) {
  SketchCurve copy = curve;
  if (!is_line_or_round(curve)) return copy;
  auto& p = copy.params;
  if (curve.kind == CurveKind::line) {
    const double dx = p[2] - p[0], dy = p[3] - p[1];
    const double length = std::hypot(dx, dy);
    const double nx = -dy / length * d, ny = dx / length * d;
    p = {positive_zero(p[0] + nx), positive_zero(p[1] + ny), positive_zero(p[2] + nx), positive_zero(p[3] + ny)};
    return copy;
  }
  CircleView{copy}.radius() = positive_zero(CircleView{copy}.radius() - d);
  // Such an arc also stores its end points, which must follow the new radius at the unchanged
  // angles.
  if (curve.kind == CurveKind::arc && p.size() >= 9) {
    const ArcView arc{copy};
    const Vec2 start = point_at_param(copy, arc.start_angle()), end = point_at_param(copy, arc.end_angle());
    arc.set_point(false, start);
    arc.set_point(true, end);
  }
  return copy;
}

// A line takes the point and ignores the angle. An arc takes the angle, and any stored end point
// is recomputed from it so that it stays on the arc's own radius.
void set_curve_end(SketchCurve& curve, std::uint8_t end, double angle, Vec2 point) {
  if (curve.kind == CurveKind::line && tools::has_layout(curve)) {
    LineView{curve}.set_point(end != 0, {positive_zero(point.x), positive_zero(point.y)});
  } else if (curve.kind == CurveKind::arc && tools::has_layout(curve)) {
    const ArcView arc{curve};
    arc.angle(end != 0) = positive_zero(angle);
    if (curve.params.size() >= 9) arc.set_point(end != 0, point_at_param(curve, angle));
  }
}

std::optional<std::uint64_t> Sketch::offset_curve(std::uint64_t curve, double d) {
  const SketchCurve* source = find_curve(curve);
  if (!is_offset_record(source) || !std::isfinite(d) || !has_offset_direction(*source)) return std::nullopt;
  const SketchCurve original = *source;  // the adder may move the curve list
  return add_curve_copy(*this, original, offset_copy(original, d));
}

ChainOffset chain_offset(const Sketch& sketch, const std::vector<std::uint64_t>& curves, double d, bool rounded) {
  ChainOffset result;
  if (!std::isfinite(d)) {
    result.collapsed = true;
    return result;
  }
  result.copies.reserve(curves.size());
  result.start_moved.assign(curves.size(), false);
  result.end_moved.assign(curves.size(), false);
  std::vector<SketchCurve> plain;
  plain.reserve(curves.size());
  std::vector<ChainEnd> ends;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const SketchCurve* source = sketch.find_curve(curves[i]);
    if (!is_offset_record(source) || !has_offset_direction(*source)) {
      // An unusable input still takes a slot, because copies, flags and corner records are all
      // indexed by input position. It adds no ends, so nothing joins to it.
      result.copies.push_back(source ? *source : SketchCurve{});
      plain.push_back(result.copies.back());
      continue;
    }
    result.copies.push_back(offset_copy(*source, d));
    plain.push_back(result.copies.back());
    if (source->kind == CurveKind::circle) continue;
    const ArcView arc{*source};
    const bool stored_ends = source->kind == CurveKind::arc && source->params.size() >= 9;
    const Vec2 start = source->kind == CurveKind::line ? tools::line_start(*source)
                       : stored_ends                   ? arc.start()
                                                       : point_at_param(*source, arc.start_angle());
    const Vec2 end = source->kind == CurveKind::line ? tools::line_end(*source)
                     : stored_ends                   ? arc.end()
                                                     : point_at_param(*source, arc.end_angle());
    ends.push_back({i, 0, start});
    ends.push_back({i, 1, end});
  }
  const std::vector<ChainEnd> joinable = joinable_ends(ends);
  std::vector<Vec2> scratch;
  for (std::size_t j = 0; j < joinable.size(); ++j) {
    // Starting after j visits each pair once, so no corner is joined twice.
    for (std::size_t k = j + 1; k < joinable.size(); ++k) {
      if (joinable[j].curve == joinable[k].curve ||
          tools::squared_distance(joinable[j].source_point, joinable[k].source_point) > kSameCornerSquared) {
        continue;
      }
      join_pair(result, joinable[j], joinable[k], d, rounded, scratch);
    }
  }
  // Angles are normalised only after all joins, since trimming compares them as they stand. Start
  // and end shift alike: -0.5 to 1 becomes about 5.783 to 7.283.
  for (SketchCurve& copy : result.copies) {
    if (copy.kind != CurveKind::arc || !tools::has_layout(copy)) continue;
    const ArcView arc{copy};
    const double start = tools::angle_from_zero(arc.start_angle());
    arc.end_angle() = positive_zero(arc.end_angle() + (start - arc.start_angle()));
    arc.start_angle() = start;
  }
  for (std::size_t i = 0; i < result.copies.size(); ++i) {
    // Copies with no moved end are not tested, and the first collapsed one in input order is
    // reported.
    if ((result.start_moved[i] || result.end_moved[i]) && copy_collapsed(result.copies[i], plain[i])) {
      result.collapsed = true;
      result.collapsed_index = i;
      break;
    }
  }
  return result;
}

// Bisects the distance between 0 and |d|, keeping the sign of d aside. This relies on a chain that
// collapses at one distance also collapsing at larger ones.
double largest_chain_offset(const Sketch& sketch, const std::vector<std::uint64_t>& curves, double d, bool rounded) {
  if (!std::isfinite(d)) return 0.0;
  const double sign = d < 0.0 ? -1.0 : 1.0;
  double lo = 0.0, hi = std::fabs(d);
  for (int round = 0; round < kLargestOffsetRounds; ++round) {
    const double m = (lo + hi) / 2.0;
    // Distances below the minimum feature count as fitting without a trial; the final check turns
    // such a result into 0.
    if (m < tolerance::kMinimumFeature || !chain_offset(sketch, curves, sign * m, rounded).collapsed) {
      lo = m;
    } else {
      hi = m;
    }
  }
  // Rounds down to hundredths so the answer does not exceed the distance found: 3.14159 gives
  // 3.14.
  const double floored = std::floor(lo * 100.0) / 100.0;
  return floored < tolerance::kMinimumFeature ? 0.0 : positive_zero(sign * floored);
}

}  // namespace kelvo::sketch
