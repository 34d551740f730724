/*
 * Reads the values a joint is asked to take and works out how the bodies it carries move as a
 * result. read_drive_values turns a request into one finite number per freedom inside the joint's
 * limits, or into a refusal. drive_joint_bodies then compares the joint's frame at its stored
 * values with its frame at the new ones and carries the bodies from one to the other. The second
 * step tests no limits itself, so its values should come from the first. Neither step writes to
 * the document or the joint.
 */
#include "assembly/joint_drive.hpp"

#include <cmath>
#include <span>

#include "assembly/assembly_graph.hpp"
#include "assembly/joint_freedoms.hpp"
#include "document/document.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::assembly {
namespace joint_drive_detail {

using Template = MessageTemplate;

constexpr Template rigid{"assembly_edit.rigid_joint_value_set", "{name} is a rigid joint, so it has no value to set."};
constexpr Template rigid_hint{
    "assembly_edit.rigid_joint_value_set.hint",
    "A rigid joint welds the two placements together and nothing about it moves afterwards. Undo it and make it "
    "revolute if this one should turn, or move the placement with feature.move."};
constexpr Template not_array{"joint_drive.values_not_array", "`values` must be an array of numbers."};
constexpr Template not_array_hint{"joint_drive.values_not_array.hint",
                                  "One per degree of freedom, in order - {freedoms}."};
constexpr Template wrong_count{
    "joint_drive.values_count",
    "{name} has {count, plural, one {# degree} other {# degrees}} of freedom, so `values` needs {count, plural, one {# "
    "number} other {# numbers}} and {arrived} arrived."};
constexpr Template wrong_count_hint{
    "joint_drive.values_count.hint",
    "They are, in order: {freedoms}. query.joints reports the values it is at now in the same order."};
constexpr Template entry_not_number{"joint_drive.values_entry_not_number", "Every entry in `values` must be a number."};
constexpr Template entry_not_number_hint{"joint_drive.values_entry_not_number.hint", "Send {freedoms}."};
constexpr Template both_sent{"assembly_edit.send_value_values_both", "Send `value` or `values`, not both."};
constexpr Template both_sent_hint{
    "assembly_edit.send_value_values_both.hint",
    "They say the same thing - `value` is the shorthand a joint with one degree of freedom may use."};
constexpr Template takes_values{
    "joint_drive.takes_values",
    "{name} has {count, plural, one {# degree} other {# degrees}} of freedom, so it takes `values` rather than "
    "`value`."};
constexpr Template takes_values_hint{
    "joint_drive.takes_values.hint",
    "Send `values` - a list, one number per freedom, in order: {freedoms}. A bare `value` would have to guess which "
    "of them you meant."};
constexpr Template value_not_number{"joint_drive.value_not_number", "`value` must be a number."};
constexpr Template value_not_number_hint{
    "joint_drive.value_not_number.hint",
    "Send how far to drive this joint, in {units, select, degrees {degrees} other {millimetres}}."};
constexpr Template not_finite{"joint_drive.value_not_finite", "Every drive value must be a finite number."};
constexpr Template not_finite_hint{"joint_drive.value_not_finite.hint", "Send {freedoms}."};
// `range` selects which bounds the hint prints, so a bound the joint does not have is never
// mentioned.
constexpr Template outside{"joint.drive_value_outside_limits",
                           "{value} is outside {joint}'s limits{one, select, yes {} other { for {motion}}}."};
constexpr Template outside_hint{
    "joint.drive_value_outside_limits.hint",
    "This joint is limited to {range, select, both {{minimum} to {maximum}} minimum {no less than {minimum}} other {no "
    "more than {maximum}}} there. Send a value inside that, or edit the joint's limits with feature.edit - the value "
    "is refused rather than clamped so that what you asked for and what happened cannot differ silently."};

// Every refusal built here names the joint as its only entity, which is why the joint's text is a
// required parameter and not part of the arguments.
AssemblyRefusal refusal(const Template& message, const Template& hint, MessageArguments args, const std::string& joint_text,
                        std::vector<PhraseArgument> phrases = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {joint_text}, std::move(phrases)};
}

// Freedoms, limits and values share one index, so slot i must mean the same motion in all three.
// Only the first freedom outside its limits is reported, and slots beyond the joint's freedoms are
// not looked at.
std::optional<AssemblyRefusal> outside_limits(const doc::Joint& joint, const std::string& joint_text,
                                              const std::array<double, 3>& values) {
  const std::span<const JointFreedom> freedoms = joint_freedoms(joint.type);
  for (std::size_t i = 0; i < freedoms.size(); ++i) {
    const doc::JointLimit& limit = joint.limits[i];
    const double value = values[i];
    // Both bounds are inclusive, and a missing bound cannot refuse anything. With limits 0 to 40,
    // a value of 40 passes and 40.5 is refused; with only the minimum 0, 40.5 passes as well.
    if (!(limit.has_minimum && value < limit.minimum) && !(limit.has_maximum && value > limit.maximum)) continue;
    const char* range = limit.has_minimum && limit.has_maximum ? "both" : limit.has_minimum ? "minimum" : "maximum";
    return refusal(outside, outside_hint,
                   {{"value", joint_value_text(value, freedoms[i])},
                    {"joint", joint.name},
                    {"one", freedoms.size() == 1 ? "yes" : "no"},
                    {"range", range},
                    {"minimum", limit.has_minimum ? joint_value_text(limit.minimum, freedoms[i]) : std::string()},
                    {"maximum", limit.has_maximum ? joint_value_text(limit.maximum, freedoms[i]) : std::string()}},
                   joint_text, {{"motion", joint_motion_message(freedoms[i])}});
  }
  return std::nullopt;
}

}  // namespace joint_drive_detail

using namespace joint_drive_detail;

// Accepts either the list `values` or the shorthand `value` and fills `values` in the order of the
// joint's freedoms. The output is written while the request is being read, so after a refusal it
// may hold a partly updated mix and should not be used.
std::optional<AssemblyRefusal> read_drive_values(const DriveRequest& request, const doc::Joint& joint,
                                                 const std::string& joint_text, std::array<double, 3>& values) {
  const std::span<const JointFreedom> freedoms = joint_freedoms(joint.type);
  if (freedoms.empty()) return refusal(rigid, rigid_hint, {{"name", joint.name}}, joint_text);
  const std::vector<PhraseArgument> described = {{"freedoms", joint_freedoms_message(joint.type)}};
  const std::size_t count = freedoms.size();
  // Starts from the stored values so that slots beyond this joint's freedoms keep what they had. A
  // joint with two freedoms gets slots 0 and 1 overwritten below, while slot 2 stays unchanged.
  values = joint.values;
  if (request.values_sent) {
    // `values_sent` tells that the key was present and `request.values` that it held a list, so a
    // wrongly typed `values` is reported as such instead of being treated as absent.
    if (!request.values) return refusal(not_array, not_array_hint, {}, joint_text, described);
    const std::vector<std::optional<double>>& list = *request.values;
    if (list.size() != count) {
      return refusal(wrong_count, wrong_count_hint, {{"name", joint.name}, {"count", count}, {"arrived", list.size()}},
                     joint_text, described);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!list[i]) return refusal(entry_not_number, entry_not_number_hint, {}, joint_text, described);
      values[i] = *list[i];
    }
    // Tested only after the list has been read, so a malformed list is reported ahead of the
    // conflict between the two forms.
    if (request.value_sent) return refusal(both_sent, both_sent_hint, {}, joint_text);
  } else {
    // The shorthand does not say which freedom it means, so a joint with several is refused
    // whatever `value` holds.
    if (count > 1) {
      return refusal(takes_values, takes_values_hint, {{"name", joint.name}, {"count", count}}, joint_text, described);
    }
    // Also the answer when neither form was sent. Exactly one freedom is left at this point, since
    // none and several have been refused above, so index 0 exists and supplies the unit to name.
    if (!request.value) {
      return refusal(value_not_number, value_not_number_hint, {{"units", std::string(joint_motion_unit(freedoms[0]))}},
                     joint_text);
    }
    values[0] = *request.value;
  }
  // Must run before the limits: every comparison with NaN is false, so NaN would pass both bounds
  // in outside_limits. An infinity would pass as well on a side without a bound.
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return refusal(not_finite, not_finite_hint, {}, joint_text, described);
  }
  return outside_limits(joint, joint_text, values);
}

// `joint` must still hold its old values when this is called, because they define where the motion
// starts. If the new values were stored first, both frames would be the same and the bodies would
// stay where they are.
JointDrive drive_joint_bodies(const doc::Document& document, const doc::Joint& joint, const JointFrame& parent,
                              const std::array<double, 3>& values) {
  JointDrive drive;
  drive.bodies = bodies_moved_with(document, joint.child.value);
  // With no bodies to move, the frames are not computed and the result goes back with nothing
  // carried.
  if (drive.bodies.empty()) return drive;
  // Parent frame, offset, angle and type are the same in both calls, so the frames differ only
  // through the values. Driving from 30 to 45 therefore carries the bodies by the difference of
  // 15, not by 45 again.
  const JointFrame from = joint_frame_at(parent, joint.offset, joint.angle, joint.type, joint.values);
  const JointFrame to = joint_frame_at(parent, joint.offset, joint.angle, joint.type, values);
  drive.carried = carry_bodies(document, drive.bodies, from, to);
  return drive;
}

}  // namespace kelvo::assembly
