// query.motion_study: a joint, and the joints linked to it, swept through a range without moving
// anything; each pose's collisions and contacts. Read only.
#include "assembly/motion_study.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_motion_study_detail {

json end_schema(std::string description) {
  return {{"type", {"number", "array"}}, {"items", {{"type", "number"}}}, {"description", std::move(description)}};
}

struct StudyArguments {
  TextField joint{"joint", "The joint to drive, e.g. \"jt:1\". A rigid joint has no motion to study and is refused.",
                  {.required = true}};
  IntegerField steps{"steps",
                     "How many poses to measure, both ends counted: 7 over 0 to 180 measures every 30 degrees. No "
                     "default, because each step costs one clash check per moving body against every still one.",
                     {.minimum = 2, .maximum = assembly::kMostStudySteps, .required = true}};
  SchemaField from{"from", end_schema("Where the sweep starts, in the joint's own units (degrees for a turn, "
                                      "millimetres for a travel). A number on a joint with one degree of freedom, an "
                                      "array with one number per freedom (in query.joints' order) on any joint. Send "
                                      "it with `to`, or leave both out to sweep the joint's own limits.")};
  SchemaField to{"to", end_schema("Where the sweep ends, spelled exactly as `from`. Each pose is on the straight line "
                                  "from `from` to `to` through every freedom at once.")};
  BoolField touching{"touching", "True to count bodies that touch without overlapping at a pose as a collision.", false};
  SchemaField contacts{
      "contacts",
      {{"type", "array"},
       {"items", {{"type", "array"}, {"items", {{"type", "string"}}}}},
       {"description",
        "A contact set: pairs of bodies that should touch through the motion, each one body the joint moves and one it "
        "leaves still, e.g. [[\"bd:2\", \"bd:1\"]] for a follower on its cam. Up to 64 pairs. Every pair is measured "
        "at every step whatever `touching` says and even if it is ignored for interference; each step gains a "
        "`contacts` list giving each pair's state, \"touching\", \"overlapping\" (with the shared volume) or \"apart\" "
        "(with the gap in mm). `contactSteps` counts the steps where every pair is in contact and `firstContact` names "
        "the first step where any pair is."}}};
  SchemaField links{
      "links",
      {{"type", "array"},
       {"minItems", 1},
       {"maxItems", assembly::kMostStudyLinks},
       {"items",
        {{"type", "object"},
         {"properties", {{"joint", {{"type", "string"}}}, {"ratio", {{"type", "number"}}}}},
         {"required", {"joint", "ratio"}},
         {"additionalProperties", false}}},
       {"description",
        "Motion links: other joints that move WITH the one studied, e.g. [{\"joint\": \"jt:2\", \"ratio\": -0.5}] for "
        "a gear with twice the teeth turning the other way. As the studied joint moves by d, each linked joint moves "
        "by `ratio` x d from where it stands now, in each joint's own units. The studied joint and every linked one "
        "must have exactly one degree of freedom, and each must move against something still rather than ride on "
        "another's parts. A linked value outside that joint's limits is refused, never clamped."}}};
};

Outcome study_motion(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const doc::Document& document = *slot.document;
  Outcome origin_refusal;
  const assembly::OriginFrameReader origin = [&](const doc::Joint& joint, assembly::JointFrame& frame) {
    std::uint64_t body = 0;
    return joint_origin_from_face(document, joint.parent_origin, "parent", frame, body, origin_refusal);
  };
  assembly::StudyAnswer answer = assembly::motion_study(document, context.args, origin);
  if (answer.origin_refused) return origin_refusal;
  if (answer.refusal) return assembly_refusal(std::move(*answer.refusal));
  return Outcome::success(std::move(answer.result));
}

}  // namespace query_motion_study_detail

CommandDef query_motion_study() {
  using namespace query_motion_study_detail;
  const StudyArguments& fields = argument_fields<StudyArguments>();
  return {
      .name = "query.motion_study",
      .summary = "Drive a joint through a range of motion WITHOUT moving anything, and find out where its parts "
                 "collide. The joint is swept from `from` to `to` in `steps` equal poses (both ends counted), and "
                 "every pose comes back with where each moving body would stand - a rigid motion from where it is "
                 "now, and its bounding box - and every pair of a moving body against a still one that would share "
                 "material there, with the volume and the box, in exactly query.interference's shape. `clearSteps` "
                 "and `firstCollision` are the range of motion in two numbers. Nothing is changed, nothing is "
                 "journaled and no event is raised. Leave `from` and `to` out to sweep the joint's own limits, which "
                 "must both be set for that. Every pose is checked against the limits exactly as "
                 "assembly.set_joint_value would check it. Bodies that move together (the joint's whole subtree) are "
                 "not checked against each other. Pairs ignored with assembly.set_interference_ignored are skipped "
                 "and listed in `ignored`; mesh, freeform and field bodies are passed over and listed in `skipped`. "
                 "With `links`, each linked joint moves `ratio` times as far as this one, from where it stands now, "
                 "its bodies join `movingBodyIds`, and bodies two different joints move are checked against each "
                 "other at every pose.",
      .schema = object_schema(
          {fields.joint, fields.steps, fields.from, fields.to, fields.touching, fields.contacts, fields.links}),
      .readOnly = true,
      .handler = study_motion,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
