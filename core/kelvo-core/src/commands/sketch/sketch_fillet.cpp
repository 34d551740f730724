// sketch.fillet: the corner between two lines or arcs rounded with an arc of the radius given. Both
// curves keep their ids; each has the end at the corner pulled back to where the arc touches it,
// the constraints on those two ends give way to the arc's own coincident and tangent ones.
#include "bus/command/command_def.hpp"
#include "bus/schema/schema.hpp"
#include "corner_edit.hpp"
#include "derived_curve_edit.hpp"

namespace kelvo::bus {
namespace sketch_fillet_detail {

// Wording for the refusals that belong to the shared corner steps, so those steps can speak in
// terms of filleting. The same object goes to begin_corner_edit for the argument checks and to
// refuse_unplanned for the planning result. Placeholders such as {curve}, {id}, {kind} and {entry}
// are filled in outside this handler, so renaming one here needs the matching change where it is
// supplied.
const CornerWords words{
    .tolerance_hint = {"sketch.tolerance_given_without_preview.hint_7",
                       "A tolerance flattens the result into points for a picture, and a real call does not flatten "
                       "anything \u2014 it rounds the corner and answers with IDs. Add `preview: true` beside it to be "
                       "shown what would happen instead, or leave the tolerance out to fillet for real."},
    .named_twice = {ErrorCode::invalid_argument, "sketch.fillet_curve_named_twice", "`curves` names {curve} twice.",
                    "A fillet rounds the corner BETWEEN two curves, so it needs two different ones. Name the other "
                    "curve of the corner as the second entry."},
    .kind_message = {"sketch.fillet_needs_line_arc",
                     "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an "
                     "ellipse} spline {a spline} other {a {kind}}}, and only a line or an arc can be filleted."},
    .circle_hint = {"sketch.fillet_needs_line_arc.hint",
                    "A circle has no end to pull back to the fillet, so there is no corner to round. Open it with "
                    "sketch.trim first \u2014 what is left of a trimmed circle is an arc, and an arc can be filleted."},
    .other_kind_hint = {"sketch.fillet_needs_line_arc.hint_2",
                        "A point has no direction to be tangent to. An ellipse and a spline have no exact offset, and "
                        "a fillet's centre is found on one, so rounding against either would store an approximation "
                        "\u2014 and every curve this sketcher stores is exact."},
    .off_curve = {ErrorCode::invalid_argument, "sketch.fillet_at_off_curve", "`at` entry {entry} does not lie alongside {curve}.",
                  "Give a point that projects onto that curve itself. A point past the end of a line or outside an "
                  "arc's sweep names no piece of it, and the piece is what a fillet keeps."},
};

// The {minimum} placeholder is filled with a fixed text in fillet, not computed from
// kSmallestFeature.
constexpr Refusal radius_below_feature{
    ErrorCode::invalid_argument, "sketch.fillet_radius_below_feature",
    "`radius` is smaller than the smallest feature this sketcher stores.",
    "Give a radius of at least {minimum} mm. A corner rounded by less than that is a corner."};
// Shares its argument set with radius_does_not_fit: {radius}, {first} and {second} all come from
// words_args. The two differ in cause. Here no tangent arc of that radius exists, while there one
// exists but touches a curve beyond its end.
constexpr Refusal no_tangent_arc{
    ErrorCode::nothing_to_meet, "sketch.fillet_no_tangent_arc",
    "No arc of radius {radius} mm is tangent to both {first} and {second}.",
    "These two curves have no corner an arc of that radius can sit in \u2014 parallel lines and circles too far apart "
    "are the usual cases. Check they are the two curves you meant, or move one of them."};
constexpr Refusal radius_does_not_fit{
    ErrorCode::invalid_argument, "sketch.fillet_radius_does_not_fit",
    "A radius of {radius} mm does not fit in the corner between {first} and {second}.",
    "The arc would meet one of them past its own end. Use a smaller radius; or, if the two curves stop short of their "
    "corner, bring their ends together first \u2014 a coincident constraint on the two ends (sketch.constrain) closes "
    "the gap, and sketch.extend reaches only a curve already lying across the extension \u2014 because a fillet only "
    "ever shortens."};

// Smallest radius accepted, in millimetres. The refusal spells the same limit as the text
// "0.000001", so a change to this number has to be made in both places.
constexpr double kSmallestFeature = 1e-6;

// The arguments in one place. The handler reads its values through these fields and sketch_fillet
// builds the schema from the same ones, so what is advertised and what is read cannot drift apart.
struct SketchFilletArguments {
  // The two texts are the descriptions of `curves` and `preview` for this command. The remaining
  // corner fields, sketch_id, at, tolerance and group, come from corner_arguments without any
  // wording from here.
  CornerArguments corner = corner_arguments(
      "Exactly two curves to round between, e.g. [\"cu:1.0\", \"cu:1.1\"]. Each must be a line or an arc, and they "
      "must be different curves.",
      "Tell me, do not do it. Every argument is checked and the whole result is computed exactly as a real call "
      "computes it, then nothing changes: the reply carries all three curves in curves, already flattened, and arcId "
      "is null. The two curveIds are real, because those two curves already exist. No ID is used up, no event is sent "
      "and there is no undo step.");
  // The schema excludes zero and negative numbers but lets through any positive one. A radius of
  // 0.0000001 therefore satisfies the schema and is turned away by the kSmallestFeature check in
  // the handler.
  NumberField radius{"radius",
                     {{"type", "number"},
                      {"exclusiveMinimum", 0},
                      {"description",
                       "The fillet arc's radius in millimetres. A radius the corner has no room for is refused with a "
                       "sentence, rather than eating one of the curves."}},
                     true};
};

// Runs in three stages: read and check the arguments, plan the arc on the working copy, then hand
// the plan to finish_corner. Each earlier stage can end the call with its own refusal, and the arc
// is added through the callback passed to the last stage, so a refused radius or corner has added
// no curve.
Outcome fillet(Context& context) {
  const SketchFilletArguments& fields = argument_fields<SketchFilletArguments>();
  CornerEdit corner;
  // Has to come first, because it fills the working copy, the two curve numbers, their texts and
  // the two picked points that everything below reads from `corner`.
  if (std::optional<Outcome> refused = begin_corner_edit(context, fields.corner, words, corner)) {
    return std::move(*refused);
  }
  const double radius = fields.radius.read(context.args);
  // Written as a negated >= so that NaN, which compares false with everything, is refused too. A
  // plain `radius < kSmallestFeature` would let NaN through to the planner. A radius of exactly
  // 0.000001 is accepted.
  if (!(radius >= kSmallestFeature)) return Outcome::failure(radius_below_feature, {{"minimum", "0.000001"}});

  // The edit works on a copy of the sketch, held by corner.cut.edit. The reference is valid for as
  // long as `corner` lives, which is the whole call.
  sketch::Sketch& sketch = *corner.cut.edit.copy;
  // Built once because both planning refusals use the same three placeholders. The curves are
  // named by the texts kept in corner.texts, in the order of `curves`.
  const json words_args = {{"radius", shortest_number_text(radius)}, {"first", corner.texts[0]}, {"second", corner.texts[1]}};
  sketch::FilletPlan plan;
  // Curves and picks are passed in matching order, index 0 with 0 and 1 with 1. Swapping one pair
  // alone would tie each picked point to the wrong curve. The answer arrives in two parts, the
  // status as the return value and the geometry in `plan`.
  const sketch::CornerStatus status =
      sketch::plan_fillet(sketch, corner.curves[0], corner.curves[1], corner.picks[0], corner.picks[1], radius, plan);
  // The plan may be used only once this has returned empty. Each of the two refusals is followed
  // by its own argument object, and here both happen to be words_args.
  if (std::optional<Outcome> refused =
          refuse_unplanned(status, words, corner, plan, no_tangent_arc, words_args, radius_does_not_fit, words_args)) {
    return std::move(*refused);
  }
  // Captures `plan` by reference, so it must be called before fillet returns, as finish_corner
  // does here. Whether the arc is construction geometry is left to the caller, which passes the
  // flag in. Centre, radius and angles are taken from the plan, so the stored arc is the one that
  // was checked.
  const AddCornerCurve add_arc = [&](sketch::Sketch& edited, bool construction) {
    return edited.add_arc(plan.centre.x, plan.centre.y, plan.radius, plan.start_angle, plan.end_angle, construction);
  };
  // Radius and centre are reported from the plan and not from the request, so the reply describes
  // the arc that was planned. plan.starts_at_first carries the arc's direction: its start may lie
  // on either the first or the second named curve, and its two ends have to be paired with the
  // curves accordingly.
  return finish_corner(context, corner, plan, add_arc, plan.starts_at_first, true,
                       {{"radius", plan.radius}, {"center", cut_point_json(plan.centre)}}, "arcId",
                       "Fillet a corner in " + sketch.name);
}

}  // namespace sketch_fillet_detail

// Ties name, summary, schema and handler together. The command is recorded and needs an open
// document. The order in the schema list is independent of the order in which the handler reads
// the values.
CommandDef sketch_fillet() {
  using namespace sketch_fillet_detail;
  const SketchFilletArguments& fields = argument_fields<SketchFilletArguments>();
  const CornerArguments& c = fields.corner;
  return {
      .name = "sketch.fillet",
      .summary =
          "Round the corner between two sketch curves with an arc of the radius you give. Both curves keep their IDs "
          "and every constraint on them: a fillet pulls one end of each back to where the arc meets it and adds the "
          "arc, so nothing is deleted or renumbered. The one exception is every constraint on either of those two "
          "ends, which is retired and reported in removedConstraintIds, while the arc arrives held in place, "
          "coincident and tangent at each end, reported in constraintIds. Give one point on each curve, on the side "
          "to keep; the points also choose which corner is rounded when the curves cross more than once. A fillet "
          "only ever shortens, so curves that stop short of their corner must first be brought to meet (sketch.extend "
          "reaches a curve lying across the extension). Lines and arcs only. `preview` true shows the result without "
          "changing anything.",
      .schema = object_schema({c.sketch_id, c.curves, c.at, fields.radius, c.preview, c.tolerance, c.group}),
      .handler = fillet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .derives_curves = true,
  };
}

}  // namespace kelvo::bus
