// sketch.mirror: copies of sketch curves reflected across the whole infinite line through a line of
// the same sketch. The copies are new, free curves with their sources' construction and centreline
// flags; the sources and the axis stay as they are.
#include "bus/command/command_def.hpp"
#include "curve_cut_edit.hpp"
#include "curve_list_edit.hpp"
#include "derived_curve_edit.hpp"
#include "sketch_description.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/mirror.hpp"

namespace kelvo::bus {
namespace sketch_mirror_detail {

// The select branches turn the stored curve kind into words, and an unlisted kind falls to `other`
// and is shown by its raw name. A circle given as axis reads "cu:1.2 is a circle, and only a line
// can be a mirror axis."
constexpr MessageTemplate axis_kind_message{
    "sketch.mirror_axis_needs_line",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line can be a mirror axis."};
constexpr MessageTemplate axis_kind_hint{
    "sketch.mirror_axis_needs_line.hint",
    "Draw a line where the mirror runs \u2014 sketch.draw with shape \"line\", or a centerline \u2014 and name that "
    "instead."};
// Raised when points2_differ finds the two ends to be the same point. The {minimum} text is
// supplied by the handler as a literal, so it has to be kept in step with the tolerance that
// function applies.
constexpr Refusal axis_too_short{
    ErrorCode::invalid_argument, "sketch.mirror_axis_too_short", "Axis {axis} is too short to define a mirror.",
    "The two ends of the axis line have to be at least {minimum} mm apart; a line that short names a point, and a "
    "point has no direction to reflect across."};
// Raised by the not_the_axis check while `curves` is being resolved, before any copy is made.
constexpr Refusal names_axis{ErrorCode::invalid_argument, "sketch.curves_names_axis", "`curves` names the axis {text}.",
                             "A line reflected across itself is itself. Leave the axis out of `curves`; it stays "
                             "where it is either way."};
// Passed to resolve_named_curves, which raises the refusal for a repeated curve. Only the advice
// is specific to mirroring.
constexpr MessageTemplate repeat_hint{
    "sketch.curves_names_twice.hint_sketch_3",
    "Name each curve at most once. Reflecting one curve twice in one call would make two copies in the same place."};

// Read by the handler and used for the schema in sketch_mirror, so both work from one definition
// of each argument. There is no preview or tolerance here, unlike in sketch.fillet and
// sketch.move.
struct SketchMirrorArguments {
  TextField sketch_id = sketch_id_field();
  IdListField curves{"curves",
                     "The curves to reflect, e.g. [\"cu:1.0\"]. Either every one is copied or none is. Name each "
                     "curve at most once.",
                     "Sketch curve entity ID, e.g. \"cu:1.0\".",
                     {.required = true}};
  TextField axis{"axis",
                 "The line to reflect across, e.g. \"cu:1.4\". Must name a line in this sketch, and must not be one of "
                 "`curves` \u2014 a line reflected across itself is itself. The whole infinite line is the mirror, not "
                 "just the drawn segment.",
                 {.required = true}};
  SchemaField group{"group", group_schema()};
};

// Settles the axis first, then resolves the whole list of sources, and only then adds copies. All
// of it happens on the working copy, which finish_derived_edit receives at the end, so an early
// return leaves the stored sketch as it was.
Outcome mirror(Context& context) {
  const SketchMirrorArguments& fields = argument_fields<SketchMirrorArguments>();
  SketchEdit edit;
  if (std::optional<Outcome> refused = begin_sketch_edit(context, edit)) return std::move(*refused);
  sketch::Sketch& sketch = *edit.copy;

  // Kept as text as well as resolved to a number, because the refusals and the reply quote the
  // axis as the caller spelled it.
  const std::string axis_text = fields.axis.find(context.args).value_or("");
  std::uint64_t axis = 0;
  Outcome refusal;
  // Fills `axis` on success and `refusal` on failure. The dereference of find_curve just below
  // relies on this having succeeded, so the two must stay in this order.
  if (!read_curve_id(sketch, axis_text, axis, refusal)) return refusal;
  const sketch::SketchCurve& axis_curve = *sketch.find_curve(axis);
  // Must come before params is read. The four numbers mean x and y of two end points for a line,
  // and other kinds lay out their params differently.
  if (axis_curve.kind != sketch::CurveKind::line) {
    return wrong_kind_refusal(axis_kind_message, axis_kind_hint, axis_text, axis_curve.kind);
  }
  // The ends are copied out as values. The loop below adds curves to the same sketch, and with
  // copies it does not depend on axis_curve staying valid while the list of curves grows.
  const Vec2 a{axis_curve.params[0], axis_curve.params[1]};
  const Vec2 b{axis_curve.params[2], axis_curve.params[3]};
  // Without two distinct ends there is no direction, and a reflection across the line would have
  // to divide by a length of zero or nearly zero.
  if (!sketch::points2_differ(a, b)) {
    return Outcome::failure(axis_too_short, {{"axis", axis_text}, {"minimum", "0.000001"}}, {axis_text});
  }

  std::vector<NamedCurve> sources;
  // Called for each resolved curve; an empty result lets it through. It compares curve numbers and
  // not texts, so the test rests on which curve was found and not on how it was written. It
  // captures the number by reference and is used only within this call.
  const NamedCurveCheck not_the_axis = [&](const sketch::SketchCurve& curve,
                                           const std::string& text) -> std::optional<Outcome> {
    if (curve.number != axis) return std::nullopt;
    return Outcome::failure(names_axis, {{"text", text}}, {text});
  };
  // Resolves the complete list before the loop starts, so an unknown, repeated or forbidden entry
  // is refused before the first copy exists.
  if (std::optional<Outcome> refused =
          resolve_named_curves(sketch, fields.curves.list(context.args), repeat_hint, not_the_axis, sources)) {
    return std::move(*refused);
  }

  // Filled in step, one entry each per pass, so sourceIds[i] is the source of curveIds[i]. A
  // caller can pair a copy with its original by position, for instance to add a symmetric
  // constraint.
  json source_ids = json::array();
  json curve_ids = json::array();
  for (const NamedCurve& source : sources) {
    // Adds one curve to the sketch and gives back its number. With an axis along y = 0, a line
    // from (1, 2) to (3, 4) yields a copy from (1, -2) to (3, -4). The loop runs over `sources`, a
    // separate list, so the new curves are not themselves visited.
    const std::optional<std::uint64_t> copy = sketch::mirror_curve(sketch, source.number, a, b);
    if (!copy) return lookup_sketch(edit.sketch_id);
    source_ids.push_back(source.text);
    curve_ids.push_back(sketch::curve_id(sketch, *copy));
  }
  // Runs after all copies are in, since reflecting very large coordinates can overflow to infinity
  // even when every input was finite. It has to precede finish_derived_edit to keep such values
  // out of the stored sketch.
  if (std::optional<Outcome> refused = refuse_non_finite_curves(sketch)) return std::move(*refused);
  // The count is taken after the loop and covers the whole sketch, not just the copies. A sketch
  // of five curves with two mirrored answers with a curveCount of 7.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"axis", axis_text},
                 {"sourceIds", std::move(source_ids)},
                 {"curveIds", std::move(curve_ids)},
                 {"curveCount", sketch.curves.size()}};
  // Counts the sources, which equals the number of copies made.
  std::string label = counted_curves_label("Mirror", sources.size(), sketch);
  return finish_derived_edit(context, edit, std::move(result), std::move(label));
}

}  // namespace sketch_mirror_detail

// Declares that the command derives curves and is recorded. The schema takes its fields from the
// same argument object the handler reads, so a new argument must be added to the struct and to
// this list.
CommandDef sketch_mirror() {
  using namespace sketch_mirror_detail;
  const SketchMirrorArguments& fields = argument_fields<SketchMirrorArguments>();
  return {
      .name = "sketch.mirror",
      .summary = "Copy sketch curves reflected across a line in the same sketch. The whole infinite line through the "
                 "axis is the mirror, not just the drawn segment. The copies are new curves with new IDs; they keep "
                 "the construction and centerline flags of the curves they came from and carry no constraints. To "
                 "make a copy move with its source curve, follow the call with sketch.constrain symmetric in the same "
                 "`group`, so that the two are one undo.",
      .schema = object_schema({fields.sketch_id, fields.curves, fields.axis, fields.group}),
      .handler = mirror,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .derives_curves = true,
  };
}

}  // namespace kelvo::bus
