// sketch.extend: the end of a line or an arc nearer a point runs on along its own line or circle
// to the first curve in its way. Only that end moves: the curve keeps its id and every constraint,
// which are not solved again.
#include "bus/command/command_def.hpp"
#include "curve_cut_edit.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/extend.hpp"

namespace kelvo::bus {
namespace sketch_extend_detail {

constexpr MessageTemplate extend_tolerance_hint{
    "sketch.tolerance_given_without_preview.hint_4",
    "A tolerance flattens the curve into points for a picture, and a real call does not flatten anything \u2014 it "
    "moves the end and answers with the curve's ID. Add `preview: true` beside it to be shown what would happen "
    "instead, or leave the tolerance out to extend for real."};
// Paired with one of the two hints below. The message states what the curve is, and the hint says
// what can be done about that kind.
constexpr MessageTemplate extend_kind_message{
    "sketch.extend_needs_line_arc",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line or an arc can be extended."};
// Kept apart from the hint for other kinds because a circle has a way forward: it can be trimmed
// or given another radius.
constexpr MessageTemplate extend_circle_hint{
    "sketch.extend_needs_line_arc.hint",
    "A circle is already closed \u2014 it has no end to move. Trim it with sketch.trim, or change its radius with a "
    "dimension."};
constexpr MessageTemplate extend_other_kind_hint{
    "sketch.extend_needs_line_arc.hint_2",
    "A point has no length. An ellipse and a spline can only meet another curve at a place found by approximation, "
    "and every curve this sketcher stores is exact."};
// Used when the plan reports that the point projects outside the curve's own span, where neither
// end can be chosen.
constexpr MessageTemplate extend_off_curve_hint{
    "sketch.lie_alongside.hint_2",
    "Give a point that projects onto the curve itself, nearer to the end you want moved. A point past the end of a "
    "line or outside an arc's sweep names no end."};
// Only the text "end" selects the first wording for the side; every other value reads as "start".
constexpr Refusal nothing_beyond{
    ErrorCode::nothing_to_meet, "sketch.extend_nothing_crosses",
    "Nothing crosses {curve} beyond its {side, select, end {end} other {start}}, so there is no length to extend by.",
    "Draw the curve you want it to reach first, or click nearer the other end. An extend always stops at a crossing "
    "\u2014 it never guesses a distance. Ellipses and splines cannot be reached and are listed in entities if any are "
    "present."};

// `sketch_id`, `curve`, `preview` and `tolerance` are read by begin_cut_edit or the code it calls,
// `at` by the handler itself.
struct SketchExtendArguments {
  TextField sketch_id = sketch_id_field();
  TextField curve{"curve", "The curve to extend, e.g. \"cu:1.0\". Must be a line or an arc.", {.required = true}};
  SchemaField at{"at",
                 point2_schema("A point beside the end to move, in sketch-plane millimetres. It does not have to be "
                               "on the curve \u2014 it is projected onto it \u2014 but it must project within the "
                               "curve's own span, and whichever end that projection is nearer to is the end that "
                               "grows."),
                 true};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and the new end is computed exactly as a real call computes "
      "it, then nothing changes: the reply carries the curve as it would become in curves, already flattened, with "
      "its real curveId because the curve already exists. Nothing is moved, no event is sent and there is no undo "
      "step.");
  NumberField tolerance = cut_tolerance_field(
      "Greatest distance a flattened segment may sit from the extended curve, in millimetres. Smaller means more "
      "points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the "
      "same default query.polyline does and says so in the reply.");
  SchemaField group{"group", group_schema()};
};

// Runs in three stages: begin_cut_edit checks the arguments and fills `cut`, plan_extend works out
// the new end, and set_curve_params writes it into the copy. Preview and real call part only after
// that, so both show the same end. Nothing reaches the document before finish_cut_edit, and every
// return ahead of it leaves the stored sketch as it was.
Outcome extend(Context& context) {
  const SketchExtendArguments& fields = argument_fields<SketchExtendArguments>();
  CutEdit cut;
  if (std::optional<Outcome> refused =
          begin_cut_edit(context, fields.preview, fields.tolerance, fields.curve, extend_tolerance_hint, cut)) {
    return std::move(*refused);
  }
  // Refers to the copy held in `cut`, so it stays valid only until finish_cut_edit is given that
  // edit.
  sketch::Sketch& sketch = *cut.edit.copy;
  const std::string& text = cut.text;
  const std::uint64_t number = cut.curve;
  // A linked circle is told about its link first: unlinking is what the client can act on.
  if (std::optional<Outcome> projected = refuse_projected_curve(sketch, number, text)) return std::move(*projected);
  // The lookup is not tested for null. It relies on begin_cut_edit having resolved the curve, as
  // refuse_projected_curve also passes over numbers the sketch does not hold.
  const sketch::CurveKind kind = sketch.find_curve(number)->kind;
  // Checked before `at` is read, so a curve of the wrong kind is refused for its kind whatever
  // point came with it.
  if (!sketch::can_extend_kind(kind)) {
    return wrong_kind_refusal(extend_kind_message,
                              kind == sketch::CurveKind::circle ? extend_circle_hint : extend_other_kind_hint, text,
                              kind);
  }
  const json* at = fields.at.find(context.args);
  sketch::ExtendPlan plan;
  // Planning fills `plan` and leaves the curve alone; the move happens below through
  // set_curve_params. On a refusal the plan still matters, because the last case reads its side
  // and its ignored curves.
  switch (sketch.plan_extend(number, point2_from_json(at ? *at : json::object()), plan)) {
    case sketch::ExtendStatus::planned:
      break;
    // The point chooses which end grows, so without a projection onto the curve there is nothing
    // to extend. The request is refused, not settled by picking an end.
    case sketch::ExtendStatus::off_curve:
      return lie_alongside_refusal(text, extend_off_curve_hint);
    case sketch::ExtendStatus::nothing_to_meet: {
      // The curve itself comes first, followed by those the search had to pass over. With two
      // splines ignored the refusal lists three entities, which tells the client why a curve it
      // can see in the way did not count.
      std::vector<std::string> entities{text};
      for (const std::uint64_t ignored : plan.ignored) entities.push_back(sketch::curve_id(sketch, ignored));
      return Outcome::failure(nothing_beyond, {{"curve", text}, {"side", plan.at_end ? "end" : "start"}},
                              std::move(entities));
    }
  }
  // Changes only the parameters under the existing number, so the curve's ID and the constraints
  // that name it stay as they are. A preview makes this change too, in its copy, because the
  // picture is drawn from there.
  if (!sketch.set_curve_params(number, plan.params)) return lookup_sketch(cut.edit.sketch_id);

  // Built while the copy is still in place, since the IDs of the sketch, the met curve and the
  // ignored curves are all derived from it. `end` names the side that grew, and `metId` the curve
  // it now reaches.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveId", text},
                 {"end", plan.at_end ? "end" : "start"},
                 {"at", cut_point_json(plan.at)},
                 {"to", cut_point_json(plan.to)},
                 {"metId", sketch::curve_id(sketch, plan.met)},
                 {"ignoredCurveIds", curve_id_list(sketch, plan.ignored)},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Leaves without calling finish_cut_edit, so the extended copy is thrown away and no change
  // event goes out.
  if (cut.preview) {
    const double tolerance = preview_tolerance(cut);
    result["tolerance"] = tolerance;
    // Looked up again after the parameters were set, so the flattened curve shows the new end and
    // not the old one.
    result["curves"] = json::array({polyline_to_json(sketch, *sketch.find_curve(number), tolerance)});
    return Outcome::success(std::move(result));
  }
  return finish_cut_edit(context, cut, std::move(result), "Extend a curve in ");
}

}  // namespace sketch_extend_detail

// Takes the schema from the same argument fields the handler reads, so the two cannot drift apart.
// An argument added to the struct also has to be listed in the schema here before clients can see
// it.
CommandDef sketch_extend() {
  using namespace sketch_extend_detail;
  const SketchExtendArguments& fields = argument_fields<SketchExtendArguments>();
  return {
      .name = "sketch.extend",
      .summary =
          "Lengthen one end of a sketch curve until it meets the next curve in its way. The point names the end, and "
          "the nearer end is the one that grows: the curve runs on along its own line or circle to the first crossing "
          "beyond that end. The curve keeps its ID and every constraint, and nothing but that endpoint changes. Only "
          "lines and arcs can be extended (a circle has no end); everything that can be trimmed \u2014 lines, circles "
          "and arcs \u2014 can be reached, and ellipses and splines that might have been in the way are listed in "
          "ignoredCurveIds. When nothing lies beyond the end the reply says so and nothing changes. `preview` true "
          "shows the result without committing it.",
      .schema = object_schema({fields.sketch_id, fields.curve, fields.at, fields.preview, fields.tolerance, fields.group}),
      .handler = extend,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
