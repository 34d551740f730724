/*
 * Works out where the copies of a sketch pattern stand along a path made of the sketch's own
 * curves, and refuses a path that cannot carry them. pattern_path_frames resolves the named
 * entries into a chain, orders it, and turns it into a run of measured segments. It then checks
 * the joints and the length, picks the starting end with distance_to_pattern_source, and samples
 * one frame per copy. Each stage relies on the ones before it, so the order of the checks also
 * decides which refusal a caller sees.
 */
#include "pattern_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "sketch_edit_support.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/pattern_rules.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::bus {
namespace pattern_path_detail {

// The names in braces here and below are filled from the json given to Outcome::failure, so
// renaming one means changing the call that passes it.
constexpr Refusal profile_in_path{
    ErrorCode::invalid_argument, "sketch.profile_path_made_curves", "\"{text}\" is a profile, and a path is made of curves.",
    "A profile is a fact about an AREA and a path is a fact about a CURVE. To go round a closed loop, name that loop's "
    "own curves \u2014 query.sketch lists them."};
constexpr Refusal body_edge_in_path{
    ErrorCode::invalid_argument, "sketch.body_edge_sketch_pattern",
    "\"{text}\" is a body edge, and a sketch pattern's path is made of this sketch's own curves.",
    "A sketch pattern lives inside one sketch, so its path does too. To march a BODY along a path \u2014 of sketch "
    "curves or of body edges \u2014 use feature.pattern with type \"path\"."};
constexpr Refusal other_sketch{
    ErrorCode::invalid_argument, "sketch.path_curve_sketch_being",
    "Path curve {text} is not in {id}, the sketch being patterned.",
    "A sketch pattern's path is made of curves of the same sketch \u2014 the sketch supplies the plane everything here "
    "is drawn in. Draw the run in {id}, or use feature.pattern with type \"path\" to march a body along another "
    "sketch's curves."};
constexpr Refusal named_twice{
    ErrorCode::invalid_argument, "sketch.path_curve_named_twice", "Path curve {text} is named twice.",
    "Name each curve of the path at most once. A run that doubles back over a curve is not one the pattern can "
    "follow."};
constexpr Refusal ring_with_others{
    ErrorCode::invalid_argument, "sketch.pattern_path_ring_with_others",
    "Path curve {curve} closes on itself, so it cannot be joined to the other {count, plural, one {# curve} other {# "
    "curves}} named.",
    "A circle, an ellipse, a full arc or a closed spline closes the path on its own \u2014 and a closed path has no "
    "free end for the copies to start from. Instances around a ring are type \"circular\"'s own job."};
constexpr MessageTemplate closed_path_hint{
    "sketch.path_closed_free_end.hint",
    "Instances around a ring are type \"circular\"'s own job \u2014 pattern about the ring's centre. A closed path "
    "that is not a circle is not supported yet; pattern along each smooth run of it separately."};
// Serves two cases: a single curve that is closed in itself, and several open curves whose outer
// ends meet.
constexpr Refusal closed_path = Refusal::of(ErrorCode::invalid_argument, path_closed_message, closed_path_hint);
constexpr Refusal too_short{ErrorCode::invalid_argument, "sketch.path_curve_too_short",
                            "Path curve {id} is too short to travel along.",
                            "A curve whose two ends have (nearly) collapsed onto each other has no length to measure "
                            "a spacing against; redraw it."};
constexpr Refusal unmeasured_joint{ErrorCode::invalid_argument, "sketch.pattern_path_unmeasured_joint",
                                   "The path could not be measured where {first} meets {second}.",
                                   "Redraw the two curves so each has a direction at its ends."};
constexpr MessageTemplate corner_message{
    "sketch.pattern_path_corner",
    "The copies' frame cannot be carried along that path: {first} meets {second} at a hard corner, with no shared "
    "tangent."};
constexpr Refusal corner = Refusal::of(ErrorCode::invalid_argument, corner_message, path_corner_hint);
constexpr Refusal ends_equidistant{
    ErrorCode::invalid_argument, "sketch.pattern_path_ends_equidistant",
    "Both ends of that path are {distance} mm from the curves being patterned, so nothing says which end the copies "
    "start from.",
    "The copies march from the end of the path nearer the thing being copied. Move the curves nearer the end you "
    "mean, or use type \"rectangular\" or \"circular\" if the path is standing in for a line or a ring."};
constexpr Refusal unmeasured_station{
    ErrorCode::invalid_argument, "sketch.pattern_path_unmeasured_station",
    "The path could not be measured {station} mm along, so the copies cannot be placed.",
    "A curve with no direction at that point \u2014 repeated spline control points make one \u2014 cannot carry a "
    "copy; redraw the path there."};

// In radians: the largest turn between the two tangents at a joint that still counts as smooth.
constexpr double kJointAngle = 1e-12;
// In mm, and used twice: the span may exceed the path by this much, and a station this close to
// the end is placed exactly on the end.
constexpr double kOverrunSlack = 1e-6;
// In mm: when the two ends' distances to the sources differ by no more than this, neither end is
// chosen.
constexpr double kSameEnd = 1e-7;

struct Segment {
  // Measured once for every copy placed along it; held apart, as the run is reversed in place.
  std::unique_ptr<const sketch::CurveMeasure> measure;
  std::string text;
  // True when the run travels against the curve's own direction. It is set from the chain member
  // first, then flipped if the run has to start from its other end.
  bool reversed = false;
  double length = 0.0;
};

// The point and the direction of travel `along` mm into the segment.
bool travel(const Segment& segment, double along, PathFrame& frame) {
  sketch::PointAndTangent at;
  // The measure counts from the curve's own start, so a reversed segment is read from the far end:
  // with length 10, `along` 3 reads the curve at 7.
  if (!segment.measure->point_at_length(segment.reversed ? segment.length - along : along, at)) {
    return false;
  }
  frame.point = {at.x, at.y};
  // Adding 0.0 turns a negative zero into a plain zero: reversing the tangent (1, 0) gives (-1, 0)
  // and not (-1, -0).
  frame.tangent = segment.reversed ? Vec2{-at.tx + 0.0, -at.ty + 0.0} : Vec2{at.tx, at.ty};
  return true;
}

}  // namespace pattern_path_detail

// Distances go to key points, not to the nearest place on a curve: for a line from (0, 0) to (10,
// 0), the point (5, 0) answers 5 although it lies on the line.
double distance_to_pattern_source(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& sources, Vec2 point) {
  using sketch::CurveKind;
  using sketch::PointSelector;
  double nearest = std::numeric_limits<double>::infinity();
  const auto consider = [&](Vec2 key) { nearest = std::min(nearest, std::hypot(key.x - point.x, key.y - point.y)); };
  for (const std::uint64_t number : sources) {
    const sketch::SketchCurve* curve = sketch.find_curve(number);
    // A number the sketch does not hold is skipped, so it has no say in the distance.
    if (!curve) continue;
    switch (curve->kind) {
      case CurveKind::circle:
      case CurveKind::ellipse:
        consider(sketch::curve_end_point(*curve, PointSelector::center));
        break;
      case CurveKind::arc:
        consider(sketch::curve_end_point(*curve, PointSelector::center));
        // An arc goes on to the end points below, so it offers three key points: its centre and
        // both ends.
        [[fallthrough]];
      case CurveKind::line:
      case CurveKind::spline:
        consider(sketch::curve_end_point(*curve, PointSelector::start));
        consider(sketch::curve_end_point(*curve, PointSelector::end));
        break;
      case CurveKind::point:
        consider(sketch::curve_end_point(*curve, PointSelector::start));
        break;
    }
  }
  return nearest;
}

std::optional<Outcome> pattern_path_frames(const sketch::Sketch& sketch, const PatternPathField& field,
                                           const json& path, const std::vector<std::uint64_t>& sources,
                                           std::uint64_t count, double spacing, std::vector<PathFrame>& frames) {
  using namespace pattern_path_detail;
  const std::string sketch_id = sketch::sketch_id_text(sketch);
  feature::CurveChain chain;
  chain.sketch = &sketch;
  for (const json& entry : path) {
    const SentId sent = field.read_entry(entry);
    const std::string& text = sent.text;
    // These kind checks come before read_curve_id so that a profile, a body edge or another
    // sketch's curve gets its own refusal. Text that gives no id skips them and is left to
    // read_curve_id.
    if (const std::optional<doc::EntityId>& id = sent.id) {
      if (id->kind == doc::EntityKind::profile) return Outcome::failure(profile_in_path, {{"text", text}}, {text});
      if (id->kind == doc::EntityKind::edge) return Outcome::failure(body_edge_in_path, {{"text", text}}, {text});
      // An id without an owner passes here; only an owner that differs from this sketch is
      // refused.
      if (id->kind == doc::EntityKind::sketch_curve && id->owner && *id->owner != sketch.number) {
        return Outcome::failure(other_sketch, {{"text", text}, {"id", sketch_id}}, {text, sketch_id});
      }
    }
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_curve_id(sketch, text, number, refusal)) return refusal;
    // Compares resolved curve numbers and not the text, so two spellings of one curve count as the
    // same.
    for (const feature::ChainMember& member : chain.members) {
      if (member.id == number) return Outcome::failure(named_twice, {{"text", text}}, {text});
    }
    chain.members.push_back(sketch_chain_member(sketch, number));
  }
  const std::vector<std::string> all = chain_member_ids(chain);
  // Closed curves are sorted out before ordering, as they have no free end to join. With a circle
  // and two lines named, the refusal names the circle and gives a count of 2.
  for (const feature::ChainMember& member : chain.members) {
    if (!member.closed) continue;
    if (chain.members.size() == 1) return Outcome::failure(closed_path, json(nullptr), all);
    return Outcome::failure(ring_with_others, {{"curve", member.text}, {"count", chain.members.size() - 1}},
                            {member.text});
  }
  // Filled with indices into chain.members in walking order; the members themselves stay in the
  // order they were named.
  std::vector<std::size_t> order;
  if (std::optional<Outcome> refused = order_curve_chain(chain, {"Path", "path", "pattern"}, order)) return refused;
  if (chain.members.size() >= 2) {
    const feature::ChainMember& first = chain.members[order.front()];
    const feature::ChainMember& last = chain.members[order.back()];
    // Compares the node where the run enters its first member with the node where it leaves its
    // last. Three sides of a triangle can each be open, yet the last leaves at the node where the
    // first began, so the path is closed. A single member needs no such test, since its `closed`
    // flag was checked above.
    if ((first.forward ? first.start_node : first.end_node) == (last.forward ? last.end_node : last.start_node)) {
      return Outcome::failure(closed_path, json(nullptr), all);
    }
  }

  std::vector<Segment> run;
  double total = 0.0;
  for (const std::size_t i : order) {
    const feature::ChainMember& member = chain.members[i];
    Segment segment{std::make_unique<const sketch::CurveMeasure>(*member.curve), member.text, !member.forward, 0.0};
    // Past this check each segment has a finite length above zero, which the joint tests and the
    // walk below rely on.
    if (!segment.measure->length(segment.length) || !std::isfinite(segment.length) ||
        !(segment.length > 0.0)) {
      return Outcome::failure(too_short, {{"id", member.text}}, {member.text});
    }
    total += segment.length;
    run.push_back(std::move(segment));
  }
  // Compares the direction leaving each segment at its end with the direction entering the next at
  // its start. A run of one segment has no joints and skips the loop.
  for (std::size_t k = 0; k + 1 < run.size(); ++k) {
    PathFrame out, in;
    const std::vector<std::string> pair{run[k].text, run[k + 1].text};
    const json names = {{"first", pair[0]}, {"second", pair[1]}};
    if (!travel(run[k], run[k].length, out) || !travel(run[k + 1], 0.0, in)) {
      return Outcome::failure(unmeasured_joint, names, pair);
    }
    const double cross = out.tangent.x * in.tangent.y - out.tangent.y * in.tangent.x;
    const double dot = out.tangent.x * in.tangent.x + out.tangent.y * in.tangent.y;
    // atan2 gives the full turning angle. Tangents (1, 0) and (0, 1) give a quarter turn, and (1,
    // 0) against (-1, 0) gives a half turn, which the cross product alone would miss because it is
    // 0 there.
    if (std::fabs(std::atan2(cross, dot)) > kJointAngle) return Outcome::failure(corner, names, pair);
  }
  // There is one gap fewer than there are copies: 5 copies at 10 mm need 40 mm. `count` is
  // unsigned, so the required minimum of 2 also keeps the subtraction from wrapping.
  const double span = static_cast<double>(count - 1) * spacing;
  if (span > total + kOverrunSlack) return refuse_path_overrun(span, total, all);

  PathFrame first_end, last_end;
  travel(run.front(), 0.0, first_end);
  travel(run.back(), run.back().length, last_end);
  const double d_first = distance_to_pattern_source(sketch, sources, first_end.point);
  const double d_last = distance_to_pattern_source(sketch, sources, last_end.point);
  if (std::fabs(d_first - d_last) <= kSameEnd) {
    return Outcome::failure(ends_equidistant, {{"distance", format_number_trimmed(d_first)}});
  }
  // Walking from the other end needs both steps: segments A, B become B, A, and each is then
  // travelled the opposite way. Lengths and `total` do not change, so the earlier checks still
  // hold.
  if (d_first > d_last) {
    std::reverse(run.begin(), run.end());
    for (Segment& segment : run) segment.reversed = !segment.reversed;
  }

  // The caller's list is untouched until here. A refusal inside the loop can leave it partly
  // filled, so it is complete only when nullopt is returned.
  frames.clear();
  frames.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    // Computed from j each time instead of adding up spacings, so rounding does not build up along
    // the run.
    const double station = static_cast<double>(j) * spacing;
    // Starts from the far end of the run, which stands for any station within kOverrunSlack of
    // `total` or just past it.
    std::size_t k = run.size() - 1;
    double along = run.back().length;
    if (station < total - kOverrunSlack) {
      k = 0;
      // Takes off whole segments until the station falls inside one. With lengths 10 and 20,
      // station 15 walks past 10 and lands 5 into the second; station 10 stays at the end of the
      // first, as the comparison is strict.
      double walked = 0.0;
      while (k + 1 < run.size() && station > walked + run[k].length) walked += run[k++].length;
      // The clamp absorbs rounding in the subtraction, so travel is not asked for a place outside
      // the segment.
      along = std::clamp(station - walked, 0.0, run[k].length);
    }
    PathFrame frame;
    if (!travel(run[k], along, frame)) {
      return Outcome::failure(unmeasured_station, {{"station", format_number_trimmed(station)}}, all);
    }
    frames.push_back(frame);
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
