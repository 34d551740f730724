// sketch.offset: copies of lines, circles and arcs at a signed distance, positive to the left of
// each curve's own direction. As a chain, the copies of curves that met end to end are trimmed or
// extended to meet again, or an outside corner is closed with an arc, and the joins are held by the
// constraints the call adds.
#include <cmath>
#include <cstdio>

#include "bus/command/command_def.hpp"
#include "constraint_forms.hpp"
#include "curve_cut_edit.hpp"
#include "curve_list_edit.hpp"
#include "derived_curve_edit.hpp"
#include "sketch_description.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/corner_blend.hpp"
#include "sketch/offset.hpp"

namespace kelvo::bus {
namespace sketch_offset_detail {

// Checks the named curves and the distance, makes the offset copies in the sketch behind
// cut.edit.copy, and answers with either a preview or a finished edit. For a chain,
// sketch::chain_offset first works out the trimmed shapes, joins and corners, and the handler then
// applies them by index to the copies it makes. Positions therefore matter: the sources, their
// numbers, the copies and the chain's per-curve lists share one order. Constraints come last,
// since they refer to copies and corner arcs that must already exist.
constexpr Refusal distance_zero{
    ErrorCode::invalid_argument, "sketch.offset_distance_zero", "`distance` is zero.",
    "An offset of zero would put a copy exactly on top of the curve it came from. Give a distance of at least "
    "{minimum} mm; positive offsets to the left of the curve's direction, negative to the right."};
constexpr MessageTemplate repeat_hint{
    "sketch.curves_names_twice.hint_sketch_4",
    "Name each curve at most once. Offsetting one curve twice in one call would make two copies in the same place."};
// The `other` arm prints the kind's own name, so a kind without an arm here still gives a full
// sentence.
constexpr MessageTemplate kind_message{
    "sketch.offset_needs_line_circle_arc",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line, a circle or an arc can be offset."};
constexpr MessageTemplate point_hint{
    "sketch.offset_needs_line_circle_arc.hint",
    "A point has no direction, so it has no side to be offset to. Leave it out of `curves`."};
constexpr MessageTemplate other_kind_hint{
    "sketch.offset_needs_line_circle_arc.hint_2",
    "The exact offset of that curve is not a curve of the same kind, so it would have to be approximated, and Kelvo "
    "does not yet store an approximated sketch curve. Leave it out of `curves`."};
constexpr Refusal line_too_short{
    ErrorCode::invalid_argument, "sketch.offset_line_too_short", "{text} is too short to name a direction to offset along.",
    "The two ends of the line have to be at least {minimum} mm apart; a line that short names a point, and a point "
    "has no side."};
// For a circle of radius 5, a distance of 5 leaves nothing and a distance of 4 leaves 1, while -5
// gives a copy of radius 10.
constexpr Refusal no_radius_left{
    ErrorCode::invalid_argument, "sketch.offsetting_distance_would_leave",
    "Offsetting {text} by that distance would leave it with no radius.",
    "A positive offset runs to the left, and the left of a counter-clockwise circle is its inside, so it takes the "
    "radius down: the distance has to be smaller than the radius. Give a negative distance to offset outwards "
    "instead, where nothing collapses."};
constexpr Refusal corners_without_chain{
    ErrorCode::invalid_argument, "sketch.offset_corners_without_chain", "`corners` was given without `chain`.",
    "Corners are only made where a chain joins its copies. Add `chain: true` beside it, or leave `corners` out to "
    "offset each curve on its own."};
constexpr Refusal chain_collapses{
    ErrorCode::invalid_argument, "sketch.offset_chain_collapses",
    "Offsetting this chain that far would turn {text} inside out.",
    "The copies are trimmed where they meet, and at this distance {text} has no length left. The most this chain can "
    "be offset that way is {largest} mm."};

// The least distance accepted and the least radius a copy may keep, in millimetres. The refusals
// print it as the literal text "0.000001", so a change here has to be made in those strings too.
constexpr double kSmallestFeature = 1e-6;

// One set of field objects serves both the schema in sketch_offset and the reads in the handler,
// so the name a caller sends and the name looked up cannot drift apart.
struct SketchOffsetArguments {
  TextField sketch_id = sketch_id_field();
  IdListField curves{"curves",
                     "The curves to offset, e.g. [\"cu:1.0\"]. Lines, circles and arcs only. Either every one is "
                     "copied or none is. Name each curve at most once.",
                     "Sketch curve entity ID, e.g. \"cu:1.0\".",
                     {.required = true}};
  NumberField distance{"distance",
                       "How far to offset, in millimetres, signed. Positive is to the left of the curve's direction of "
                       "travel \u2014 for a circle or an arc that is inwards, so the copy's radius is its original's "
                       "minus this. Must not be zero.",
                       {.required = true}};
  FlagField chain{"chain",
                  "Join the copies where their curves meet end to end, as one outline: inside corners are trimmed, "
                  "outside corners extended to meet (or rounded, see corners). Curves that meet nothing are offset on "
                  "their own, so this may always be sent. Refused when a copy would be turned inside out, naming the "
                  "largest distance that fits. Left out, nothing is joined."};
  TextField corners{"corners",
                    "How a chain closes an outside corner: \"sharp\" extends the two copies until they meet, \"round\" "
                    "adds an arc centred on the original corner with the offset distance as its radius. Only allowed "
                    "with chain true. Left out, sharp.",
                    {.choices = {"sharp", "round"}}};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and every copy is computed exactly as a real call computes "
      "it, then nothing is created: the reply carries the copies already flattened in curves, and curveIds is null. "
      "Nothing is added, no ID is used up, no event is sent and there is no undo step.");
  NumberField tolerance = copies_tolerance_field();
  SchemaField group{"group", group_schema()};
};

// Maps the chain's end numbers to selectors: 0 is the start point, and every other value is taken
// as the end point.
sketch::PointRef end_of(std::uint64_t curve, std::uint8_t end) {
  return {curve, end == 0 ? sketch::PointSelector::start : sketch::PointSelector::end};
}

// Rounds for display, so 12.3456 becomes "12.35". snprintf stops at the size of the buffer, so a
// huge value is cut short instead of running past it.
std::string two_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The steps run from the cheapest check to the last write: arguments, curves, chain geometry,
// copies, corner arcs, then the split between preview and real call. A preview takes the same path
// as a real call up to that split, which is why both give the same refusals for the checks before
// it.
Outcome offset(Context& context) {
  const SketchOffsetArguments& fields = argument_fields<SketchOffsetArguments>();
  CutEdit cut;
  if (std::optional<Outcome> refused =
          begin_previewed_edit(context, fields.preview, fields.tolerance, copies_tolerance_hint, cut)) {
    return std::move(*refused);
  }
  sketch::Sketch& sketch = *cut.edit.copy;
  const double distance = fields.distance.read(context.args);
  // The comparison is negated so that a NaN distance, for which every comparison is false, is
  // refused along with zero. The sign plays no part: -0.5 passes just as 0.5 does.
  if (!(std::fabs(distance) >= kSmallestFeature)) {
    return Outcome::failure(distance_zero, {{"minimum", "0.000001"}});
  }

  std::vector<NamedCurve> sources;
  // The test resolve_named_curves is given for the named curves; nullopt lets a curve through. The
  // kind is tested first, because the direction and radius tests after it only make sense for a
  // kind that can be offset.
  const NamedCurveCheck offsettable = [&](const sketch::SketchCurve& curve,
                                          const std::string& text) -> std::optional<Outcome> {
    if (!sketch::can_offset_kind(curve.kind)) {
      return wrong_kind_refusal(kind_message, curve.kind == sketch::CurveKind::point ? point_hint : other_kind_hint,
                                text, curve.kind);
    }
    if (!sketch::has_offset_direction(curve)) {
      return Outcome::failure(line_too_short, {{"text", text}, {"minimum", "0.000001"}}, {text});
    }
    // A line has no radius, so it skips this test. An arc of radius 10 at distance 9.5 keeps 0.5
    // and passes, at 10 it keeps nothing and is refused, and at -10 it grows to 20.
    if (curve.kind != sketch::CurveKind::line && sketch::remaining_radius(curve, distance) < kSmallestFeature) {
      return Outcome::failure(no_radius_left, {{"text", text}}, {text});
    }
    return std::nullopt;
  };
  if (std::optional<Outcome> refused =
          resolve_named_curves(sketch, fields.curves.list(context.args), repeat_hint, offsettable, sources)) {
    return std::move(*refused);
  }
  const bool chained = fields.chain.read(context.args);
  // An absent value compares unequal to "round", so leaving `corners` out gives sharp corners.
  const bool rounded = fields.corners.find(context.args) == "round";
  // Presence is what counts, not the value: `corners` "sharp" is refused without a chain too, and
  // so is `corners` sent beside `chain` false.
  if (!chained && fields.corners.present(context.args)) return Outcome::failure(corners_without_chain);

  // Built in the order of sources, so that an index coming back from chain_offset, such as
  // collapsed_index, can be used on sources directly.
  std::vector<std::uint64_t> numbers;
  for (const NamedCurve& source : sources) numbers.push_back(source.number);
  sketch::ChainOffset chain;
  if (chained) {
    chain = sketch::chain_offset(sketch, numbers, distance, rounded);
    // This is settled before any copy is made. The largest distance that fits is worked out only
    // on this path, and the signed distance goes in with it because the message gives the limit
    // for the side that was asked for.
    if (chain.collapsed) {
      const std::string& text = sources[chain.collapsed_index].text;
      const double largest = sketch::largest_chain_offset(sketch, numbers, distance, rounded);
      return Outcome::failure(chain_collapses, {{"text", text}, {"largest", two_decimals(largest)}}, {text});
    }
  }

  std::vector<std::uint64_t> copies;
  json source_ids = json::array();
  json moved_ends = json::array();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Even in a chain the copy is first made by a plain offset; set_curve_params then replaces its
    // geometry with the trimmed or extended shape at the same index.
    const std::optional<std::uint64_t> copy = sketch.offset_curve(sources[i].number, distance);
    if (!copy || (chained && !sketch.set_curve_params(*copy, chain.copies[i].params))) {
      return lookup_sketch(cut.edit.sketch_id);
    }
    copies.push_back(*copy);
    source_ids.push_back(sources[i].text);
    // Every source gets an entry, so movedEnds lines up with sourceIds. A chained copy trimmed at
    // both ends gives ["start", "end"], and a curve offset on its own gives an empty list.
    json ends = json::array();
    if (chained && chain.start_moved[i]) ends.push_back("start");
    if (chained && chain.end_moved[i]) ends.push_back("end");
    moved_ends.push_back(std::move(ends));
  }
  std::vector<std::uint64_t> arcs;
  for (const sketch::OffsetCorner& corner : chain.corners) {
    // A corner arc is construction geometry only when both copies it joins are; one ordinary
    // neighbour makes it an ordinary curve. The lookups are dereferenced unchecked because both
    // copies were added in the loop above.
    const bool construction = sketch.find_curve(copies[corner.first_curve])->construction &&
                              sketch.find_curve(copies[corner.second_curve])->construction;
    arcs.push_back(sketch.add_arc(corner.centre_x, corner.centre_y, corner.radius, corner.start_angle,
                                  corner.end_angle, construction));
  }
  // Runs once the copies and arcs are all in place, and ahead of the preview split, so a
  // coordinate that overflowed is refused in both modes.
  if (std::optional<Outcome> refused = refuse_non_finite_curves(sketch)) return std::move(*refused);

  // The null entries keep the reply's keys the same in both modes. This function sets cornerIds
  // and constraintIds itself, but only beyond the preview return.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"distance", distance},
                 {"featureId", nullptr},
                 {"sourceIds", std::move(source_ids)},
                 {"curveIds", nullptr},
                 {"cornerIds", nullptr},
                 {"movedEnds", std::move(moved_ends)},
                 {"constraintIds", nullptr},
                 {"curveCount", nullptr},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  if (cut.preview) {
    // The arcs are added to the list here because a preview has to draw the whole outline. The
    // real call passes only the copies to finish_copies and names the arcs under cornerIds.
    std::vector<std::uint64_t> shown = copies;
    shown.insert(shown.end(), arcs.begin(), arcs.end());
    return preview_copies(cut, std::move(result), shown);
  }

  std::vector<std::uint64_t> added;
  // A join is a corner where two copies meet directly, so a single coincident constraint between
  // the two touching ends holds it.
  for (const sketch::OffsetJoin& join : chain.joins) {
    sketch::add_rejoin_constraint(sketch, sketch::ConstraintKind::coincident,
                                  end_of(copies[join.first_curve], join.first_end),
                                  end_of(copies[join.second_curve], join.second_end), added);
  }
  // arcs[k] was made from chain.corners[k], so the two lists must stay in step. The first curve is
  // tied to the arc's start and the second to its end, which relies on the chain naming each pair
  // in the arc's own direction.
  for (std::size_t k = 0; k < chain.corners.size(); ++k) {
    const sketch::OffsetCorner& corner = chain.corners[k];
    const sketch::PointRef first = end_of(copies[corner.first_curve], corner.first_end);
    const sketch::PointRef arc_start{arcs[k], sketch::PointSelector::start};
    sketch::add_rejoin_constraint(sketch, sketch::ConstraintKind::coincident, first, arc_start, added);
    sketch::add_rejoin_constraint(sketch, sketch::ConstraintKind::coincident, {arcs[k], sketch::PointSelector::end},
                                  end_of(copies[corner.second_curve], corner.second_end), added);
    // Tangency is asked for at the first junction only; the second is held by its coincident
    // constraint alone.
    sketch::add_rejoin_constraint(sketch, sketch::ConstraintKind::tangent, first, arc_start, added);
  }
  json constraint_ids = json::array();
  for (const std::uint64_t number : added) constraint_ids.push_back(constraint_id_text(sketch, number));
  result["cornerIds"] = curve_id_list(sketch, arcs);
  result["constraintIds"] = std::move(constraint_ids);
  return finish_copies(context, cut, std::move(result), copies, "Offset", sources.size());
}

}  // namespace sketch_offset_detail

// A field added to SketchOffsetArguments reaches callers only when it is listed in the schema here
// as well.
CommandDef sketch_offset() {
  using namespace sketch_offset_detail;
  const SketchOffsetArguments& fields = argument_fields<SketchOffsetArguments>();
  return {
      .name = "sketch.offset",
      .summary =
          "Copy sketch curves at a fixed distance from the ones they came from \u2014 lines, circles and arcs only. "
          "`distance` is signed, positive to the left of the curve's own direction of travel, so a positive offset of "
          "a circle or an arc (which always run counter-clockwise) makes a smaller one. Each curve is offset on its "
          "own unless `chain` is true; then the copies of curves that meet end to end are trimmed or extended to meet "
          "again (or, with `corners` \"round\", closed with an arc at each outside corner). The joins are held by the "
          "coincident and tangent constraints the call adds (constraintIds), movedEnds says which ends of each copy "
          "moved and cornerIds names the corner arcs. The copies keep the construction and centerline flags of the "
          "curves they came from and carry no offset constraint: to make a copy follow the curve it came from, follow "
          "the call with sketch.constrain of kind offset, naming the copy's movedEnds as its points so those ends may "
          "slide, in the same `group` so that both are one undo step. `preview` true answers what the copies would be "
          "without making them.",
      .schema = object_schema({fields.sketch_id, fields.curves, fields.distance, fields.chain, fields.corners,
                               fields.preview, fields.tolerance, fields.group}),
      .handler = offset,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .derives_curves = true,
  };
}

}  // namespace kelvo::bus
