/*
 * Reads the arguments of a move request into a MoveMotion, which holds either a finished
 * RigidMotion with the values it was built from, or a refusal. read_move_motion picks a reader by
 * the `type` field, and each reader checks in the same order: arguments that belong to another
 * type, then missing ones, then values that would change nothing or make no sense. Much of the
 * refusal wording comes in through MoveMotionWords, so the same checks serve callers with their
 * own vocabulary. A refused result is a fresh MoveMotion with `refusal` set, so callers must look
 * at `refusal` before using `motion`.
 */
#include "modelling/move_motion.hpp"

#include <cmath>
#include <string>

#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace move_motion_detail {

// Raised by the overload that takes `occurrences_given`, before the other arguments are looked at;
// the overload that takes MoveMotionWords makes no such check.
constexpr Refusal scale_of_placements{
    ErrorCode::invalid_argument, "feature_move.type_scale_given_occurrences",
    "type \"scale\" was given with `occurrences`, and a scale takes `bodies`.",
    "A placement moves as a unit -- sliding or turning it repositions the component -- but resizing one placement "
    "would make it a different size from its siblings. Name its bodies in `bodies` to resize them where they stand, "
    "if that divergence is what you want."};

// The wording used when the caller hands in none. Entries ending in `_hint` hold just the hint,
// and their main message is a template used with any wording, such as missing_delta or
// factor_of_one. The readers fill in `{stray}` and `{example}`, so another set of words has to
// keep to those placeholder names.
constexpr MoveMotionWords body_move_words{
    .stray_in_translate = {ErrorCode::invalid_argument, "feature_move.axis_angle_factor_center",
                           "`axis`, `angle`, `factor` or `center` was given with type \"translate\", which slides "
                           "rather than turns or resizes.",
                           "Drop them, or ask for type \"rotate\" or \"scale\". Two motions in one call is two calls "
                           "-- send them with the same `group` and they undo together."},
    .translate_incomplete_hint = {"sketch.move.translate_needs_delta.hint_feature_move",
                                  "Pass `delta` as how far to slide, in millimetres, e.g. '{x:10, y:0, z:0}'."},
    .delta_zero = {ErrorCode::invalid_argument, "feature_move.delta_zero_nothing_would",
                   "`delta` is zero, so nothing would move.",
                   "Give the millimetres to slide by. A displacement rather than a destination: {example} moves "
                   "everything 10 mm along +X wherever it started."},
    .delta_example = "{x:10, y:0, z:0}",
    .stray_in_rotate = {ErrorCode::invalid_argument, "feature_move.given_type_rotate_turns",
                        "`{stray}` was given with type \"rotate\", which turns rather than slides or resizes.",
                        "A rotate turns the bodies about `axis` by `angle` degrees. `delta` belongs to type translate, "
                        "`factor` and `center` to type scale. Two motions in one call is two calls -- send them with "
                        "the same `group` and they undo together."},
    .rotate_incomplete = {ErrorCode::invalid_argument, "feature_move.rotate_needs_axis_angle",
                          "A rotate needs `axis` and `angle`, and one of them is missing.",
                          "Pass `axis` as the line to turn about -- a `direction`, and an `origin` if it does not pass "
                          "through the document origin -- and `angle` as the degrees to turn by."},
    .axis_without_length = {ErrorCode::invalid_argument, "feature_move.axis_direction_length_names",
                            "`axis.direction` has no length, so it names no axis.",
                            "Give a direction with at least one non-zero component, e.g. {example} for the Z axis. Its "
                            "length does not matter, only which way it points."},
    .whole_turns_hint = {"sketch.move.angle_whole_turns.hint_feature_move",
                         "An angle of zero -- or of 360 -- would leave every body exactly where it is. Give the degrees "
                         "to turn by; a negative angle turns the other way along the axis."},
    .stray_in_scale = {ErrorCode::invalid_argument, "feature_move.given_type_scale_resizes",
                       "`{stray}` was given with type \"scale\", which resizes rather than slides or turns.",
                       "A scale resizes the bodies about `center` by `factor`. `delta` belongs to type translate, "
                       "`axis` and `angle` to type rotate. Two motions in one call is two calls -- send them with the "
                       "same `group` and they undo together."},
    .scale_incomplete_hint = {"sketch.move.scale_needs_center_and_factor.hint_feature_move",
                              "Pass `center` as the point to resize about -- it is the one point that does not move -- "
                              "and `factor` as the ratio, so 2 doubles everything and 0.5 halves it."},
    .factor_not_positive_hint = {"sketch.move.factor_not_positive.hint_feature_move",
                                 "A scale factor is a ratio, so it has to be positive: 2 doubles everything and 0.5 "
                                 "halves it. To turn the bodies through half a turn as well, send a second call with "
                                 "type rotate and angle 180."},
    .factor_one_hint = {"sketch.move.factor_one.hint_feature_move",
                        "A ratio of one would leave every body exactly as it is. Give the ratio to resize by -- "
                        "greater than one grows, between zero and one shrinks."},
};

constexpr double kPi = 3.141592653589793;
constexpr double kFullTurn = 6.283185307179586;
// In radians, since it is compared with the converted angle and not with the degrees that were
// sent.
constexpr double kWholeTurnTolerance = 1e-12;

bool member_given(const json& args, const ArgumentField& field) { return field.present(args); }

// `args` null: the message arguments are written as none at all rather than as an empty object.
MoveMotion refused_motion(const Refusal& refusal, json args) {
  MoveMotion refused;
  refused.refusal = Outcome::failure(refusal, std::move(args));
  return refused;
}

MoveMotion refused_motion(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  MoveMotion refused;
  refused.refusal = Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, std::move(args)));
  return refused;
}

// The name of the first of `fields` that the request gives, or nothing.
const char* first_given(const json& args, std::initializer_list<const ArgumentField*> fields) {
  // List order decides which field is named: a rotate sent with both `factor` and `delta` is told
  // about `delta`, which read_rotation lists first. The pointer goes into the string behind
  // `name()`, so it is good only while that string lives.
  for (const ArgumentField* field : fields) {
    if (field->present(args)) return field->name().c_str();
  }
  return nullptr;
}

MoveMotion read_rotation(const json& args, const MotionFields& f, const MoveMotionWords& words) {
  if (const char* stray = first_given(args, {&f.delta, &f.factor, &f.center})) {
    return refused_motion(words.stray_in_rotate, {{"stray", stray}});
  }
  if (!member_given(args, f.axis) || !member_given(args, f.angle)) {
    return refused_motion(words.rotate_incomplete, json::object());
  }
  // The dereference relies on the presence check just above, so that check has to stay ahead of
  // it.
  const AxisSent axis = *f.axis.read(args);
  MoveMotion motion;
  motion.kind = MoveKind::rotate;
  motion.axis_direction = axis.direction;
  // Without an `origin` the axis keeps the point a new MoveMotion starts with; the refusal text
  // describes that case as a line through the document origin.
  if (axis.origin) motion.axis_origin = *axis.origin;
  const Vec3& d = motion.axis_direction;
  // hypot avoids plain squaring, so a very short direction such as 1e-200 still has a length where
  // a sum of squares would underflow to zero. Writing the test as a negated `>` also refuses a
  // length that is NaN.
  if (!(std::hypot(std::hypot(d.x, d.y), d.z) > 0.0)) {
    return refused_motion(words.axis_without_length, {{"example", "{x:0, y:0, z:1}"}});
  }
  motion.angle = f.angle.read(args) * kPi / 180.0;
  // Rounding can leave a whole turn slightly above or slightly below a multiple of kFullTurn, so
  // the remainder is tested against both ends. 720 degrees leaves about 0 and is refused, and fabs
  // lets -360 be caught the same way. 370 degrees leaves about 0.1745 and passes, and motion.angle
  // keeps the full 370 degrees, not the remainder.
  const double past_whole_turns = std::fabs(std::fmod(motion.angle, kFullTurn));
  if (past_whole_turns < kWholeTurnTolerance || kFullTurn - past_whole_turns < kWholeTurnTolerance) {
    return refused_motion(angle_whole_turns, words.whole_turns_hint, nullptr);
  }
  motion.motion = RigidMotion::rotation(motion.axis_origin, motion.axis_direction, motion.angle);
  return motion;
}

MoveMotion read_scaling(const json& args, const MotionFields& f, const MoveMotionWords& words) {
  if (const char* stray = first_given(args, {&f.delta, &f.axis, &f.angle})) {
    return refused_motion(words.stray_in_scale, {{"stray", stray}});
  }
  if (!member_given(args, f.center) || !member_given(args, f.factor)) {
    return refused_motion(missing_centre_or_factor, words.scale_incomplete_hint, nullptr);
  }
  MoveMotion motion;
  motion.kind = MoveKind::scale;
  // `center` is known to be present here, which is what makes this dereference valid.
  motion.centre = point3_from_json(*f.center.find(args));
  motion.factor = f.factor.read(args);
  // Zero would collapse everything onto the centre, and a negative ratio would mirror it through
  // that point. The test for one that follows is exact, so 1.0000001 is accepted as a resize.
  if (motion.factor <= 0.0) return refused_motion(non_positive_factor, words.factor_not_positive_hint, nullptr);
  if (motion.factor == 1.0) return refused_motion(factor_of_one, words.factor_one_hint, nullptr);
  motion.motion = RigidMotion::scaling(motion.centre, motion.factor);
  return motion;
}

MoveMotion read_translation(const json& args, const MotionFields& f, const MoveMotionWords& words) {
  // The name of the stray field is dropped and no message arguments are sent, so the
  // `stray_in_translate` text has to cover all four fields by itself.
  if (first_given(args, {&f.axis, &f.angle, &f.factor, &f.center})) {
    return refused_motion(words.stray_in_translate, json::object());
  }
  if (!member_given(args, f.delta)) return refused_motion(missing_delta, words.translate_incomplete_hint, nullptr);
  // `kind` is not assigned on this path, unlike in the other two readers, so a translation carries
  // the kind a new MoveMotion starts with.
  MoveMotion motion;
  motion.displacement = point3_from_json(*f.delta.find(args));
  const Vec3& d = motion.displacement;
  // An exact comparison: -0.0 counts as zero, while a slide of 1e-9 mm goes through.
  if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0) {
    return refused_motion(words.delta_zero, {{"example", words.delta_example}});
  }
  motion.motion = RigidMotion::translation(motion.displacement);
  return motion;
}

}  // namespace move_motion_detail

MoveMotion read_move_motion(const json& args, const MotionFields& fields, bool occurrences_given) {
  using namespace move_motion_detail;
  // A missing `type` does not compare equal to "scale", so a request with occurrences and no type
  // carries on and is read as a translation.
  if (fields.type.find(args) == "scale" && occurrences_given) {
    return refused_motion(scale_of_placements, json::object());
  }
  return read_move_motion(args, fields, body_move_words);
}

MoveMotion read_move_motion(const json& args, const MotionFields& fields, const MoveMotionWords& words) {
  using namespace move_motion_detail;
  // Anything other than "rotate" or "scale", a missing type included, falls through to the
  // translation reader. A further motion type therefore needs its own branch ahead of the last
  // return.
  const std::string kind = fields.type.find(args).value_or(std::string());
  if (kind == "rotate") return read_rotation(args, fields, words);
  if (kind == "scale") return read_scaling(args, fields, words);
  return read_translation(args, fields, words);
}

}  // namespace kelvo::bus
