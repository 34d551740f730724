/*
 * Supports checking a joint's motion for collisions: it validates the sent end of a sweep, sorts
 * out which bodies can be tested, and tests one pair at one pose. read_sweep_end gives one number
 * per freedom, while collect_moving_bodies and keep_exact_bodies keep "brep" bodies and record the
 * ids of the others as skipped. check_pose_pair hands the geometry to the interference report's
 * check_body_pair, so a study and a plain report judge a pair alike, and adds the step and joint
 * value to a failure. The document is only read; results go into lists and structs the caller
 * owns.
 */
#include "assembly/interference_checks.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/assembly_graph.hpp"
#include "assembly/interference_report.hpp"
#include "assembly/joint_freedoms.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/combine.hpp"
#include "kernel/distance.hpp"
#include "kernel/mass_properties.hpp"

namespace kelvo::assembly {
namespace interference_checks_detail {

// With {count} 2 and three numbers sent, this reads "has 2 degrees of freedom, so ... needs 2
// numbers and 3 arrived".
constexpr MessageTemplate end_count{
    "motion_study.end_count",
    "{name} has {count, plural, one {# degree} other {# degrees}} of freedom, so `{key}` needs {count, plural, one {# "
    "number} other {# numbers}} and {arrived} arrived."};
constexpr MessageTemplate end_count_hint{
    "motion_study.end_count.hint",
    "They are, in order: {freedoms}. query.joints reports the values the joint is at now in the same order."};
constexpr MessageTemplate end_entry_not_number{"motion_study.end_entry_not_number",
                                               "Every entry in `{key}` must be a number."};
constexpr MessageTemplate end_entry_not_number_hint{"motion_study.end_entry_not_number.hint", "Send {freedoms}."};
constexpr MessageTemplate end_takes_array{
    "motion_study.end_takes_array",
    "{name} has {count, plural, one {# degree} other {# degrees}} of freedom, so `{key}` takes an array rather than a "
    "bare number."};
constexpr MessageTemplate end_takes_array_hint{
    "motion_study.end_takes_array.hint",
    "Send one number per freedom, in order: {freedoms}. A bare number would have to guess which of them you meant."};
constexpr MessageTemplate end_not_number{
    "motion_study.end_not_number",
    "`{key}` must be a number, or an array of numbers on a joint with more than one degree of freedom."};
constexpr MessageTemplate end_not_number_hint{"motion_study.end_not_number.hint",
                                              "{name} takes {freedoms}, in the joint's own units."};
constexpr MessageTemplate end_not_finite{"motion_study.end_not_finite", "Every number in `{key}` must be finite."};
constexpr MessageTemplate end_not_finite_hint{"motion_study.end_not_finite.hint", "Send {freedoms}."};
// The interference report has constants of the same names but other ids and text; these also carry
// {index} and {value}, so the reader learns where in the sweep the kernel gave up.
constexpr MessageTemplate overlap_unknown{
    "motion_study.overlap_unknown",
    "At step {index} ({value}) the geometry kernel could not work out whether {left} and {right} overlap: {reason}."};
constexpr MessageTemplate overlap_unknown_hint{
    "motion_study.overlap_unknown.hint",
    "Check those two bodies are sound - query.measure reports each one's volume - or tell this document to ignore the "
    "pair with assembly.set_interference_ignored so the rest of the study can still be answered."};
constexpr MessageTemplate overlap_unmeasured{
    "motion_study.overlap_unmeasured",
    "At step {index} ({value}) {left} and {right} overlap, but the geometry kernel could not measure by how much: "
    "{reason}."};
constexpr MessageTemplate overlap_unmeasured_hint{
    "motion_study.overlap_unmeasured.hint",
    "Tell this document to ignore the pair with assembly.set_interference_ignored so the rest of the study can still "
    "be answered."};
constexpr MessageTemplate gap_unknown{
    "motion_study.gap_unknown",
    "At step {index} ({value}) the geometry kernel could not work out how far apart {left} and {right} are: {reason}."};
// Leaving out `touching` helps because the pair test measures a distance only when contact was
// asked about.
constexpr MessageTemplate gap_unknown_hint{
    "motion_study.gap_unknown.hint",
    "Check those two bodies are sound - query.measure reports each one's volume - or ask again without `touching`, "
    "which needs no distance measurement at all."};

// The limit is inclusive: a gap of 5e-7 counts as contact and one of 2e-6 does not. The
// interference report holds its own constant of the same value; changing just one makes the two
// disagree on contact.
constexpr double kTouchingGap = 1e-6;

// Every refusal of a sweep's end names the joint's freedoms.
AssemblyRefusal sweep_refusal(const doc::Joint& joint, const MessageTemplate& message, const MessageTemplate& hint,
                              MessageArguments args) {
  // Callers pass the other placeholders only. {freedoms} is filled here from the joint's type,
  // because each hint used with this function contains it.
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {doc::id_text(joint)},
          {{"freedoms", joint_freedoms_message(joint.type)}}};
}

}  // namespace interference_checks_detail

using namespace interference_checks_detail;

// A list is looked at before a bare number. Entries are stored as they are read, so `values` means
// something only when nothing is refused, and slots beyond the joint's freedoms keep what they
// held. For a joint with two freedoms, {10, 20} sets the first two slots and leaves the third
// alone.
std::optional<AssemblyRefusal> read_sweep_end(const SentSweepEnd& end, std::string_view key, const doc::Joint& joint,
                                              std::array<double, 3>& values) {
  // This count bounds every write below, so it must not exceed the three slots of `values`.
  const std::size_t count = joint_freedoms(joint.type).size();
  const std::string name(key);
  if (end.list) {
    const std::vector<std::optional<double>>& entries = *end.list;
    // The sizes must match before the loop, which indexes the list by the joint's count and not by
    // the list's own length.
    if (entries.size() != count) {
      return sweep_refusal(joint, end_count, end_count_hint,
                           {{"name", joint.name}, {"count", count}, {"key", name}, {"arrived", entries.size()}});
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!entries[i]) return sweep_refusal(joint, end_entry_not_number, end_entry_not_number_hint, {{"key", name}});
      values[i] = *entries[i];
    }
  } else if (end.number) {
    // A joint with one freedom accepts both forms: 30 and [30] give the same result.
    if (count != 1) {
      return sweep_refusal(joint, end_takes_array, end_takes_array_hint,
                           {{"name", joint.name}, {"count", count}, {"key", name}});
    }
    values[0] = *end.number;
  } else {
    return sweep_refusal(joint, end_not_number, end_not_number_hint, {{"key", name}, {"name", joint.name}});
  }
  // Runs after both forms have been read, so a NaN or an infinity is refused whichever way it was
  // sent.
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) {
      return sweep_refusal(joint, end_not_finite, end_not_finite_hint, {{"key", name}});
    }
  }
  return std::nullopt;
}

// Appends to `moving` without clearing it, so it can be called once per joint with that joint's
// index. Numbers without a body are passed over, and repeats are not filtered out.
void collect_moving_bodies(const doc::Document& document, const std::vector<std::uint64_t>& numbers,
                           std::size_t joint_index, MovingBodies& moving) {
  for (std::uint64_t number : numbers) {
    const doc::Body* body =
        document.find(doc::BodyNumber{number});
    if (!body) continue;
    if (body->representation == "brep") {
      moving.bodies.push_back(body);
      // Pushed together with the body, so that joints[i] stays the joint that moves bodies[i].
      moving.joints.push_back(joint_index);
    } else {
      moving.skipped.push_back(body->id);
    }
  }
}

// Two joints are tied when they move a common placement or when one moves the placement the other
// hangs from. If the studied joint moves {3, 4} and the linked one has parent 4 and moves {5}, the
// last test holds. Sharing a parent that neither moves is not enough. Swapping the two joints
// gives the same answer.
bool link_rides_on_study(const doc::Joint& studied, const std::vector<std::uint64_t>& studied_moves,
                         const doc::Joint& linked, const std::vector<std::uint64_t>& linked_moves) {
  const auto holds = [](const std::vector<std::uint64_t>& list, std::uint64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
  };
  return std::any_of(studied_moves.begin(), studied_moves.end(),
                     [&](std::uint64_t placement) { return holds(linked_moves, placement); }) ||
         holds(linked_moves, studied.parent.value) || holds(studied_moves, linked.parent.value);
}

// Bodies are compared by address, so the pointers must refer to the document's own bodies and not
// to copies. The false return lets a caller tell a repeat from an addition.
bool add_body_once(std::vector<const doc::Body*>& bodies, const doc::Body& body) {
  if (std::find(bodies.begin(), bodies.end(), &body) != bodies.end()) return false;
  bodies.push_back(&body);
  return true;
}

// The kept bodies stay in their order, and ids are appended to whatever `skipped` already holds.
void keep_exact_bodies(std::vector<const doc::Body*>& bodies, std::vector<std::string>& skipped) {
  std::vector<const doc::Body*> kept;
  kept.reserve(bodies.size());
  for (const doc::Body* body : bodies) {
    if (body->representation == "brep") {
      kept.push_back(body);
    } else {
      skipped.push_back(body->id);
    }
  }
  bodies = std::move(kept);
}

// Shapes and boxes are taken as given and not read from the bodies, so the caller must supply both
// for the pose being tested. No refusal means the pair was answered, not that it is clear: a hit
// is added to pose.collisions.
std::optional<AssemblyRefusal> check_pose_pair(PoseCheck& pose, const doc::Body& left, const kernel::Solid& left_shape,
                                               const Box& left_box, const doc::Body& right,
                                               const kernel::Solid& right_shape, const Box& right_box) {
  PairFinding finding = check_body_pair(pose.document, {left, left_shape, left_box}, {right, right_shape, right_box},
                                        pose.touching);
  // A finding carries an entry or a failure but not both, so nothing is recorded for a pair that
  // is then refused.
  if (finding.entry) pose.collisions.push_back(*finding.entry);
  if (finding.failed == PairStep::none) return std::nullopt;
  // The failed step picks the message and, below, its matching hint. The gap wording is what
  // remains, and it can arise only when pose.touching is set.
  const MessageTemplate& message = finding.failed == PairStep::overlap   ? overlap_unknown
                                   : finding.failed == PairStep::measure ? overlap_unmeasured
                                                                         : gap_unknown;
  const MessageTemplate& hint = finding.failed == PairStep::overlap   ? overlap_unknown_hint
                                : finding.failed == PairStep::measure ? overlap_unmeasured_hint
                                                                      : gap_unknown_hint;
  // {reason} is not among the arguments; the kernel's error travels as the last member instead.
  return AssemblyRefusal{ErrorCode::kernel_op_failed,
                         message,
                         hint,
                         {{"index", pose.step},
                          {"value", joint_values_text(pose.kind, pose.values)},
                          {"left", left.id},
                          {"right", right.id}},
                         {left.id, right.id},
                         {},
                         finding.error};
}

// Tries the common solid first and measures distance only when that worked and has no volume. A
// failure of the first step is left in `error`, which the caller must read before trusting the
// other members.
SharedMaterial shared_material(const kernel::Solid& first, const kernel::Solid& second) {
  SharedMaterial shared;
  shared.common = kernel::combine_without_history(first, second, kernel::combine_common, shared.error);
  if (shared.error.reports_failure() || shared.has_volume()) return shared;
  // Kept apart from shared.error: a failed distance measurement leaves `touching` false and is not
  // reported, unlike in the pair test of the interference report, which returns it as a failure.
  kernel::KernelError gap_error;
  const kernel::DistanceResult gap = kernel::minimum_distance(first, {}, second, {}, gap_error);
  shared.touching = !gap_error.reports_failure() && gap.distance <= kTouchingGap;
  return shared;
}

}  // namespace kelvo::assembly
