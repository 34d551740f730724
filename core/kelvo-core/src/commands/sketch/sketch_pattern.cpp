// sketch.pattern: sketch curves repeated inside their own sketch under one rigid motion per
// instance: stepped along a bearing, turned about a point, or carried along a run of curves. Every
// copy is a new, free curve; the curves patterned are only read.
#include <cmath>

#include "bus/command/command_def.hpp"
#include "curve_cut_edit.hpp"
#include "curve_list_edit.hpp"
#include "derived_curve_edit.hpp"
#include "pattern_path.hpp"
#include "sketch_description.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/pattern_rules.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/pattern.hpp"
#include "sketch/placement.hpp"

namespace kelvo::bus {
namespace sketch_pattern_detail {

// Repeats the named curves by working out one rigid motion per instance and adding a moved copy
// for each. The handler first settles which of the three pattern types is meant, then refuses
// arguments of another type, missing ones and oversized requests before it looks up a single
// curve. The lambda placement_of is where the types differ; the copy loop around it is the same
// for all of them. A path pattern also needs its frames laid out beforehand, one per instance,
// because each motion is measured from the first frame.
constexpr MessageTemplate stray_key{"sketch.pattern.stray_key", "`{key}` does not belong to a {kind} pattern."};
constexpr MessageTemplate stray_key_path{
    "sketch.pattern.stray_key.hint_path",
    "A path pattern marches its copies `spacing` millimetres of arc length along `path`, and the direction is derived "
    "\u2014 the copies march from the end of the path nearer the curves being copied. `direction` and `spacing`'s "
    "sign belong to type rectangular; `center` and `angle` to type circular."};
constexpr MessageTemplate stray_key_circular{
    "sketch.pattern.stray_key.hint_circular",
    "A circular pattern turns its copies about `center` by `angle` degrees. `spacing` and `direction` belong to type "
    "rectangular; `path` and `orientation` to type path."};
constexpr MessageTemplate stray_key_rectangular{
    "sketch.pattern.stray_key.hint_rectangular",
    "A rectangular pattern steps its copies `spacing` millimetres along `direction`. `center` and `angle` belong to "
    "type circular; `path` and `orientation` to type path."};
// The figure 1000 stands in this text and in kMostCopies, and the two have to change together.
constexpr Refusal too_many_curves{
    ErrorCode::invalid_argument, "sketch.pattern.too_many_curves", "That pattern would add more than 1000 curves.",
    "`count` minus one, less whatever `skipInstances` leaves out, times the number of curves, is how many copies this "
    "makes, and one call adds at most 1000. Pattern fewer curves at a time, or use a smaller count and pattern the "
    "result again."};
constexpr Refusal path_needs{
    ErrorCode::invalid_argument, "sketch.pattern.path_needs_path_and_spacing",
    "A path pattern needs `path` and `spacing`, and one of them is missing.",
    "Pass `path` as the curves of one unbranched run in this sketch and `spacing` as the arc length in millimetres "
    "between adjacent instances \u2014 the path's length divided by count minus 1 for equal spacing over all of it."};
constexpr MessageTemplate path_spacing_negative_hint{
    "sketch.pattern.path_spacing_negative.hint",
    "The copies march from the end of the path nearer the curves being copied \u2014 move them nearer the end you "
    "mean, and send `spacing` as a positive arc length."};
constexpr Refusal path_spacing_negative =
    Refusal::of(ErrorCode::invalid_argument, path_spacing_negative_message, path_spacing_negative_hint);
constexpr Refusal circular_needs{
    ErrorCode::invalid_argument, "sketch.pattern.circular_needs_center_and_angle",
    "A circular pattern needs `center` and `angle`, and one of them is missing.",
    "Pass `center` as the point to turn about and `angle` as the degrees between adjacent instances \u2014 360 "
    "divided by `count` for a full circle."};
constexpr Refusal whole_turns{
    ErrorCode::invalid_argument, "sketch.pattern.angle_whole_turns", "`angle` is a whole number of turns.",
    "An angle of zero \u2014 or of 360 \u2014 would put every copy exactly on top of the curve it came from. Give the "
    "degrees between adjacent instances: 360 divided by `count` fills a circle, and a negative angle turns "
    "clockwise."};
constexpr Refusal rectangular_needs{
    ErrorCode::invalid_argument, "sketch.pattern.rectangular_needs_spacing_and_direction",
    "A rectangular pattern needs `spacing` and `direction`, and one of them is missing.",
    "Pass `spacing` as the millimetres between adjacent instances and `direction` as the bearing in degrees "
    "counter-clockwise from the sketch's +X axis \u2014 0 is along +X."};
// Only a rectangular pattern gives this refusal, and there a negative spacing is a valid answer; a
// path pattern refuses both zero and negative spacing, each with its own message.
constexpr Refusal spacing_zero{
    ErrorCode::invalid_argument, "sketch.pattern.spacing_zero", "`spacing` is zero.",
    "A spacing of zero would put every copy exactly on top of the curve it came from. Give at least {minimum} mm "
    "between adjacent instances; a negative spacing steps the other way along `direction`."};
constexpr MessageTemplate repeat_hint{
    "sketch.curves_names_twice.hint_sketch_5",
    "Name each curve at most once. Patterning one curve twice in one call would make two copies at every instance."};

// Angles arrive in degrees and the sketch functions are given radians, so the handler divides by
// this: 90 / 57.2958 is about 1.5708, a quarter turn.
constexpr double kDegreesPerRadian = 57.29577951308232;
// The smallest step between instances, in millimetres. The refusal for a rectangular pattern
// prints it as the literal "0.000001", which has to be kept equal to it.
constexpr double kSmallestFeature = 1e-6;
// The limit on new curves in one call, with the originals not counted.
constexpr std::uint64_t kMostCopies = 1000;

enum class PatternKind { rectangular, circular, path };

// Holds the fields of all three types side by side, so the schema alone cannot tell which belong
// together. Only the arguments every type needs are marked required; the handler checks the rest
// once it knows the type.
struct SketchPatternArguments {
  TextField sketch_id = sketch_id_field();
  IdListField curves{"curves",
                     "The curves to repeat, e.g. [\"cu:1.0\"]. Any kind. Either every one is copied or none is. Name "
                     "each curve at most once.",
                     "Sketch curve entity ID, e.g. \"cu:1.0\".",
                     {.required = true}};
  TextField type{"type",
                 "Which pattern to make. rectangular: instances stepped `spacing` millimetres apart along the bearing "
                 "`direction`. circular: instances turned `angle` degrees apart about `center`. path: instances "
                 "marched `spacing` millimetres of arc length apart along `path`, each carried on the path's own "
                 "frame.",
                 {.choices = {"rectangular", "circular", "path"}, .required = true}};
  // The count includes the original as instance 0, hence the minimum of 2: a count of 4 makes
  // copies 1, 2 and 3.
  IntegerField count{"count",
                     "How many instances in total, counting the curve being copied: this many minus one copies are "
                     "made of each curve, and one call adds at most 1000 curves all told.",
                     {.minimum = 2, .maximum = 1000, .required = true}};
  // At the highest count of 1000 the copies are numbered 1 to 999, which is the figure passed
  // here.
  SchemaField skip_instances{"skipInstances", skip_instances_schema(999, "")};
  NumberField spacing{"spacing",
                      "rectangular: millimetres between adjacent instances, signed (negative steps the other way "
                      "along `direction`, so direction 0 with spacing -10 is the pattern of direction 180 with spacing "
                      "10), never zero. path: the arc length between adjacent instances, positive."};
  NumberField direction{"direction",
                        "rectangular: the bearing of the steps in degrees counter-clockwise from the sketch's own +X "
                        "axis (0 along +X, 90 along +Y)."};
  SchemaField center{"center", centre_point_schema("circular: the point the instances turn about, in sketch "
                                                   "coordinates.")};
  // The range lets 0, 360 and -360 through; they are refused later, as whole turns.
  NumberField angle{"angle",
                    "circular: degrees between adjacent instances, signed, positive counter-clockwise; never zero nor "
                    "a whole number of turns. Instances that coincide because the angle divides into 360 are made as "
                    "asked.",
                    {.minimum = -360, .maximum = 360}};
  PatternPathField path{
      "path",
      "path: the curves of this sketch the instances march along, in any order. They must join end to "
      "end into one open run whose joints turn smoothly (a shared tangent at every joint); the copies "
      "march from the free end nearer the curves being copied, and the run must be long enough for the "
      "last instance.",
      "Sketch curve entity ID, e.g. \"cu:1.0\"."};
  // The handler tests only for "fixed", so an absent value turns the copies with the path.
  TextField orientation{"orientation",
                        "path: \"perpendicular\" (what an absent value means) turns each copy as the path turns, "
                        "keeping its relation to the path's moving frame, the way a swept section follows its spine; "
                        "\"fixed\" keeps every copy parallel to its source curve and only its position travels.",
                        {.choices = {"perpendicular", "fixed"}}};
  FlagField preview = cut_preview_field(
      "Tell me, do not do it. Every argument is checked and every copy computed exactly as a real call does, then "
      "nothing is created: the reply carries the copies already flattened in curves, and curveIds is null. Nothing "
      "is added, no ID is used up, no event is sent and there is no undo step.");
  NumberField tolerance = copies_tolerance_field();
  SchemaField group{"group", group_schema()};
};

// One infinite or NaN member is enough to fail. The copy loop uses this to tell a motion that
// overflowed from a copy that failed for another reason.
bool finite_placement(const sketch::Placement2d& placement) {
  return std::isfinite(placement.x) && std::isfinite(placement.y) && std::isfinite(placement.angle) &&
         std::isfinite(placement.factor);
}

// All the argument checks come before the curves are resolved, and the path frames before the
// first copy, so the path is read from a sketch that does not yet hold copies. Nothing here writes
// to the source curves; new ones are added beside them.
Outcome pattern(Context& context) {
  const SketchPatternArguments& fields = argument_fields<SketchPatternArguments>();
  CutEdit cut;
  if (std::optional<Outcome> refused =
          begin_previewed_edit(context, fields.preview, fields.tolerance, copies_tolerance_hint, cut)) {
    return std::move(*refused);
  }
  sketch::Sketch& sketch = *cut.edit.copy;
  const json& args = context.args;
  // Rectangular is what remains when the text is neither "circular" nor "path"; the field itself
  // is required and limited to the three choices.
  const std::string type = fields.type.find(args).value_or("");
  const PatternKind kind = type == "circular" ? PatternKind::circular
                           : type == "path"   ? PatternKind::path
                                              : PatternKind::rectangular;
  const bool path_kind = kind == PatternKind::path, circular = kind == PatternKind::circular;
  // Each list names the fields the chosen type does not use. `spacing` is missing from the path
  // list because a path pattern shares it with a rectangular one. This runs before the checks for
  // missing arguments, so a circular pattern sent with `spacing` but no `center` is told about the
  // stray key first.
  if (std::optional<Outcome> refused = refuse_stray_key(
          args,
          path_kind ? std::vector<const ArgumentField*>{&fields.direction, &fields.center, &fields.angle}
          : circular
              ? std::vector<const ArgumentField*>{&fields.spacing, &fields.direction, &fields.path, &fields.orientation}
              : std::vector<const ArgumentField*>{&fields.center, &fields.angle, &fields.path, &fields.orientation},
          stray_key,
          path_kind  ? stray_key_path
          : circular ? stray_key_circular
                     : stray_key_rectangular,
          type)) {
    return std::move(*refused);
  }

  const std::int64_t sent_count = fields.count.read(args);
  // Zero and negative counts become 0 before the cast, since -1 cast straight to an unsigned
  // 64-bit number would turn into an enormous count. The reply still gives the number as it was
  // sent.
  const std::uint64_t count = sent_count > 0 ? static_cast<std::uint64_t>(sent_count) : 0;
  SkipInstances skip;
  if (std::optional<Outcome> refused = check_skip_instances(args, count, skip)) return std::move(*refused);
  // Tested on the raw list, before any curve is looked up. With 100 curves, a count of 12 and one
  // instance skipped, 100 times 10 is exactly 1000 and passes; with nothing skipped it would be
  // 1100 and is refused.
  if (static_cast<std::uint64_t>(fields.curves.list(args).size()) * skip.copies_left > kMostCopies) {
    return Outcome::failure(too_many_curves);
  }

  // Kept as optionals and pointers so that a value not sent differs from a zero: `direction` 0 is
  // a good bearing, along +X, while a missing one is refused.
  const std::optional<double> spacing = fields.spacing.find(args);
  const std::optional<double> direction = fields.direction.find(args);
  const std::optional<double> angle = fields.angle.find(args);
  const json* center = fields.center.find(args);
  const json* path = fields.path.present(args) ? &fields.path.list(args) : nullptr;
  // Past this switch, every argument the chosen type needs is known to be there, and placement_of
  // dereferences them on the strength of that. A new type needs its own check here.
  switch (kind) {
    case PatternKind::path:
      if (!path || !spacing) return Outcome::failure(path_needs);
      // The sign is tested first so that -5 gets the message about direction of travel; what is
      // left for the next line is zero or a step too small to use.
      if (*spacing < 0.0) return Outcome::failure(path_spacing_negative);
      if (*spacing < kSmallestFeature) return Outcome::failure(path_spacing_zero);
      break;
    case PatternKind::circular:
      if (!center || !angle) return Outcome::failure(circular_needs);
      if (whole_turns_of(*angle)) return Outcome::failure(whole_turns);
      break;
    case PatternKind::rectangular:
      if (!spacing || !direction) return Outcome::failure(rectangular_needs);
      // The size is what matters, not the sign: direction 0 with spacing -10 steps the same way as
      // direction 180 with spacing 10.
      if (std::fabs(*spacing) < kSmallestFeature) return Outcome::failure(spacing_zero, {{"minimum", "0.000001"}});
      break;
  }

  std::vector<NamedCurve> sources;
  // The empty check lets curves of every kind through, since a rigid motion changes no curve's
  // kind.
  if (std::optional<Outcome> refused = resolve_named_curves(sketch, fields.curves.list(args), repeat_hint, {}, sources)) {
    return std::move(*refused);
  }
  const bool fixed = fields.orientation.find(args) == "fixed";
  // Left empty except for a path pattern. placement_of then reads the first frame as the start and
  // frames[j] for instance j, so the list has to reach count - 1, with skipped instances keeping
  // their places.
  std::vector<PathFrame> frames;
  if (kind == PatternKind::path) {
    std::vector<std::uint64_t> numbers;
    // The path needs the source curves as well, because the copies march from whichever free end
    // lies nearer to them.
    for (const NamedCurve& source : sources) numbers.push_back(source.number);
    if (std::optional<Outcome> refused =
            pattern_path_frames(sketch, fields.path, *path, numbers, count, *spacing, frames)) {
      return std::move(*refused);
    }
  }

  // Instance j's motion; for a path that turns its copies, the turn comes first and `then` after.
  const auto placement_of = [&](std::uint64_t j, std::optional<sketch::Placement2d>& then) {
    // The first two types return from inside the switch and leave `then` empty; the path type
    // breaks out to the code below it.
    switch (kind) {
      case PatternKind::rectangular:
        // Spacing 10 along direction 90 puts instance 3 at 30 mm along +Y: each step is measured
        // from the original, not from the copy before it.
        return sketch::pattern_translation(*spacing, *direction / kDegreesPerRadian, j);
      case PatternKind::circular:
        // An angle of 60 turns instance 2 by 120 degrees counter-clockwise about the centre.
        return sketch::pattern_rotation(point2_from_json(*center), *angle / kDegreesPerRadian, j);
      case PatternKind::path:
        break;
    }
    // The motion carries the path's starting frame to the frame at this instance, and is then
    // applied to the source curve, so a curve lying beside the path keeps its offset from it.
    const PathFrame& start = frames.front();
    const PathFrame& here = frames[j];
    return sketch::pattern_along_path(start.point, start.tangent, here.point, here.tangent, fixed, then);
  };

  std::vector<std::uint64_t> copies;
  json source_ids = json::array();
  json instances = json::array();
  for (const NamedCurve& source : sources) {
    // Instance 0 is the source curve itself, so copying starts at 1.
    for (std::uint64_t j = 1; j < count; ++j) {
      // A skipped instance leaves a gap and the later ones keep their numbers and places: a count
      // of 5 with 2 skipped makes copies 1, 3 and 4.
      if (skip.skipped[j]) continue;
      std::optional<sketch::Placement2d> then;
      const sketch::Placement2d placement = placement_of(j, then);
      const std::optional<std::uint64_t> copy = sketch::copy_curve_placed(sketch, source.number, placement);
      // The second motion is applied to the copy just made, and only when placement_of set one.
      if (!copy || (then && !sketch.move_curve(*copy, *then))) {
        // A placement multiplied out past what a double holds moves nothing.
        if (!finite_placement(placement) || (then && !finite_placement(*then))) return non_finite_refusal();
        return lookup_sketch(cut.edit.sketch_id);
      }
      // The three lists grow together, so the same index in each speaks of the same copy. Two
      // curves with a count of 3 give the instances 1, 2, 1, 2, grouped by source curve.
      copies.push_back(*copy);
      source_ids.push_back(source.text);
      instances.push_back(j);
    }
  }
  // A finite motion can still push a curve's coordinates past what a double holds, so the finished
  // curves are tested too, before either kind of answer is given.
  if (std::optional<Outcome> refused = refuse_non_finite_curves(sketch)) return std::move(*refused);

  // `count` is the number sent, original included, so it is not the number of copies; the lists
  // above hold one entry for each copy actually made.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"type", type},
                 {"count", sent_count},
                 {"featureId", nullptr},
                 {"sourceIds", std::move(source_ids)},
                 {"instances", std::move(instances)},
                 {"curveIds", nullptr},
                 {"curveCount", nullptr},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Both answers start from the same copies. No constraints are added in between, so the copies of
  // a real call are free to move.
  if (cut.preview) return preview_copies(cut, std::move(result), copies);
  return finish_copies(context, cut, std::move(result), copies, "Pattern", sources.size());
}

}  // namespace sketch_pattern_detail

// The schema names each field by hand, so a new argument has to be added here and, when it belongs
// to one type only, to the stray-key lists of the others.
CommandDef sketch_pattern() {
  using namespace sketch_pattern_detail;
  const SketchPatternArguments& fields = argument_fields<SketchPatternArguments>();
  return {
      .name = "sketch.pattern",
      .summary =
          "Repeat sketch curves under one rigid motion \u2014 in a line (type rectangular), about a point (type "
          "circular), or along a run of curves (type path, spaced by arc length, each copy carried on the path's own "
          "frame or kept parallel with orientation fixed). `count` includes the original, so `count` 4 makes three "
          "copies of each curve. `spacing` and `angle` are the step between ADJACENT instances: for equal spacing over "
          "a total, divide the total by `count` minus 1; for a full circle, divide 360 by `count`. A grid is two "
          "calls: pattern along one direction, then select the originals and the copies together and pattern that "
          "along the other. Every kind of curve can be patterned. The copies keep the construction and centerline "
          "flags of the curves they came from and carry no constraints. `skipInstances` leaves individual copies out "
          "without moving the ones that stay. `preview` true tells what the copies would be without making them.",
      .schema = object_schema({fields.sketch_id, fields.curves, fields.type, fields.count, fields.skip_instances,
                               fields.spacing, fields.direction, fields.center, fields.angle, fields.path,
                               fields.orientation, fields.preview, fields.tolerance, fields.group}),
      .handler = pattern,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .derives_curves = true,
  };
}

}  // namespace kelvo::bus
