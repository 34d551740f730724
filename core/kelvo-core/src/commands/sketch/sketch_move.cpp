// sketch.move: sketch curves moved where they stand under one translation, rotation or uniform
// scale. Each keeps its id, flags and constraints; nothing is solved, but the constraints lying
// wholly on the moved curves that the motion re-spelled are rewritten to stay true.
#include <cmath>

#include "bus/command/command_def.hpp"
#include "constraint_forms.hpp"
#include "curve_cut_edit.hpp"
#include "curve_list_edit.hpp"
#include "derived_curve_edit.hpp"
#include "modelling/move_motion.hpp"
#include "sketch_description.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/placement.hpp"

namespace kelvo::bus {
namespace sketch_move_detail {

// Used when a tolerance arrives without `preview`; begin_previewed_edit receives it together with
// the two fields it concerns.
constexpr MessageTemplate tolerance_hint{
    "sketch.tolerance_given_without_preview.hint_2",
    "A tolerance flattens the moved curves into points for a picture, and a real call does not flatten anything "
    "\u2014 it moves the curves and answers with their IDs. Add `preview: true` beside it to be shown the result "
    "instead, or leave the tolerance out to move them."};
// The message for an argument of another motion type. It is paired with one of the three hints
// below, chosen by the type in use, so each hint can say what that type does take.
constexpr MessageTemplate stray_key{"sketch.move.stray_key", "`{key}` does not belong to a {kind} move."};
constexpr MessageTemplate stray_key_rotate{
    "sketch.move.stray_key.hint_rotate",
    "A rotate turns the curves about `center` by `angle` degrees. `delta` belongs to type translate and `factor` to "
    "type scale."};
constexpr MessageTemplate stray_key_scale{
    "sketch.move.stray_key.hint_scale",
    "A scale resizes the curves about `center` by `factor`. `delta` belongs to type translate and `angle` to type "
    "rotate."};
constexpr MessageTemplate stray_key_translate{
    "sketch.move.stray_key.hint_translate",
    "A translate slides the curves by `delta`. `center` belongs to type rotate and type scale, `angle` to type rotate "
    "and `factor` to type scale."};
constexpr MessageTemplate scale_needs_hint{
    "sketch.move.scale_needs_center_and_factor.hint",
    "Pass `center` as the point to resize about \u2014 it is the one point that does not move \u2014 and `factor` as "
    "the ratio, so 2 doubles everything and 0.5 halves it."};
// The message half is shared and the hint half is local. Refusal::of joins them, and the same
// pattern serves factor_not_positive, factor_one, whole_turns and translate_needs.
constexpr Refusal scale_needs = Refusal::of(ErrorCode::invalid_argument, missing_centre_or_factor, scale_needs_hint);
constexpr MessageTemplate factor_not_positive_hint{
    "sketch.move.factor_not_positive.hint",
    "A scale factor is a ratio, so it has to be positive: 2 doubles everything and 0.5 halves it. To turn the curves "
    "through half a turn as well, send a second call with type rotate and angle 180."};
constexpr Refusal factor_not_positive =
    Refusal::of(ErrorCode::invalid_argument, non_positive_factor, factor_not_positive_hint);
constexpr MessageTemplate factor_one_hint{
    "sketch.move.factor_one.hint",
    "A ratio of one would leave every curve exactly where it is. Give the ratio to resize by \u2014 greater than one "
    "grows, between zero and one shrinks."};
constexpr Refusal factor_one = Refusal::of(ErrorCode::invalid_argument, factor_of_one, factor_one_hint);
constexpr Refusal rotate_needs{
    ErrorCode::invalid_argument, "sketch.move.rotate_needs_center_and_angle",
    "A rotate needs `center` and `angle`, and one of them is missing.",
    "Pass `center` as the point to turn about and `angle` as the degrees to turn by \u2014 positive is "
    "counter-clockwise."};
constexpr MessageTemplate whole_turns_hint{
    "sketch.move.angle_whole_turns.hint",
    "An angle of zero \u2014 or of 360 \u2014 would leave every curve exactly where it is. Give the degrees to turn by; "
    "a negative angle turns clockwise."};
constexpr Refusal whole_turns = Refusal::of(ErrorCode::invalid_argument, angle_whole_turns, whole_turns_hint);
constexpr MessageTemplate translate_needs_hint{
    "sketch.move.translate_needs_delta.hint",
    "Pass `delta` as the displacement in sketch-plane millimetres \u2014 '{\"x\": 10, \"y\": 0}' slides everything "
    "10 mm along the sketch's +X."};
constexpr Refusal translate_needs = Refusal::of(ErrorCode::invalid_argument, missing_delta, translate_needs_hint);
constexpr Refusal delta_zero{
    ErrorCode::invalid_argument, "sketch.move.delta_zero", "`delta` is zero.",
    "A displacement of zero would leave every curve exactly where it is. Give at least {minimum} mm of movement; "
    "negative x or y slides the other way."};
constexpr MessageTemplate repeat_hint{
    "sketch.curves_names_twice.hint_sketch_6",
    "Name each curve at most once. Moving one curve twice in one call would move it twice as far, which is never what "
    "a selection means."};

// 180 divided by pi. Degrees are divided by it to get radians, so 90 becomes about 1.5708.
// Multiplying instead would be the opposite conversion.
constexpr double kDegreesPerRadian = 57.29577951308232;

// One object serves all three motion types, so delta, center, angle and factor are all optional in
// the schema. Which of them are needed or forbidden depends on `type`, and move decides that.
struct SketchMoveArguments {
  TextField sketch_id = sketch_id_field();
  IdListField curves{"curves",
                     "The curves to move, e.g. [\"cu:1.0\"]. Any kind. Either every one moves or none does. Name each "
                     "curve at most once.",
                     "Sketch curve entity ID, e.g. \"cu:1.0\".",
                     {.required = true}};
  TextField type{"type",
                 "Which motion to apply. translate: every curve slides by `delta`. rotate: every curve turns `angle` "
                 "degrees about `center`. scale: every curve is resized by `factor` about `center`.",
                 {.choices = {"translate", "rotate", "scale"}, .required = true}};
  // Applied as a difference to every named curve, so the curves keep their positions relative to
  // each other.
  SchemaField delta{"delta",
                    point2_schema("For type translate: how far to slide, in sketch-plane millimetres. This is a "
                                  "displacement rather than a destination, so {x: 10, y: 0} moves everything 10 mm "
                                  "along the sketch's +X wherever it started.")};
  SchemaField center{"center",
                     centre_point_schema("For type rotate and type scale: the one point that does not move, in sketch "
                                         "coordinates. The curves turn about it, or grow and shrink towards it.")};
  // The range includes both ends, so -360, 0 and 360 all pass the schema. They are caught by the
  // whole-turn check in the handler.
  NumberField angle{"angle",
                    "For type rotate: how far to turn, in degrees, signed. Positive turns counter-clockwise. Must not "
                    "be zero or a whole number of turns, because neither would move anything.",
                    {.minimum = -360, .maximum = 360}};
  // The schema's minimum is inclusive, so 0 gets through it and is refused by the handler, as is
  // exactly 1. A request for a mirrored or flipped result cannot be made with a negative factor.
  NumberField factor{"factor",
                     "For type scale: the ratio to resize by, the same in both directions. 2 doubles everything, 0.5 "
                     "halves it. Must be greater than zero and must not be exactly 1, which would leave every curve "
                     "exactly where it is. There is no second ratio: scaling x and y differently would turn a circle "
                     "into an ellipse and an ellipse into a curve a sketch cannot store exactly.",
                     {.minimum = 0, .maximum = 1000}};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and every curve is moved exactly as a real call moves it, "
      "then nothing changes: the reply carries the curves as they would become in curves, already flattened, each "
      "with its real curveId because every one of them already exists. Nothing is moved, no event is sent and there "
      "is no undo step.");
  NumberField tolerance = cut_tolerance_field(
      "Greatest distance a flattened segment may sit from the moved curve, in millimetres. Smaller means more points. "
      "Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the same "
      "default query.polyline does and says so in the reply.");
  SchemaField group{"group", group_schema()};
};

// Checks which arguments belong to the type, builds one Placement2d, resolves the curves, and then
// moves them on the working copy. Preview and real call share everything up to the reply, so a
// preview meets the same refusals and shows the same geometry. They part only at the end, where a
// preview returns and a real call goes on to finish_cut_edit.
Outcome move(Context& context) {
  const SketchMoveArguments& fields = argument_fields<SketchMoveArguments>();
  CutEdit cut;
  // Fills `cut` with the working copy and the preview choice, so it has to run before anything
  // below uses them.
  if (std::optional<Outcome> refused =
          begin_previewed_edit(context, fields.preview, fields.tolerance, tolerance_hint, cut)) {
    return std::move(*refused);
  }
  sketch::Sketch& sketch = *cut.edit.copy;
  const json& args = context.args;
  const std::string type = fields.type.find(args).value_or("");
  // Anything other than rotate or scale falls to translate. The schema's list of choices is what
  // limits `type` to the three words, so a fourth motion needs a branch here as well as an entry
  // there.
  const sketch::PlacementKind kind = type == "rotate"  ? sketch::PlacementKind::rotate
                                     : type == "scale" ? sketch::PlacementKind::scale
                                                       : sketch::PlacementKind::translate;
  const bool rotate = kind == sketch::PlacementKind::rotate, scale = kind == sketch::PlacementKind::scale;
  // Lists, for the chosen type, the arguments that do not belong to it. A rotate with a `factor`
  // is refused rather than carried out with the factor ignored, which would leave the caller
  // believing the curves had been resized.
  if (std::optional<Outcome> refused =
          refuse_stray_key(args,
                           rotate  ? std::vector<const ArgumentField*>{&fields.delta, &fields.factor}
                           : scale ? std::vector<const ArgumentField*>{&fields.delta, &fields.angle}
                                   : std::vector<const ArgumentField*>{&fields.center, &fields.angle, &fields.factor},
                           stray_key, rotate ? stray_key_rotate : scale ? stray_key_scale : stray_key_translate, type)) {
    return std::move(*refused);
  }

  // All four are looked up whatever the type is. A missing one is a null pointer or an empty
  // optional, and each case below tests the ones it needs before using them.
  const json* center = fields.center.find(args);
  const json* delta = fields.delta.find(args);
  const std::optional<double> angle = fields.angle.find(args);
  const std::optional<double> factor = fields.factor.find(args);
  sketch::Placement2d placement;
  // Starts with all four keys as null, and the case that runs fills in its own. The reply thus has
  // the same shape for every type: a rotate shows center and angle, with delta and factor null.
  json shown = {{"delta", nullptr}, {"center", nullptr}, {"angle", nullptr}, {"factor", nullptr}};
  switch (kind) {
    case sketch::PlacementKind::scale:
      // Presence is tested before value, because the next lines dereference both.
      if (!center || !factor) return Outcome::failure(scale_needs);
      // The negated form also refuses NaN, which would pass a test written as `*factor <= 0.0`.
      if (!(*factor > 0.0)) return Outcome::failure(factor_not_positive);
      // An exact comparison on purpose of the rule: only a factor of precisely 1 leaves everything
      // in place, and 1.0001 is a real if small change.
      if (*factor == 1.0) return Outcome::failure(factor_one);
      // The centre stays fixed and other points move along the ray from it. With centre (10, 0)
      // and factor 2, the point (12, 0) goes to (14, 0).
      placement = sketch::scale2d_about(point2_from_json(*center), *factor);
      shown["center"] = *center;
      shown["factor"] = *factor;
      break;
    case sketch::PlacementKind::rotate:
      if (!center || !angle) return Outcome::failure(rotate_needs);
      // Tested in degrees, before the conversion. A full turn in radians is not exactly
      // representable, so the same test after dividing would need a tolerance.
      if (whole_turns_of(*angle)) return Outcome::failure(whole_turns);
      // Takes radians, with positive angles counter-clockwise. Turning 90 degrees about the origin
      // takes (1, 0) to (0, 1).
      placement = sketch::rotation2d_about(point2_from_json(*center), *angle / kDegreesPerRadian);
      shown["center"] = *center;
      shown["angle"] = *angle;
      break;
    case sketch::PlacementKind::translate: {
      if (!delta) return Outcome::failure(translate_needs);
      const Vec2 by = point2_from_json(*delta);
      // Measures the length of the displacement, not each component. A delta of (3e-7, 4e-7) has
      // length 5e-7 and is refused, while (1e-6, 0) is just long enough. The limit is repeated as
      // text in the refusal, so both must change together.
      if (std::hypot(by.x, by.y) < 1e-6) return Outcome::failure(delta_zero, {{"minimum", "0.000001"}});
      placement = sketch::translation2d(by.x, by.y);
      shown["delta"] = *delta;
      break;
    }
  }

  std::vector<NamedCurve> moved;
  // Run for each curve as it is resolved, so a projected curve stops the call before any other
  // curve has been moved.
  const NamedCurveCheck drawn = [&](const sketch::SketchCurve& curve, const std::string& text) {
    return refuse_projected_curve(sketch, curve.number, text);
  };
  // The whole list is resolved before the first move. Repeats have to be refused here, since the
  // loop below would apply the placement once per entry: with a delta of 10 mm, a curve listed
  // twice would end up 20 mm away.
  if (std::optional<Outcome> refused = resolve_named_curves(sketch, fields.curves.list(args), repeat_hint, drawn, moved)) {
    return std::move(*refused);
  }
  // Kept apart from the ids in the reply because the constraint rewrite and the preview both need
  // the plain curve numbers.
  std::vector<std::uint64_t> numbers;
  json curve_ids = json::array();
  // Moves the curves in the order they were named, and the reply and the preview records follow
  // that order. All of them get the same placement, so the order does not affect the geometry.
  for (const NamedCurve& curve : moved) {
    // A failure part way leaves some curves moved, but only in the working copy, which this return
    // does not pass on to finish_cut_edit.
    if (!sketch.move_curve(curve.number, placement)) return lookup_sketch(cut.edit.sketch_id);
    numbers.push_back(curve.number);
    curve_ids.push_back(curve.text);
  }
  json rewritten = json::array();
  // Runs once, after the loop, with the full list of moved curves. Whether a constraint lies
  // wholly on moved curves can only be judged from the complete set; called per curve, a distance
  // between two moved curves would look as if one of them had stayed. It needs the same placement
  // the curves were given.
  for (const std::uint64_t number : sketch.rewrite_moved_constraints(numbers, placement)) {
    rewritten.push_back(constraint_id_text(sketch, number));
  }
  // Finite input can still overflow, for example a very large coordinate scaled by 1000. Checking
  // here covers preview and real call alike, before any value is flattened, reported or stored.
  if (std::optional<Outcome> refused = refuse_non_finite_curves(sketch)) return std::move(*refused);

  // tolerance and curves are present but null in a real call. The preview branch overwrites them,
  // so both replies carry the same keys.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"type", type},
                 {"curveIds", std::move(curve_ids)},
                 {"rewrittenConstraintIds", std::move(rewritten)},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Merges the four motion keys into the reply. None of them shares a name with a key set above,
  // so nothing is overwritten.
  result.update(shown);
  // Returns without reaching finish_cut_edit, the step that completes a real edit. The working
  // copy has already been moved by now, which is why the records below show the result and not the
  // starting position.
  if (cut.preview) {
    // The tolerance in effect is put in the reply, so the caller learns the value used even when
    // none was given.
    const double tolerance = preview_tolerance(cut);
    result["tolerance"] = tolerance;
    json records = json::array();
    for (const std::uint64_t number : numbers) {
      // Looks each curve up again by number after the move and the rewrite, so the points come
      // from its final shape. Every number was accepted by move_curve above, which is what makes
      // the dereference valid.
      records.push_back(polyline_to_json(sketch, *sketch.find_curve(number), tolerance));
    }
    result["curves"] = std::move(records);
    return Outcome::success(std::move(result));
  }
  // The verb for the undo label. A translate reads "Move", not the type's own name.
  const char* verb = kind == sketch::PlacementKind::rotate ? "Rotate" : kind == sketch::PlacementKind::scale ? "Scale" : "Move";
  // For two curves turned, the text passed is "Rotate 2 curves in ". It ends at the preposition,
  // and no sketch name is added here, unlike in sketch.fillet, which appends the name itself.
  return finish_cut_edit(context, cut, std::move(result),
                         std::string(verb) + " " + counted_noun(moved.size(), "curve") + " in ");
}

}  // namespace sketch_move_detail

// The schema lists the arguments of all three motions side by side, and the rules between them are
// enforced in move. Unlike the definitions of sketch.fillet and sketch.mirror, this one does not
// set derives_curves; the handler changes existing curves and adds none.
CommandDef sketch_move() {
  using namespace sketch_move_detail;
  const SketchMoveArguments& fields = argument_fields<SketchMoveArguments>();
  return {
      .name = "sketch.move",
      .summary =
          "Move sketch curves where they stand, under one transform \u2014 sliding them (type translate), turning them "
          "about a point (type rotate) or resizing them about a point (type scale). Unlike sketch.pattern nothing is "
          "copied or created: each named curve keeps its id, its construction and centerline flags and every "
          "constraint on it. Every kind of curve can be moved, because a rigid motion and a uniform scale each map a "
          "curve exactly onto a curve of the same kind. Nothing is re-solved, but a constraint the motion has "
          "re-spelled is carried so it stays true (rewrittenConstraintIds, same ids): a rotation by a quarter turn "
          "swaps horizontal and vertical, any other rotation rewrites either as the line's own angle at its new "
          "bearing and turns a one-line angle with it; lockX and lockY follow their point under every motion; a scale "
          "multiplies every distance, radius, diameter, minorRadius and offset that lies wholly on the moved curves by "
          "the factor; a constraint between a moved curve and one that stayed is left alone for the solver to "
          "reconcile on the next sketch.constrain. `preview` true shows the result without committing it.",
      .schema = object_schema({fields.sketch_id, fields.curves, fields.type, fields.delta, fields.center, fields.angle,
                               fields.factor, fields.preview, fields.tolerance, fields.group}),
      .handler = move,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
