// assembly.set_joint_value: drives a joint to absolute values, carrying its child placement and
// everything that travels with it; the parent never moves. The parent origin is read from its
// face as it is now, and every kernel move finishes before the document's drive step.
#include "assembly/body_carry.hpp"
#include "assembly/joint_checks.hpp"
#include "assembly/joint_drive.hpp"
#include "assembly/joint_freedoms.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"
#include "bus/command/kernel_error_json.hpp"

namespace kelvo::bus {
namespace assembly_set_joint_value_detail {

// One template covers three cases through its `missing` argument: "both" and "joint" pick their
// own sentence, and any other word, such as the "value" sent by set_joint_value, falls to the last
// one.
constexpr Refusal missing{
    ErrorCode::invalid_argument, "joint_drive.missing",
    "{missing, select, both {joint is required, and so is one of value and values.} joint {joint is required.} other "
    "{One of value and values is required beside the joint.}}",
    "Name the joint and where to drive it, e.g. {example}. A joint with more than one degree of freedom takes `values` "
    "instead - a list, one number per freedom. query.joints lists every joint in this document with the values it is "
    "at now."};
constexpr Refusal not_joint{
    ErrorCode::invalid_argument, "assembly_edit.joint_id", "\"{joint}\" is not a joint ID.",
    "A joint is \"jt:<n>\", e.g. \"jt:1\" - query.joints lists one per row. An \"oc:\" is the placement a joint moves "
    "rather than the joint itself."};
constexpr Refusal unknown_joint{ErrorCode::unknown_entity, "entity.unknown_joint",
                                "No joint {id} exists in this document.",
                                "Call query.joints for the joints this document holds."};
constexpr Refusal nothing_to_move{ErrorCode::result_invalid, "assembly_edit.nothing_move", "{name} has nothing to move.",
                                  "Call query.tree - the placement this joint drives holds no bodies."};
constexpr Refusal drive_failed{
    ErrorCode::kernel_op_failed, "assembly.drive_failed", "Could not drive {joint}: {reason}",
    "Check that both origin faces are still sound - query.measure reports what the kernel makes of each."};
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "assembly_edit.document_refused_drive_joint",
    "The document refused to drive that joint.",
    "Call query.tree and try again - a body this joint moves is no longer in the document."};

constexpr const char* example = "{\"joint\": \"jt:1\", \"value\": 30}";

// Gives KindLookup the joint wording for its two failures. The first names its placeholder `joint`
// and the second `id`, matching the templates above, so a renamed placeholder has to be changed in
// both places.
struct JointWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_joint, {{"joint", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) { return Outcome::failure(unknown_joint, {{"id", text}}, {text}); }
};
using DrivenJoint = KindLookup<doc::Joint, doc::EntityKind::joint, JointWords>;

struct DriveArguments {
  IdField<doc::Joint, DrivenJoint> joint{"joint", "The joint to drive, e.g. \"jt:1\" - query.joints lists them."};
  NumberField value{"value",
                    "Where to drive a joint with ONE degree of freedom (revolute, slider): degrees for a turn, "
                    "millimetres for a travel, measured from the pose the joint was made in, so 0 is always where it "
                    "was built."};
  // The schema is written out by hand, and set_joint_value sorts the entries itself: one that is
  // not a number is kept as an empty slot for read_drive_values to judge.
  SchemaField values{"values",
                     {{"type", "array"},
                      {"items", {{"type", "number"}}},
                      {"description",
                       "One value per degree of freedom, in the order query.joints lists them - cylindrical [turn, "
                       "travel], pin_slot [turn, X travel], planar [X travel, Y travel, turn], ball [Z, Y, X turns]. "
                       "Works for every kind. Send this or `value`, not both."}}};
  TextField group{"group",
                  "Join this drive to the previous one of this connection carrying the same token, so dragging a "
                  "slider through many values undoes in one step under the first drive's label."};
};

Outcome refuse_missing(const char* what) { return Outcome::failure(missing, {{"missing", what}, {"example", example}}); }

// The order matters. Arguments are read and checked first, then an unchanged pose returns early,
// then the grounding check, the parent face and the kernel moves follow, and doc::drive_joint
// comes last. A refusal at an earlier stage leaves the document's joint and bodies as they were.
Outcome set_joint_value(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const DriveArguments& fields = argument_fields<DriveArguments>();
  const json& args = context.args;
  const bool has_joint = fields.joint.present(args);
  const bool has_value = fields.value.present(args) || fields.values.present(args);
  // With neither the joint nor a value the refusal says so in one message, which spares the caller
  // a second failed call.
  if (!has_joint) return refuse_missing(has_value ? "joint" : "both");
  if (!has_value) return refuse_missing("value");

  const Found<doc::Joint> found = fields.joint.resolve(document, args);
  if (found.refusal) return *found.refusal;
  // A copy, not a reference: its type is still read after doc::drive_joint has changed the
  // document, and its values stay those from before the drive.
  const doc::Joint joint = *found.record;
  const std::string text = fields.joint.text(args);

  // Keeps "was sent" apart from "could be read". If `value` is sent as text, value_sent is still
  // true, so read_drive_values can tell a bad value from a missing one.
  assembly::DriveRequest request;
  request.value_sent = fields.value.present(args);
  request.value = fields.value.find(args);
  if (const json* list = fields.values.find(args)) {
    request.values_sent = true;
    // A `values` that is not a list leaves request.values unset while values_sent is true. A list
    // such as [10, "a"] becomes 10 followed by an empty slot, which keeps the position of the bad
    // entry.
    if (list->is_array()) {
      request.values.emplace();
      for (const json& entry : *list) {
        request.values->push_back(entry.is_number() ? std::optional<double>(entry.get<double>()) : std::nullopt);
      }
    }
  }
  // There are three slots whatever the kind of joint. joint_values_json later writes as many as
  // the kind has freedoms, so a revolute joint driven to 30 answers [30].
  std::array<double, 3> values{};
  if (auto refused = assembly::read_drive_values(request, joint, text, values)) {
    return assembly_refusal(std::move(*refused));
  }
  // An exact comparison of all three slots with no tolerance, so even a tiny difference counts as
  // a drive. It stands before check_drive_free, so repeating the present values succeeds even
  // where a real move would be refused.
  if (values == joint.values) {
    Outcome unchanged = Outcome::success(
        {{"jointId", text}, {"values", joint_values_json(joint.type, joint.values)}, {"bodyIds", json::array()}});
    // Nothing moves, so nothing joins the timeline: replayed after the step that made the joint was
    // undone and discarded, the record would name a joint no longer there.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // The check starts from the child placement, since that is the side a drive moves.
  if (auto refused = assembly::check_drive_free(document, text, joint.child.value)) {
    return assembly_refusal(std::move(*refused));
  }

  assembly::JointFrame parent;
  std::uint64_t parent_body = 0;
  Outcome refusal;
  // On failure the helper has already filled `refusal`, and `parent` must not be used.
  if (!joint_origin_from_face(document, joint.parent_origin, "parent", parent, parent_body, refusal)) return refusal;

  // The moved shapes come back inside `drive`; the document takes them over further down, through
  // doc::drive_joint.
  assembly::JointDrive drive = assembly::drive_joint_bodies(document, joint, parent, values);
  // Tested before the kernel error, so a placement without bodies is reported as having nothing to
  // move rather than as a failed operation.
  if (drive.bodies.empty()) return Outcome::failure(nothing_to_move, {{"name", joint.name}}, {text});
  if (drive.carried.error.reports_failure()) {
    return Outcome::failure(drive_failed,
                            {{"joint", joint.name}, {"reason", kernel::kernel_error_message(drive.carried.error)}},
                            {text});
  }
  std::vector<doc::BodyReplacement> replacements = assembly::carried_replacements(drive.carried, joint.feature.value);
  json body_ids = json::array();
  // The body IDs are collected now because `replacements` is moved into doc::drive_joint below and
  // cannot be read after that.
  for (const doc::BodyReplacement& replacement : replacements) {
    body_ids.push_back(entity_text(doc::EntityKind::body, replacement.body_number));
  }
  const std::string label = "Drive " + joint.name + " to " + assembly::joint_values_text(joint.type, values);
  // This is where the new values and the moved bodies enter the document, in one call and under
  // one label. A false answer means the document did not take them, so no event is sent.
  if (!doc::drive_joint(document, joint.number, values, std::move(replacements), context.step<doc::DriveStep>(label))) {
    return Outcome::failure(document_refused, json::object(), {text});
  }
  // `body_ids` is copied here, not moved, because the geometry event below needs it too.
  json result = {{"jointId", text}, {"values", joint_values_json(joint.type, values)}, {"bodyIds", body_ids}};
  // Two events because two things changed: the joint's own values and the shapes of the bodies
  // that were carried.
  return Outcome::success(std::move(result), {Event{"joint.changed", {{"jointId", text}}},
                                              Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace assembly_set_joint_value_detail

CommandDef assembly_set_joint_value() {
  using namespace assembly_set_joint_value_detail;
  const DriveArguments& fields = argument_fields<DriveArguments>();
  return {
      .name = "assembly.set_joint_value",
      .summary =
          "Drive a joint: swing a hinge, slide a piston, turn a shaft. Values are ABSOLUTE, measured from the pose the "
          "joint was made in, so 0 is always where it was built, the same values twice change nothing, and driving "
          "back to 0 puts the parts exactly where they started. The child placement moves with everything carried "
          "with it (the children of its own joints, its rigid group, everything nested inside); the parent never "
          "moves. A joint with one freedom takes `value`; `values`, one number per freedom in query.joints' order, "
          "works for every kind. A value outside the joint's limits is refused, never clamped, and so is a drive that "
          "would move a grounded placement. One undo step labelled with the joint and its new values; `group` joins "
          "successive drives into one.",
      .schema = object_schema({fields.joint, fields.value, fields.values, fields.group}),
      .handler = set_joint_value,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
