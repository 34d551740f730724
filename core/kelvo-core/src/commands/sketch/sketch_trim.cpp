// sketch.trim: the piece of a line, circle or arc around a point, back to the nearest crossing on
// each side, cut away. The curve goes with its constraints and what survives comes back as new
// curves, so no id ever names a different shape than it did.
#include "bus/command/command_def.hpp"
#include "curve_cut_edit.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace sketch_trim_detail {

constexpr MessageTemplate trim_tolerance_hint{
    "sketch.tolerance_given_without_preview.hint_3",
    "A tolerance flattens the pieces into points for a picture, and a real call does not flatten anything \u2014 it "
    "trims the curve and answers with IDs. Add `preview: true` beside it to be shown what would happen instead, or "
    "leave the tolerance out to trim for real."};
// The `select` picks its phrase by the curve's kind. A kind with no branch of its own falls to
// `other`, which prints the kind's raw name after "a".
constexpr MessageTemplate trim_kind_message{
    "sketch.trim_needs_line_circle_arc",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line, a circle or an arc can be trimmed."};
constexpr MessageTemplate trim_kind_hint{
    "sketch.trim_needs_line_circle_arc.hint",
    "A point has no length to divide. An ellipse and a spline can only be cut at a place found by approximation, and "
    "every curve this sketcher stores is exact \u2014 use sketch.delete to remove one outright."};
constexpr MessageTemplate trim_off_curve_hint{
    "sketch.lie_alongside.hint",
    "Give a point that projects onto the curve itself \u2014 beside the piece you want removed, between the crossings "
    "that bound it. A point past the end of a line, outside an arc's sweep, or at a circle's own centre names no "
    "piece."};

struct SketchTrimArguments {
  TextField sketch_id = sketch_id_field();
  TextField curve{"curve", "The curve to trim, e.g. \"cu:1.0\". Must be a line, a circle or an arc.", {.required = true}};
  // The point is projected before it chooses a piece: for a line along the x axis from 0 to 10,
  // (5, 2) counts as (5, 0), while (12, 0) lies past the end and is refused.
  SchemaField at{"at",
                 point2_schema("A point beside the piece to remove, in sketch-plane millimetres. It does not have to "
                               "be on the curve \u2014 it is projected onto it \u2014 but it must project within the "
                               "curve's own span, so a point past the end of a line or outside an arc's sweep is "
                               "refused rather than guessed at."),
                 true};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and every piece is computed exactly as a real call computes "
      "it, then nothing changes: the reply carries the piece that would go in removed and the pieces that would be "
      "left in curves, both already flattened, and curveIds is null. Nothing is deleted, nothing is added, no ID is "
      "used up, no event is sent and there is no undo step.");
  NumberField tolerance = cut_tolerance_field(
      "Greatest distance a flattened segment may sit from the piece it replaces, in millimetres. Smaller means more "
      "points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the "
      "same default query.polyline does and says so in the reply.");
  SchemaField group{"group", group_schema()};
};

// Both modes run the same path up to and including the replacement of the curve on the sketch
// copy. They part once `result` is built: a preview flattens the pieces and returns with the copy
// unstored, while a real call goes on to finish_cut_edit.
Outcome trim(Context& context) {
  const SketchTrimArguments& fields = argument_fields<SketchTrimArguments>();
  CutEdit cut;
  if (std::optional<Outcome> refused =
          begin_cut_edit(context, fields.preview, fields.tolerance, fields.curve, trim_tolerance_hint, cut)) {
    return std::move(*refused);
  }
  sketch::Sketch& sketch = *cut.edit.copy;
  const std::string& text = cut.text;
  const std::uint64_t number = cut.curve;
  const sketch::SketchCurve& curve = *sketch.find_curve(number);
  // Checked before planning, so an ellipse or a spline gets a refusal about its kind and not about
  // where the point fell.
  if (!sketch::can_trim_kind(curve.kind)) return wrong_kind_refusal(trim_kind_message, trim_kind_hint, text, curve.kind);
  const json* at = fields.at.find(context.args);
  sketch::TrimPlan plan;
  // Fills `plan`; false means the point named no piece. For a line from 0 to 10 crossed at 3 and
  // 7, a point beside 5 removes 3 to 7 and keeps 0 to 3 and 7 to 10. With no crossings the whole
  // curve is removed and nothing is kept.
  if (!sketch.plan_trim(number, point2_from_json(at ? *at : json::object()), plan)) {
    return lie_alongside_refusal(text, trim_off_curve_hint);
  }
  // Both flags are copied now because `curve` refers into the sketch and replace_with_pieces
  // deletes that curve, after which the reference must not be read. The preview needs them for the
  // removed piece.
  const bool construction = curve.construction;
  const bool centerline = curve.centerline;

  // Deletes the curve with its constraints and adds the kept pieces under new IDs, all on the
  // copy. `constraint_ids` lists what went with it.
  const CutPieces pieces = replace_with_pieces(sketch, number, plan.kept);
  // The nulls are placeholders: a preview fills `tolerance`, `curves` and, when it can, `removed`;
  // a real call fills `curveIds` and `curveCount`.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveId", text},
                 {"at", cut_point_json(plan.at)},
                 {"curveIds", nullptr},
                 {"curveCount", nullptr},
                 {"constraintIds", pieces.constraint_ids},
                 {"ignoredCurveIds", curve_id_list(sketch, plan.ignored)},
                 {"tolerance", nullptr},
                 {"removed", nullptr},
                 {"curves", nullptr}};
  if (cut.preview) {
    const double tolerance = preview_tolerance(cut);
    result["tolerance"] = tolerance;
    // No IDs go with these records, since those minted on the copy name nothing in the document.
    result["curves"] = unnamed_curve_records(sketch, pieces.added, tolerance);
    // The removed piece joins the throw-away copy only to be flattened like the others.
    if (const std::optional<std::uint64_t> removed = sketch.add_piece_curve(plan.removed, construction, centerline)) {
      // The list holds the one piece asked for, so [0] is its record. If the piece could not be
      // added, `removed` stays null.
      result["removed"] = unnamed_curve_records(sketch, {*removed}, tolerance)[0];
    }
    return Outcome::success(std::move(result));
  }
  result["curveIds"] = curve_id_list(sketch, pieces.added);
  // Counted after the replacement: a sketch of four curves whose line splits in two reports 4 - 1
  // + 2 = 5.
  result["curveCount"] = sketch.curves.size();
  return finish_cut_edit(context, cut, std::move(result), "Trim a curve in ");
}

}  // namespace sketch_trim_detail

CommandDef sketch_trim() {
  using namespace sketch_trim_detail;
  const SketchTrimArguments& fields = argument_fields<SketchTrimArguments>();
  return {
      .name = "sketch.trim",
      .summary =
          "Cut a piece out of a sketch curve where other curves cross it. The point names the piece, which is removed "
          "back to the nearest crossing on each side; when nothing crosses the curve the whole curve goes. The named "
          "curve is deleted and every surviving piece is a new curve with a new ID \u2014 the old ID is never kept \u2014 "
          "and every constraint that named the curve goes with it and is listed in constraintIds. Only lines, circles "
          "and arcs can be trimmed, and only those cut: ellipses and splines in the sketch are listed in "
          "ignoredCurveIds. `preview` true tells what would be removed and what would stay without changing anything.",
      .schema = object_schema(
          {fields.sketch_id, fields.curve, fields.at, fields.preview, fields.tolerance, fields.group}),
      .handler = trim,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
