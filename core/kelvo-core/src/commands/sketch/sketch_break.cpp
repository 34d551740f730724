// sketch.break: a line or an arc split into pieces that are all kept, at the crossing nearest a
// point, at the point itself, or at every crossing. Like trim, the curve goes with its constraints
// and every piece is a new curve.
#include "bus/command/command_def.hpp"
#include "bus/command/reply_text.hpp"
#include "curve_cut_edit.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace sketch_break_detail {

// Handed to begin_cut_edit, which runs the checks on preview and tolerance. Only the wording
// specific to breaking is kept here.
constexpr MessageTemplate break_tolerance_hint{
    "sketch.tolerance_given_without_preview.hint_6",
    "A tolerance flattens the halves into points for a picture, and a real call does not flatten anything \u2014 it "
    "breaks the curve and answers with IDs. Add `preview: true` beside it to be shown what would happen instead, or "
    "leave the tolerance out to break for real."};
// The select picks a phrase with the right article for the curve's kind: an ellipse cu:1.2 reads
// "cu:1.2 is an ellipse, and only a line or an arc can be broken." A kind with no branch falls to
// other and prints its own name.
constexpr MessageTemplate break_kind_message{
    "sketch.break_needs_line_arc",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line or an arc can be broken."};
// Circles get their own hint because they have a way forward: trimming leaves an arc, which this
// command accepts.
constexpr MessageTemplate break_circle_hint{
    "sketch.break_needs_line_arc.hint",
    "A circle split at one point is still one closed curve, so there is no second half to answer with. Use sketch.trim "
    "to open it \u2014 what is left of a trimmed circle is an arc, and an arc can be broken."};
// Shared by every refused kind except the circle, which is why it speaks of points as well as of
// ellipses and splines.
constexpr MessageTemplate break_other_kind_hint{
    "sketch.break_needs_line_arc.hint_2",
    "A point has no length to divide. An ellipse and a spline can only be divided at a place found by approximation, "
    "and every curve this sketcher stores is exact."};
// Returned for the crossing and point modes. The schema cannot simply mark `at` as required, since
// the all mode must be sent without it.
constexpr Refusal point_missing{
    ErrorCode::invalid_argument, "sketch.missing", "`at` is missing.",
    "Give the point on the curve you want split, in sketch-plane millimetres. Only `where: \"all\"` takes no point, "
    "because it splits at every crossing rather than at one you name."};
// A stray point is refused and not ignored, so a caller who meant to break at one place does not
// get every crossing split.
constexpr Refusal point_given_with_all{
    ErrorCode::invalid_argument, "sketch.given_where_all", "`at` was given with `where: \"all\"`.",
    "A break at every crossing has nothing for a point to choose between \u2014 it splits wherever anything crosses. "
    "Leave `at` out, or send `where: \"crossing\"` beside it to split at the one crossing nearest that point."};
// Supplies only the hint. The message comes from lie_alongside_refusal, which adds the curve's ID.
constexpr MessageTemplate break_off_curve_hint{
    "sketch.lie_alongside.hint_3",
    "Give a point that projects onto the curve itself. A point past the end of a line or outside an arc's sweep names "
    "no place on it."};
// The hint promises that unmeasurable curves are listed in entities, so the code that returns this
// refusal must keep adding the plan's ignored curves there.
constexpr Refusal nothing_crosses{
    ErrorCode::nothing_to_meet, "sketch.break_nothing_crosses",
    "Nothing crosses {curve}, so there is no crossing to break it at.",
    "Send `where: \"point\"` with a point to break exactly where it falls instead \u2014 a break does not need "
    "anything to cross. Ellipses and splines cannot be measured against and are listed in entities if any are "
    "present."};
// Covers a break that would leave a piece too short to store, so it answers the too_close_to_end
// status even when the point is not exactly on the end.
constexpr Refusal at_very_end{
    ErrorCode::invalid_argument, "sketch.projects_onto_very_end",
    "`at` projects onto the very end of {curve}, so one half would have no length.",
    "Give a point further along the curve. A break has to leave two pieces, and a piece shorter than the smallest "
    "feature this sketcher will store is not one."};

// Some rules cannot be read from a single field: `at` depends on `where`, and tolerance depends on
// preview. Those are enforced while the call runs, and the schema text only describes them.
struct SketchBreakArguments {
  TextField sketch_id = sketch_id_field();
  TextField curve{"curve", "The curve to break, e.g. \"cu:1.0\". Must be a line or an arc.", {.required = true}};
  // Take a line from (0,0) to (10,0). A point at (6,2) projects to (6,0) and is accepted, while
  // (12,0) projects past the end and is refused.
  SchemaField at{"at",
                 point2_schema("Where to break, in sketch-plane millimetres. It does not have to be on the curve "
                               "\u2014 it is projected onto it \u2014 but it must project within the curve's own "
                               "span, so a point past the end of a line or outside an arc's sweep is refused rather "
                               "than guessed at. Required for every where except \"all\", and refused with \"all\", "
                               "which splits at every crossing and has nothing for a point to choose between.")};
  // On that same line, crossed at x = 3 and x = 7, a point projecting to x = 6 splits at 7 by
  // default and at 6 with "point". With "all" it splits at both and leaves three pieces.
  ChoiceField<sketch::BreakWhere> where{
      "where",
      "Where the split lands. \"crossing\" (the default) takes the crossing nearest your point, and refuses when "
      "nothing crosses the curve at all. \"point\" takes your point itself, and needs nothing to cross \u2014 this is "
      "how you divide a line that stands on its own. \"all\" takes every crossing at once and takes no point: N "
      "crossings leave N + 1 pieces, and it refuses when nothing crosses.",
      {{"crossing", sketch::BreakWhere::crossing}, {"point", sketch::BreakWhere::point}, {"all", sketch::BreakWhere::all}},
      sketch::BreakWhere::crossing};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and every piece is computed exactly as a real call computes "
      "them, then nothing changes: the reply carries them in curves, already flattened, and curveIds is null. Nothing "
      "is deleted, nothing is added, no ID is used up, no event is sent and there is no undo step.");
  NumberField tolerance = cut_tolerance_field(
      "Greatest distance a flattened segment may sit from the piece it replaces, in millimetres. Smaller means more "
      "points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the "
      "same default query.polyline does and says so in the reply.");
  SchemaField group{"group", group_schema()};
};

// Checks the arguments, plans the split, then swaps the curve for its pieces in the edit's copy of
// the sketch. Preview and real calls share every step up to that swap and differ only in what they
// report and whether the edit is finished.
Outcome break_curve(Context& context) {
  const SketchBreakArguments& fields = argument_fields<SketchBreakArguments>();
  CutEdit cut;
  // Fills cut with the working copy, the curve's number and text, and the preview flag. Nothing in
  // cut may be used if a refusal comes back.
  if (std::optional<Outcome> refused =
          begin_cut_edit(context, fields.preview, fields.tolerance, fields.curve, break_tolerance_hint, cut)) {
    return std::move(*refused);
  }
  // Every change below goes to this copy. A return before finish_cut_edit leaves the edit
  // unfinished.
  sketch::Sketch& sketch = *cut.edit.copy;
  const std::string& text = cut.text;
  const std::uint64_t number = cut.curve;
  // Refers to a curve that replace_with_pieces deletes later, so it must not be used after that
  // call. The kind is needed only for the check that follows.
  const sketch::SketchCurve& curve = *sketch.find_curve(number);
  // Comes before the checks on `at`, so a circle sent without a point is told that it cannot be
  // broken instead of being asked for a point that would not help.
  if (!sketch::can_break_kind(curve.kind)) {
    return wrong_kind_refusal(break_kind_message,
                              curve.kind == sketch::CurveKind::circle ? break_circle_hint : break_other_kind_hint, text,
                              curve.kind);
  }
  const sketch::BreakWhere where = fields.where.read(context.args);
  const bool all = where == sketch::BreakWhere::all;
  // Null when the argument was not sent. The two checks below use that to pair it with the mode:
  // present for crossing and point, absent for all.
  const json* at = fields.at.find(context.args);
  if (!all && !at) return Outcome::failure(point_missing, json::object(), {text});
  if (all && at) return Outcome::failure(point_given_with_all, json::object(), {text});

  sketch::BreakPlan plan;
  // Only plans: the pieces go into plan and the sketch is changed later by replace_with_pieces.
  // The point is empty just in the all mode, as the checks above have turned away the other
  // mismatches.
  const sketch::BreakStatus status =
      sketch.plan_break(number, at ? std::optional<Vec2>(point2_from_json(*at)) : std::nullopt, where, plan);
  // Every status but planned returns, so the code after the switch can rely on a complete plan. A
  // new status needs its own case here, since there is no default to catch it.
  switch (status) {
    case sketch::BreakStatus::planned:
      break;
    case sketch::BreakStatus::off_curve:
      return lie_alongside_refusal(text, break_off_curve_hint);
    case sketch::BreakStatus::nothing_crosses: {
      std::vector<std::string> entities{text};
      // The broken curve comes first in entities, followed by the curves the plan could not
      // measure against, so the caller can see why a visible crossing was not counted.
      for (const std::uint64_t ignored : plan.ignored) entities.push_back(sketch::curve_id(sketch, ignored));
      return Outcome::failure(nothing_crosses, {{"curve", text}}, std::move(entities));
    }
    case sketch::BreakStatus::too_close_to_end:
      return Outcome::failure(at_very_end, {{"curve", text}}, {text});
  }

  // The lists run to a piece per crossing: written as the frame's text where the reply goes into one.
  WrittenMembers written;
  // Each key starts as null and is filled where it applies, so the reply has the same shape in
  // every mode. In point mode, for instance, points, metId and metIds all stay null.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveId", text},
                 {"where", fields.where.word(where)},
                 {"at", nullptr},
                 {"point", nullptr},
                 {"points", nullptr},
                 {"metId", nullptr},
                 {"metIds", nullptr},
                 {"curveIds", nullptr},
                 {"curveCount", nullptr},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Binds the result, the written members and the context, so that each list below is added the
  // same way. The writer is a callable taking any output type, hence the auto parameters.
  const auto put = [&](const std::string& name, auto write) {
    put_written_member(result, written, context, name, write);
  };
  // Reported in every mode, also on success, since a curve left out of the measuring may be the
  // crossing the caller expected.
  put("ignoredCurveIds", [&](auto& out) { write_curve_ids(out, sketch, plan.ignored); });
  if (all) {
    put("points", [&](auto& out) { write_cut_points(out, plan.breaks); });
    put("metIds", [&](auto& out) { write_curve_ids(out, sketch, plan.met); });
  } else {
    // The single-point modes report where they broke as one value, while the all mode uses the
    // plural keys above.
    result["at"] = cut_point_json(plan.at);
    result["point"] = cut_point_json(plan.breaks.front());
    // Only a crossing has another curve to name. In point mode nothing needs to cross, so
    // met.front() must not be read there.
    if (where == sketch::BreakWhere::crossing) result["metId"] = sketch::curve_id(sketch, plan.met.front());
  }
  // From here on the copy holds the pieces and no longer the original curve. This runs for a
  // preview too, because the preview is drawn from the pieces as they were added.
  const CutPieces pieces = replace_with_pieces(sketch, number, plan.pieces);
  // The constraints that went with the deleted curve. They are reported in a preview as well, so
  // the caller learns what a real break would cost.
  result["constraintIds"] = pieces.constraint_ids;
  // Returns before finish_cut_edit, which is what keeps a preview from taking effect. curveIds and
  // curveCount stay null, because the new IDs exist only in the copy.
  if (cut.preview) {
    const double tolerance = preview_tolerance(cut);
    result["tolerance"] = tolerance;
    put("curves", [&](auto& out) { write_unnamed_curve_records(out, sketch, pieces.added, tolerance); });
    Outcome previewed = Outcome::success(std::move(result));
    // Lists that put() kept in written are not in result, so they have to be attached to the
    // outcome separately, after it is made.
    previewed.writtenResult = std::move(written);
    return previewed;
  }
  put("curveIds", [&](auto& out) { write_curve_ids(out, sketch, pieces.added); });
  // Read after the swap and counts the whole sketch, not the pieces. Five curves with one broken
  // into three give 5 - 1 + 3 = 7.
  result["curveCount"] = sketch.curves.size();
  Outcome broken = finish_cut_edit(context, cut, std::move(result), "Break a curve in ");
  // Finishing can still fail. The written lists describe a completed break, so they are attached
  // only to a successful outcome.
  if (broken.ok) broken.writtenResult = std::move(written);
  return broken;
}

}  // namespace sketch_break_detail

CommandDef sketch_break() {
  using namespace sketch_break_detail;
  const SketchBreakArguments& fields = argument_fields<SketchBreakArguments>();
  return {
      .name = "sketch.break",
      .summary =
          "Split a sketch curve, keeping every piece. By default the split lands at the crossing nearest the given "
          "point; `where` \"point\" splits exactly where the point falls on the curve, whether or not anything crosses "
          "there; `where` \"all\" splits at every crossing at once, takes no point, and answers one piece more than "
          "there were crossings. The named curve is deleted and all pieces are new curves with new IDs \u2014 the old "
          "ID is never kept \u2014 and every constraint that named the curve goes with it and is listed in "
          "constraintIds. Only lines and arcs can be broken: a circle split at one point would still be one curve, so "
          "open it with sketch.trim first. `preview` true shows the pieces without changing anything.",
      .schema = object_schema(
          {fields.sketch_id, fields.curve, fields.at, fields.where, fields.preview, fields.tolerance, fields.group}),
      .handler = break_curve,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
