// query.motion_study: a joint, and the joints linked to it, swept through a range without moving
// anything; each pose's collisions and contacts. Read only.
#include "assembly/joint_freedoms.hpp"
#include "assembly/motion_study.hpp"
#include "assembly_shared.hpp"
#include "motion_study_arguments.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_motion_study_detail {

// Shared by `from` and `to` so both ends accept the same forms. The type names two alternatives,
// and `items` bears only on the array one: JSON Schema ignores it for a plain number.
json end_schema(std::string description) {
  return {{"type", {"number", "array"}}, {"items", {{"type", "number"}}}, {"description", std::move(description)}};
}

// The members of one motion link.
struct LinkMembers {
  // A plain SchemaField hands back the raw JSON value, so study_request tests for itself that it
  // is a string.
  SchemaField joint{"joint", {{"type", "string"}}, true};
  NumberField ratio{"ratio", {{"type", "number"}}, true};
};

// One declaration serves both sides: query_motion_study publishes these fields in the schema and
// study_request reads the values through them. A new field has to be added in both places, or it
// is either offered and ignored or read and never offered.
struct StudyArguments {
  TextField joint{"joint", "The joint to drive, e.g. \"jt:1\". A rigid joint has no motion to study and is refused.",
                  {.required = true}};
  // Two is the least because both ends of the sweep are poses.
  IntegerField steps{"steps",
                     "How many poses to measure, both ends counted: 7 over 0 to 180 measures every 30 degrees. No "
                     "default, because each step costs one clash check per moving body against every still one.",
                     {.minimum = 2, .maximum = assembly::kMostStudySteps, .required = true}};
  // Neither end is marked required. When one is left out, study_request does not assign it and the
  // request keeps its default, which is how a sweep over the joint's own limits is asked for.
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
  // The item schema is built from LinkMembers, the same fields study_request looks each entry up
  // with, so the published names and the names read stay the same.
  SchemaField links{
      "links",
      {{"type", "array"},
       {"minItems", 1},
       {"maxItems", assembly::kMostStudyLinks},
       {"items", object_schema({argument_fields<LinkMembers>().joint, argument_fields<LinkMembers>().ratio})},
       {"description",
        "Motion links: other joints that move WITH the one studied, e.g. [{\"joint\": \"jt:2\", \"ratio\": -0.5}] for "
        "a gear with twice the teeth turning the other way. As the studied joint moves by d, each linked joint moves "
        "by `ratio` x d from where it stands now, in each joint's own units. The studied joint and every linked one "
        "must have exactly one degree of freedom, and each must move against something still rather than ride on "
        "another's parts. A linked value outside that joint's limits is refused, never clamped."}}};
};

// Turns a sent JSON value into a list without refusing anything. A value that is no array gives
// is_list false and no entries, while [] gives is_list true and no entries, so the two can still
// be told apart. Each entry goes through `read` in order and keeps its place, even a malformed
// one.
template <typename Entry, typename Read>
assembly::SentList<Entry> sent_list(const json& list, Read read) {
  assembly::SentList<Entry> sent;
  sent.is_list = list.is_array();
  // Leaving here matters because looping over a JSON object would visit its member values, and
  // looping over a lone number or string would visit that value once, as if it had been a list.
  if (!sent.is_list) return sent;
  for (const json& entry : list) sent.entries.push_back(read(entry));
  return sent;
}

json point_json(const Vec3& p) { return {{"x", p.x}, {"y", p.y}, {"z", p.z}}; }

// The nine linear numbers are cut into triples in storage order: index i lands in triple i / 3 at
// place i % 3, so l[5] is the last number of the second triple. pose.body is dereferenced untested
// and must not be null.
json pose_json(const assembly::StudyPose& pose) {
  const auto& l = pose.motion.linear;
  return {{"body", pose.body->id},
          {"motion",
           {{"linear", {{l[0], l[1], l[2]}, {l[3], l[4], l[5]}, {l[6], l[7], l[8]}}},
            {"offset", point_json(pose.motion.offset)}}},
          {"boundingBox", {{"min", point_json(pose.box.min)}, {"max", point_json(pose.box.max)}}}};
}

// Gap and volume are written in every state, so the keys do not depend on it. Both body pointers
// must be set.
json contact_json(const assembly::StudyContact& contact) {
  using State = assembly::StudyContact::State;
  // "apart" is the fallback, not a test of its own: a further State value would be reported as
  // apart until it is named here.
  const char* state = contact.state == State::overlapping ? "overlapping"
                      : contact.state == State::touching  ? "touching"
                                                          : "apart";
  return {{"bodies", json::array({body_reference_json(*contact.left), body_reference_json(*contact.right)})},
          {"state", state},
          {"gap", contact.gap},
          {"volume", contact.volume}};
}

// Keeps the order of the vector and gives [] for an empty one. The pointers must not be null.
json ids_json(const std::vector<const doc::Body*>& bodies) {
  json ids = json::array();
  for (const doc::Body* body : bodies) ids.push_back(body->id);
  return ids;
}

// Sent arguments become a request in study_request, motion_study does the sweep, and study_json
// writes the answer. The handler itself only joins these and chooses between two kinds of refusal.
Outcome study_motion(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  // A const view of the document, so the sweep is handed nothing it could move a body through.
  const doc::Document& document = *slot.document;
  // The reader below returns only whether it got a frame, so the full refusal is left here by
  // reference. It has to be declared outside the lambda to outlive the motion_study call and be
  // returned afterwards.
  Outcome origin_refusal;
  const assembly::OriginFrameReader origin = [&](const doc::Joint& joint, assembly::JointFrame& frame) {
    // joint_origin_from_face wants somewhere to put a body number; the study has no use for it, so
    // it is dropped. Only the parent's origin is read here.
    std::uint64_t body = 0;
    return joint_origin_from_face(document, joint.parent_origin, "parent", frame, body, origin_refusal);
  };
  assembly::StudyAnswer answer = assembly::motion_study(document, study_request(context.args), origin);
  // Tested first because in this case the explanation sits in origin_refusal and not in the
  // answer. answer.study is read only once both refusals are ruled out.
  if (answer.origin_refused) return origin_refusal;
  if (answer.refusal) return assembly_refusal(std::move(*answer.refusal));
  return Outcome::success(study_json(answer.study));
}

}  // namespace query_motion_study_detail

// Copies what was sent into a request and refuses nothing. Wrong shapes are recorded, not dropped:
// a value that is no list, an unshaped link, an empty pair, or steps that are no number. Whoever
// takes the request can then judge them and say what was sent.
assembly::StudyRequest study_request(const json& args) {
  using namespace query_motion_study_detail;
  const StudyArguments& fields = argument_fields<StudyArguments>();
  assembly::StudyRequest request;
  if (const json* joint = member_of(fields.joint, args)) request.joint = entry_text(*joint);
  // The text as written is kept beside the number. A sent 7.5 gives "7.5" and 7.5, where reading
  // it as an integer would silently make it 7; a sent string is kept with its quotes and leaves
  // request.steps unassigned.
  if (const json* steps = member_of(fields.steps, args)) {
    request.steps_written = steps->dump();
    if (steps->is_number()) request.steps = steps->get<double>();
  }
  if (const json* from = member_of(fields.from, args)) request.from = sent_sweep_end(*from);
  if (const json* to = member_of(fields.to, args)) request.to = sent_sweep_end(*to);
  request.touching = fields.touching.read(args);
  // The request's links are assigned only when the argument was sent, so leaving `links` out
  // differs from sending [].
  if (const json* links = member_of(fields.links, args)) {
    request.links = sent_list<assembly::SentLink>(*links, [](const json& entry) {
      const LinkMembers& members = argument_fields<LinkMembers>();
      assembly::SentLink link;
      const json* joint = members.joint.find(entry);
      const std::optional<double> ratio = members.ratio.find(entry);
      // Two members in all, with both names found, leaves no room for an unknown third. {"joint":
      // "jt:2", "ratio": -0.5} is shaped; the same with one more key is not, nor is {"joint":
      // "jt:2"}, nor one whose joint is a number.
      link.shaped = entry.is_object() && entry.size() == 2 && joint && joint->is_string() && ratio;
      // An unshaped link goes into the list with its joint and ratio unassigned, so later entries
      // keep the positions they were sent in.
      if (link.shaped) {
        link.joint = joint->get<std::string>();
        link.ratio = *ratio;
      }
      return link;
    });
  }
  if (const json* contacts = member_of(fields.contacts, args)) {
    using Pair = std::optional<std::array<std::string, 2>>;
    // The return type is written out because the two returns have different types. ["bd:2",
    // "bd:1"] becomes a pair of strings, while ["bd:2"] becomes nullopt and still takes its place
    // in the list.
    request.contacts = sent_list<Pair>(*contacts, [](const json& pair) -> Pair {
      // The array and size tests must come before the indexing, since [0] and [1] of a const JSON
      // array are undefined when the element is not there.
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
      return std::array<std::string, 2>{pair[0].get<std::string>(), pair[1].get<std::string>()};
    });
  }
  return request;
}

// Writes a finished study as JSON and measures nothing. The contact and link keys appear only when
// those arguments were sent, both in each step and at the top level, so a caller who used neither
// gets neither.
json study_json(const assembly::MotionStudy& study) {
  using namespace query_motion_study_detail;
  const doc::JointKind kind = study.joint->type;
  json steps = json::array();
  for (const assembly::StudyStep& step : study.steps) {
    json poses = json::array();
    for (const assembly::StudyPose& pose : step.poses) poses.push_back(pose_json(pose));
    json collisions = json::array();
    for (const assembly::InterferingPair& pair : step.collisions) collisions.push_back(interfering_pair_json(pair));
    json record = {
        {"index", step.index}, {"values", joint_values_json(kind, step.values)}, {"poses", std::move(poses)}};
    // Asks whether a contact set was sent, not whether the step has contacts, so the key is
    // present in every step or in none.
    if (study.contacts_sent) {
      json contacts = json::array();
      for (const assembly::StudyContact& contact : step.contacts) contacts.push_back(contact_json(contact));
      record["contacts"] = std::move(contacts);
    }
    if (study.links_sent) {
      json links = json::array();
      // A linked joint may be of another kind than the studied one, so its values are written by
      // its own type and not by `kind`.
      for (const assembly::LinkValues& link : step.links) {
        links.push_back({{"jointId", doc::id_text(*link.joint)}, {"values", joint_values_json(link.joint->type, link.values)}});
      }
      record["links"] = std::move(links);
    }
    record["collisions"] = std::move(collisions);
    steps.push_back(std::move(record));
  }
  // Gives null when there is no such step. Otherwise the index is also the position in
  // study.steps, so it counts from 0 and must be in range: index 3 reports the values of the
  // fourth step. It reads the study and not the JSON steps, which are moved into the result below.
  const auto step_at = [&](const std::optional<std::int64_t>& index) {
    if (!index) return json(nullptr);
    return json{{"index", *index}, {"values", joint_values_json(kind, study.steps[*index].values)}};
  };
  json phrases = json::array();
  for (assembly::JointFreedom freedom : assembly::joint_freedoms(kind)) {
    phrases.push_back(std::string(assembly::joint_freedom_phrase(freedom)));
  }
  json ignored = json::array();
  for (const assembly::BodyPair& pair : study.ignored) ignored.push_back(body_pair_json(pair));
  json result = {{"jointId", doc::id_text(*study.joint)},
                 {"freedoms", std::move(phrases)},
                 {"movingBodyIds", ids_json(study.moving)},
                 {"checkedBodyIds", ids_json(study.checked)},
                 {"steps", std::move(steps)},
                 {"clearSteps", study.clear_steps},
                 {"firstCollision", step_at(study.first_collision)},
                 {"ignored", std::move(ignored)}};
  // Governed by the same flag as the per-step lists, so the totals and the lists they count come
  // together. firstContact may still be null.
  if (study.contacts_sent) {
    result["contactSteps"] = study.contact_steps;
    result["firstContact"] = step_at(study.first_contact);
  }
  if (study.links_sent) {
    json linked = json::array();
    // Each link lists its own moving bodies, which tells the caller which joint carries which
    // body.
    for (const assembly::LinkedJoint& link : study.linked) {
      linked.push_back({{"jointId", doc::id_text(*link.joint)}, {"ratio", link.ratio}, {"movingBodyIds", ids_json(link.moving)}});
    }
    result["linkedJoints"] = std::move(linked);
  }
  // Left out when empty, unlike `ignored`, which is written even as [].
  if (!study.skipped.empty()) result["skipped"] = study.skipped;
  return result;
}


// The schema takes its fields from the StudyArguments instance that study_request also reads
// through. A field left out of the object_schema list would not be published, though the request
// code would still look for it.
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
