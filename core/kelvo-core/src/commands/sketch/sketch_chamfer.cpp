// sketch.chamfer: the corner between two lines or arcs cut off with a straight line, set back from
// the corner along each curve by its own distance. The twin of the fillet: the same curves, keep
// points and constraint handling, with a line tied on by coincident constraints only.
#include "bus/command/command_def.hpp"
#include "bus/schema/schema.hpp"
#include "corner_edit.hpp"
#include "derived_curve_edit.hpp"

namespace kelvo::bus {
namespace sketch_chamfer_detail {

// The chamfer's wording for steps that are shared code: begin_corner_edit and refuse_unplanned
// both receive it. Placeholders such as {curve} and {entry} are part of the contract with that
// code and must keep their names.
const CornerWords words{
    .tolerance_hint = {"sketch.tolerance_given_without_preview.hint_8",
                       "A tolerance flattens the result into points for a picture, and a real call does not flatten "
                       "anything \u2014 it cuts the corner and answers with IDs. Add `preview: true` beside it to be "
                       "shown what would happen instead, or leave the tolerance out to chamfer for real."},
    .named_twice = {ErrorCode::invalid_argument, "sketch.chamfer_curve_named_twice", "`curves` names {curve} twice.",
                    "A chamfer cuts the corner BETWEEN two curves, so it needs two different ones. Name the other "
                    "curve of the corner as the second entry."},
    .kind_message = {"sketch.chamfer_needs_line_arc",
                     "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an "
                     "ellipse} spline {a spline} other {a {kind}}}, and only a line or an arc can be chamfered."},
    .circle_hint = {"sketch.chamfer_needs_line_arc.hint",
                    "A circle has no end to pull back to the chamfer, so there is no corner to cut. Open it with "
                    "sketch.trim first \u2014 what is left of a trimmed circle is an arc, and an arc can be "
                    "chamfered."},
    .other_kind_hint = {"sketch.chamfer_needs_line_arc.hint_2",
                        "A point has no length to set back along. An ellipse and a spline have no closed-form "
                        "crossing with everything else this sketcher stores, so the corner could only be found by "
                        "fitting \u2014 and every curve this sketcher stores is exact."},
    .off_curve = {ErrorCode::invalid_argument, "sketch.chamfer_at_off_curve",
                  "`at` entry {entry} does not lie alongside {curve}.",
                  "Give a point that projects onto that curve itself. A point past the end of a line or outside an "
                  "arc's sweep names no piece of it, and the piece is what a chamfer keeps."},
};

// {entry} is the zero-based position in `distances`, so a bad second setback is reported as entry
// 1.
constexpr Refusal distance_below_feature{
    ErrorCode::invalid_argument, "sketch.chamfer_distance_below_feature",
    "`distances` entry {entry} is smaller than the smallest feature this sketcher stores.",
    "Give a setback of at least {minimum} mm on each curve. A corner cut by less than that is a corner."};
// Concerns the curves themselves, so no choice of distances can cure it. The case where a corner
// exists but the setbacks are too long has its own refusal below.
constexpr Refusal no_corner{
    ErrorCode::nothing_to_meet, "sketch.chamfer_no_corner", "{first} and {second} have no corner between them.",
    "Their carriers never cross, so there is nothing to cut off \u2014 parallel lines and arcs on concentric circles "
    "are the usual cases. Check they are the two curves you meant, or move one of them."};
// {near} and {far} stand for the first and the second setback in the order sent, not for the
// smaller and the larger: distances of 8 and 3 read "8 mm and 3 mm".
constexpr Refusal does_not_fit{
    ErrorCode::invalid_argument, "sketch.chamfer_does_not_fit",
    "A chamfer of {near} mm and {far} mm does not fit in the corner between {first} and {second}.",
    "The setback would land past the end of one of them, or leave it with no length. Use smaller distances; or, if "
    "the two curves stop short of their corner, bring their ends together first \u2014 a coincident constraint on the "
    "two ends (sketch.constrain) closes the gap, and sketch.extend reaches only a curve already lying across the "
    "extension \u2014 because a chamfer only ever shortens."};

// In millimetres. The refusal in chamfer() spells this number out as text, so the two must be
// changed together.
constexpr double kSmallestFeature = 1e-6;

// The corner member bundles what any corner command needs, and distances is the part that belongs
// to the chamfer. sketch_chamfer() lists the members of both when it builds the schema.
struct SketchChamferArguments {
  CornerArguments corner = corner_arguments(
      "Exactly two curves to cut the corner between, e.g. [\"cu:1.0\", \"cu:1.1\"]. Each must be a line or an arc, "
      "and they must be different curves.",
      "Tell me, do not do it. Every argument is checked and the whole result is computed exactly as a real call "
      "computes it, then nothing changes: the reply carries all three curves in curves, already flattened, and lineId "
      "is null. The two curveIds are real, because those two curves already exist. No ID is used up, no event is sent "
      "and there is no undo step.");
  // The schema demands only a number above zero. A setback of 0.0000005 therefore passes it and is
  // turned away by the stricter limit in chamfer().
  SchemaField distances{"distances",
                        {{"type", "array"},
                         {"description",
                          "How far back from the corner the chamfer starts, one per curve, in the same order as "
                          "`curves`, in millimetres. Send the same number twice for an equal chamfer. For a chamfer at "
                          "an angle, work out the second setback yourself and send it \u2014 this wire carries the two "
                          "distances and nothing else."},
                         {"items", {{"type", "number"}, {"exclusiveMinimum", 0}}},
                         {"minItems", 2},
                         {"maxItems", 2}},
                        true};
};

// Resolves the two curves and points, checks the setbacks, plans the cut and passes the plan to
// finish_corner, with a callback that adds the joining line. The planning step decides whether the
// cut fits before anything is added.
Outcome chamfer(Context& context) {
  const SketchChamferArguments& fields = argument_fields<SketchChamferArguments>();
  CornerEdit corner;
  // Runs before the distances are looked at, because the refusal for a bad distance names the
  // curve through corner.texts, which is filled here.
  if (std::optional<Outcome> refused = begin_corner_edit(context, fields.corner, words, corner)) {
    return std::move(*refused);
  }
  const json* sent = fields.distances.find(context.args);
  double setbacks[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < 2; ++i) {
    // The size test guards the index, as reading past the end of a const JSON array is undefined.
    // A missing argument, a value that is no array and a short array all end up as a null entry.
    const json* entry = sent && sent->is_array() && sent->size() > i ? &(*sent)[i] : nullptr;
    // Anything that is not a number becomes 0.0, so the single limit check below handles it.
    // Sending [2, "3"] gives setbacks of 2 and 0, and entry 1 is refused.
    setbacks[i] = entry && entry->is_number() ? entry->get<double>() : 0.0;
    // Written as a negated >= so that a NaN is refused too, since every comparison with NaN is
    // false. A plain < would let it through to the planner.
    if (!(setbacks[i] >= kSmallestFeature)) {
      // Stops at the first bad entry, so when both are too small only entry 0 is reported.
      return Outcome::failure(distance_below_feature, {{"entry", i}, {"minimum", "0.000001"}}, {corner.texts[i]});
    }
  }

  sketch::Sketch& sketch = *corner.cut.edit.copy;
  sketch::ChamferPlan plan;
  // Index 0 and index 1 must stay paired across curves, picks and setbacks. Swapping one pair
  // alone would measure a setback along the wrong curve.
  const sketch::CornerStatus status = sketch::plan_chamfer(sketch, corner.curves[0], corner.curves[1], corner.picks[0],
                                                           corner.picks[1], setbacks[0], setbacks[1], plan);
  // Turns a failed status into the matching refusal. Both corner refusals are passed with their
  // own values, because which one applies is known only from the status.
  if (std::optional<Outcome> refused =
          refuse_unplanned(status, words, corner, plan, no_corner,
                           {{"first", corner.texts[0]}, {"second", corner.texts[1]}}, does_not_fit,
                           {{"near", shortest_number_text(setbacks[0])},
                            {"far", shortest_number_text(setbacks[1])},
                            {"first", corner.texts[0]},
                            {"second", corner.texts[1]}})) {
    return std::move(*refused);
  }
  // Called with the sketch to edit and the construction flag, both chosen by the caller. It
  // captures plan by reference, so plan has to live until finish_corner returns, which it does as
  // a local of this function.
  const AddCornerCurve add_line = [&](sketch::Sketch& edited, bool construction) {
    // Joins the two pulled-back ends. For lines along the axes from a corner at (0,0), setbacks of
    // 2 and 3 give ends at (2,0) and (0,3), and the chamfer is the segment between them.
    return edited.add_line(plan.first_new_end.x, plan.first_new_end.y, plan.second_new_end.x, plan.second_new_end.y,
                           construction);
  };
  // The extra members echo the setbacks as an array in the order sent and add the corner the plan
  // found, which tells the caller which crossing was cut when there were several. The new line is
  // reported under lineId.
  return finish_corner(context, corner, plan, add_line, true, false,
                       {{"distances", {setbacks[0], setbacks[1]}}, {"corner", cut_point_json(plan.corner)}}, "lineId",
                       "Chamfer a corner in " + sketch.name);
}

}  // namespace sketch_chamfer_detail

CommandDef sketch_chamfer() {
  using namespace sketch_chamfer_detail;
  const SketchChamferArguments& fields = argument_fields<SketchChamferArguments>();
  // A short alias, since the schema below mixes the shared corner fields with distances. distances
  // is placed after `at`, so the published order follows how a call is thought through: curves,
  // points, sizes.
  const CornerArguments& c = fields.corner;
  return {
      .name = "sketch.chamfer",
      .summary =
          "Cut the corner off between two sketch curves with a straight line. Both curves keep their IDs and every "
          "constraint on them: a chamfer pulls one end of each back along itself from the corner and adds the line "
          "between them, so nothing is deleted or renumbered. The one exception is every constraint on either of "
          "those two ends, which is retired (removedConstraintIds), while the line arrives held in place, coincident "
          "at each end (constraintIds). Give one point on each curve, on the side to keep; the points also choose "
          "which corner is cut when the curves cross more than once. The sizes are two setbacks, one per curve, "
          "measured from the corner along that curve; the same number twice gives an equal chamfer. A chamfer only "
          "ever shortens, so a curve that stops so far short of the corner that the setback would land past its end "
          "must first be extended (sketch.extend). Lines and arcs only. `preview` true shows the result without "
          "changing anything.",
      .schema = object_schema({c.sketch_id, c.curves, c.at, fields.distances, c.preview, c.tolerance, c.group}),
      .handler = chamfer,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .derives_curves = true,
  };
}

}  // namespace kelvo::bus
