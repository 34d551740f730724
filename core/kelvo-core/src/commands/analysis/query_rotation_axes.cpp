// query.rotation_axes: the axes a body repeats itself about, how many times, and how much of a
// broken part still does, spelled for the circular feature.pattern. A read: nothing changes.
#include <optional>
#include <string>

#include "analysis/body_symmetry.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "modelling/new_body_reply.hpp"
#include "symmetry_replies.hpp"
#include "tolerance_field.hpp"

namespace kelvo::bus {
namespace query_rotation_axes_detail {

// The entries are filled by position, so their order has to follow the members of
// SymmetryRefusals: wire body, its hint, failed triangulation, then a body without area. The
// placeholders must match the names that refuse_unanalysed supplies.
constexpr SymmetryRefusals refusals{
    {"wire_body.rotation_axes",
     "{id} is a wire body - curves with no faces and no enclosed material. A turn is compared surface to surface, and "
     "a curve has none."},
    {"wire_body_hint.rotation_axes",
     "Ask about a solid or a sheet. A wire body's repeats are its path's: query.edges lists the curve."},
    {"rotation_axes.untriangulated",
     "Body {body} could not be triangulated to compare it with itself turned: {reason}."},
    {ErrorCode::invalid_argument, "rotation_axes_refusal.body_surface_area_compare",
     "Body {id} has no surface area to compare with itself turned.",
     "A body with no area has no shape to repeat. query.measure says what it holds."}};

// Both the handler and the schema read these fields, so a change to a name or description here
// reaches both.
struct RotationAxesArguments {
  TextField body = symmetry_body_field();
  NumberField tolerance = tolerance_field(
      "How far, in millimetres, a point turned about an axis may land from the surface and still count as matched. "
      "Leave it out for half a percent of the body's bounding-box diagonal (the reply says what was used); raise it "
      "for a noisy scan, lower it to ask whether a part repeats to a machinist's precision.");
};

// A round axis matches under any turn, so count and angle are null and the division is not
// evaluated for it. Otherwise the angle is one step of the pattern: a count of 4 gives 90 degrees,
// and the turns tried are 90, 180 and 270. Direction gets a finer snapping step than origin, 1e-12
// against 1e-9, as it is a unit vector and not a position.
json axis_json(const analysis::RotationAxis& axis) {
  return {{"direction", point3_to_json_snapped(axis.direction, 1e-12)},
          {"origin", point3_to_json_snapped(axis.origin, 1e-9)},
          {"count", axis.round ? json(nullptr) : json(axis.count)},
          {"angle", axis.round ? json(nullptr) : json(360.0 / static_cast<double>(axis.count))},
          {"round", axis.round},
          {"coverage", axis.coverage},
          {"deviation", axis.deviation},
          {"matchedArea", axis.matched_area},
          {"unmatchedArea", axis.unmatched_area}};
}

// Two refusals come before any reply is built: one when no suitable body is found for the id, one
// when the body could not be analysed. After them the reply is a shared head plus the axes.
Outcome find_axes(Context& context) {
  const RotationAxesArguments& fields = argument_fields<RotationAxesArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  std::optional<Outcome> refusal;
  const doc::Body* body = find_symmetry_body(*context.document_slot().document, id, refusal);
  // Relies on find_symmetry_body filling refusal whenever it returns null; dereferencing an empty
  // optional would be undefined behaviour.
  if (!body) return std::move(*refusal);
  // An omitted tolerance is passed as 0.0, which stands for "choose one". By the documented
  // default of half a percent, a body with a 200 mm bounding-box diagonal is compared at 1 mm.
  const analysis::BodySymmetry<analysis::RotationAxesResult> answer =
      analysis::body_rotation_axes(*body, fields.tolerance.find(context.args).value_or(0.0));
  // A reference into answer, which therefore has to stay alive until the reply is complete.
  const analysis::RotationAxesResult& found = answer.result;
  // The total area is handed over as well, so that a body with no surface area is refused instead
  // of being reported as having no axes.
  if (std::optional<Outcome> refused =
          refuse_unanalysed(answer.source, answer.failure, found.total_area, *body, id, refusals)) {
    return std::move(*refused);
  }
  // The tolerance comes from the result and not from the argument, so the caller sees the value
  // actually used even after leaving it out.
  json reply = symmetry_reply_head(id, *body, found.tolerance, found.total_area, answer.triangles, found.sample_count);
  // Created explicitly as an array: a body that repeats about no axis then answers with an empty
  // list, where a default json value would be null. The order of the result is kept, which the
  // summary promises is best first.
  json axes = json::array();
  for (const analysis::RotationAxis& axis : found.axes) axes.push_back(axis_json(axis));
  reply["axes"] = std::move(axes);
  return Outcome::success(std::move(reply));
}

}  // namespace query_rotation_axes_detail

CommandDef query_rotation_axes() {
  using namespace query_rotation_axes_detail;
  // Only the two fields go into the schema. needs_document has to stay set below, because
  // find_axes dereferences the slot's document straight away.
  const RotationAxesArguments& fields = argument_fields<RotationAxesArguments>();
  return {
      .name = "query.rotation_axes",
      .summary =
          "Which axes does a body repeat itself about, and how many times - and, for a broken or partly missing "
          "part, how much of it still does? The surface is sampled evenly by area. For a count n each of the turns "
          "k x 360 / n is tried, and coverage is the share of the surface area whose turned image lands on the "
          "surface within tolerance, facing the same way, averaged over every turn of the pattern: 1 is a perfect "
          "repeat; a broken part matches less, and the axis is found from the part that survived. count is the "
          "largest count that matches as well as the best, at most 100, and angle is 360 / count; an axis about "
          "which the part matches under any turn (a revolved part, a cylinder, a ball) is round: true, with count "
          "and angle null. deviation is the root mean square gap of the matched points; matchedArea and "
          "unmatchedArea are in square millimetres. Axes covering less than 60% are not reported, and only the best "
          "axis in any one direction is, best first. direction is a unit vector whose largest component is "
          "positive and origin is the point of the axis nearest the middle of the surface, so an axis can be handed "
          "straight to the circular type of feature.pattern (direction and origin as its axis, count and angle as "
          "its count and angle); patterning a broken body about it, joined to the body itself, fills in what each "
          "copy lost. An exact body's axis is placed exactly on a whole round face of it (a bore, a hub, a pin) "
          "when it lies along one. A mesh body is measured off its own triangles whichever way they are wound, an "
          "exact body off a tessellation finer than the tolerance. Nothing is changed, nothing is recorded: this is "
          "a read.",
      .schema = object_schema({fields.body, fields.tolerance}),
      .readOnly = true,
      .handler = find_axes,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
