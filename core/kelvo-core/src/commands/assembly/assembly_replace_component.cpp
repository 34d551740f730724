// assembly.replace_component: a placement shows another part. The placement keeps its id, its
// grounding, its paint and its joints; the new part goes where the old one sits relative to its own
// design. That pose is fitted from the old part's corners, each paired with where the old part's
// own design has it, and recorded as anchors so that a rebuild finds the placement again wherever
// it has been moved since. Joints carry across to a face of the new part standing where the old one
// stood, are dropped or re-solved when the caller says so, and refuse the swap otherwise.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "assembly/link_chain.hpp"
#include "assembly/part_pose.hpp"
#include "assembly/replace_joints.hpp"
#include "assembly_shared.hpp"
#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "component_frame/component_build.hpp"
#include "component_frame/component_file.hpp"
#include "component_frame/prefix_rebuild.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/file_arguments.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/naming_capture.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_replace_component_detail {

using assembly::FaceIndex;
using assembly::JointFace;
using assembly::RigidFit;

constexpr std::string_view format = "Kelvo document";
constexpr std::size_t max_anchors = 12;

constexpr MessageTemplate replay_failed{
    "replace_component.replay_failed",
    "{subject, select, unnamed {The part in that file} named {\"{name}\"} other {{id}}} could not be built: "
    "{failure}."};
constexpr MessageTemplate replay_failed_hint_file{
    "replace_component.replay_failed.hint_file",
    "Open the file on its own with doc.open to see which operation fails, and save it again from this build."};
constexpr MessageTemplate replay_failed_hint{"replace_component.replay_failed.hint",
                                             "Replace with a component whose recipe still builds."};
constexpr MessageTemplate own_part_failed{
    "replace_component.own_part_rebuild_failed",
    "{id}'s own part could not be rebuilt to measure where it sits{hasFailure, select, yes {: {failure}} other {.}}"};
constexpr MessageTemplate own_part_failed_hint{"replace_component.own_part_rebuild_failed.hint",
                                               "Replace a placement whose part still builds."};
constexpr MessageTemplate prefix_failed{"replace_component.prefix_rebuild_failed",
                                        "Where {id} was made could not be rebuilt: {failure}"};
constexpr MessageTemplate prefix_failed_hint{"replace_component.prefix_rebuild_failed.hint",
                                             "Fix what the message names, then replace it again."};
constexpr MessageTemplate pose_failed{"replace_component.pose_failed",
                                      "Could not move {part} to where {placement} sits: {reason}"};
constexpr MessageTemplate pose_failed_hint{"replace_component.pose_failed.hint",
                                           "Report this with the two parts; the pose was measured and is a rigid "
                                           "motion."};
json anchors_schema() {
  const json number = {{"type", "number"}};
  const json at = {{"type", "object"},
                   {"properties", {{"x", number}, {"y", number}, {"z", number}}},
                   {"required", {"x", "y", "z"}},
                   {"additionalProperties", false}};
  return {{"type", "array"},
          {"minItems", 3},
          {"description",
           "Leave this out. It is what Kelvo measures and records - corners of the placed part, each with where its own "
           "component has it - so that rebuilding the model finds the placement again wherever it has been moved "
           "since; feature.edit carries it back as query.features reports it."},
          {"items",
           {{"type", "object"},
            {"properties", {{"corner", {{"type", "string"}}}, {"at", at}}},
            {"required", {"corner", "at"}},
            {"additionalProperties", false}}}};
}

json id_list_schema(std::string description) {
  return {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", std::move(description)}};
}

json text_schema(std::string description) { return {{"type", "string"}, {"description", std::move(description)}}; }

struct ReplaceComponentArguments {
  SchemaField occurrence{"occurrence",
                         text_schema("The placement to change, e.g. \"oc:2\" - query.tree lists every placement in the "
                                     "Placements folder. It keeps its id, its grounded flag, its paint and its joints; "
                                     "only the part in it changes. A placement inside a sub-assembly is replaced in "
                                     "that copy only; one that holds placements of its own (a sub-assembly) is "
                                     "replaced whole: the parts inside it go with it (the reply's "
                                     "retiredOccurrenceIds), and a joint on one of them carries onto the placement "
                                     "itself."),
                         true};
  SchemaField component{
      "component",
      text_schema("The component to put there, e.g. \"cp:3\" - any part in this document, which each placement in "
                  "query.tree names as its componentId. It may be a sub-assembly: its parts are placed inside this "
                  "placement. Naming the component the placement already shows changes nothing. Send this, or path "
                  "or content for a part in a .kelvo file - exactly one.")};
  SchemaField path{"path", text_schema("Absolute path of a .kelvo file whose part goes there instead - a NEW component "
                                       "is made from it in the same step (the reply names its componentId) and its "
                                       "bytes are kept in this document, so the file is not needed again. Send this, "
                                       "content or component, never two.")};
  SchemaField content{"content",
                      text_schema("The .kelvo file's bytes, base64 (either alphabet), for a caller with the part in "
                                  "hand and no file on this machine; path's meaning otherwise.")};
  SchemaField name{"name", text_schema("What to call the component made from path or content. Defaults to the file's "
                                       "own name; a content call with no name is numbered. Only with path or "
                                       "content.")};
  SchemaField anchors{"anchors", anchors_schema()};
  SchemaField drop_joints{
      "dropJoints",
      id_list_schema("Joints on this placement, or on a part inside it, to DELETE with the swap, e.g. [\"jt:1\"] - for "
                     "a joint the new part has no matching face for, which otherwise refuses the swap (the refusal "
                     "names the exact list to send). Each named joint goes whether or not it would have carried "
                     "across, nothing moves, and undo brings it back. Joint the new part afresh with "
                     "assembly.create_joint afterwards.")};
  SchemaField resolve_joints{
      "resolveJoints",
      id_list_schema("Joints that hold this placement as their CHILD to RE-SOLVE, e.g. [\"jt:1\"] - for a new part "
                     "whose mating face is not where the old one's was (a longer pin): the new part is MOVED, without "
                     "turning, so its nearest face of the same kind (flat or round, facing the same way, the same "
                     "radius) lands where the joint stood, and the joint is re-pointed to it. Every named joint must "
                     "ask for the same move; a grounded placement, one in a rigid group, and a joint whose PARENT this "
                     "is are refused. The reply's moved says how far it went.")};
  SchemaField group{"group", group_schema()};
};

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

Outcome plain(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities = {}) {
  return refusal_with_entities(code, std::move(message), std::move(hint), std::move(entities));
}

std::string occurrence_text(std::uint64_t number) { return entity_text(doc::EntityKind::occurrence, number); }

json vec_json(const Vec3& v) { return point_json(v.x, v.y, v.z); }

// Everything one call works out, check by check.
struct Call {
  Context& context;
  doc::Document& document;
  json args;  // a content is decoded where it lies, so the handler works on its own copy

  std::string occurrence;
  const doc::Occurrence* placement = nullptr;
  std::vector<std::uint64_t> subtree;
  std::set<std::uint64_t> in_subtree;
  const doc::Component* old_component = nullptr;

  bool file_call = false;
  bool by_path = false;
  std::string component_text;
  const doc::Component* new_component = nullptr;
  std::string new_name;
  std::string subject;
  std::vector<std::string> new_entities;
  ImportSource source;
  json recipe;
  // Held until the new part is built: its replay may read further documents inside this one.
  std::optional<assembly::LinkedRead> read;

  std::vector<std::uint64_t> drop;
  std::vector<std::uint64_t> resolve;
  std::vector<const doc::Body*> old_bodies;

  std::vector<Vec3> anchor_from;
  std::vector<Vec3> anchor_to;
  double tolerance = 1e-6;
  json recorded_anchors = json::array();
  std::map<std::string, std::string> reference_keys;
  RigidFit fit;
  PlaneFrame pose;

  assembly::ComponentBuild build;
  assembly::PlacedPart placed;
  assembly::JointPasses joints;

  bool touches(const doc::Joint& joint) const {
    return in_subtree.contains(joint.parent.value) || in_subtree.contains(joint.child.value);
  }
  bool internal(const doc::Joint& joint) const {
    return in_subtree.contains(joint.parent.value) && in_subtree.contains(joint.child.value);
  }
  bool parent_side(const doc::Joint& joint) const { return in_subtree.contains(joint.parent.value); }
  const std::string& own_face(const doc::Joint& joint) const {
    return parent_side(joint) ? joint.parent_origin : joint.child_origin;
  }
};

// --- Arguments, the placement and the component ----------------------------------------------------

std::optional<Outcome> check_arguments(Call& call) {
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  const json& args = call.args;
  const json* occurrence = fields.occurrence.find(args);
  const bool has_component = fields.component.present(args);
  call.file_call = fields.path.present(args) || fields.content.present(args);
  call.by_path = fields.path.present(args);
  if (!occurrence || !occurrence->is_string() || has_component == call.file_call) {
    return plain(ErrorCode::invalid_argument,
                 has_component && call.file_call ? "Send component or a file (path or content), not both."
                                                 : "occurrence and the part to put there are both required.",
                 "Name the placement to change (\"oc:2\") and either the component it should become (\"cp:3\" - "
                 "query.tree lists both in the Placements folder) or a .kelvo file to make it from (path, or content "
                 "as base64).");
  }
  call.occurrence = occurrence->get<std::string>();
  if (call.file_call) return check_import_source(args, format);
  const json& component = *fields.component.find(args);
  call.component_text = component.is_string() ? component.get<std::string>() : component.dump();
  if (fields.name.present(args)) {
    return plain(ErrorCode::invalid_argument, "name is only for a part from a file (path or content).",
                 "Leave name out - " + call.component_text + " keeps its own name; rename a component with doc.rename.");
  }
  return std::nullopt;
}

std::optional<Outcome> check_placement(Call& call) {
  const doc::Document& document = call.document;
  const std::string& oc = call.occurrence;
  if (document.find_component(oc)) {
    return plain(ErrorCode::invalid_argument, oc + " is a component, and occurrence wants a placement of one.",
                 "Send the oc: of the placement to change - query.tree reports it as the occurrence node's id, with "
                 "the cp: it is of as componentId.",
                 {oc});
  }
  call.placement = document.find_occurrence(oc);
  if (!call.placement) {
    return plain(ErrorCode::unknown_entity, "There is no placement " + oc + " in this document.",
                 "query.tree lists every placement in the Placements folder.", {oc});
  }
  if (!call.file_call) {
    const std::string& cp = call.component_text;
    if (document.find_occurrence(cp)) {
      return plain(ErrorCode::invalid_argument, cp + " is a placement, and component wants the part itself.",
                   "Send the cp: of the part to put there - each placement in query.tree names the one it is of as "
                   "componentId.",
                   {cp});
    }
    call.new_component = document.find_component(cp);
    if (!call.new_component) {
      return plain(ErrorCode::unknown_entity, "There is no component " + cp + " in this document.",
                   "query.tree names every component as the componentId of its placements; send path instead to put "
                   "a part from a .kelvo file there.",
                   {cp});
    }
  }
  for (const doc::Component& component : document.components()) {
    if (component.number == call.placement->component.value) call.old_component = &component;
  }
  if (!call.old_component) {
    return plain(ErrorCode::result_invalid, oc + " is of a component this document no longer holds.",
                 "Call query.tree and pick another placement.", {oc});
  }
  return std::nullopt;
}

std::optional<Outcome> check_inner_and_ancestors(Call& call) {
  const doc::Document& document = call.document;
  const std::string& oc = call.occurrence;
  for (std::size_t i = 1; i < call.subtree.size(); ++i) {
    const doc::Occurrence* inner = document.occurrences().find(call.subtree[i]);
    if (!inner || inner->rigid_group.value == 0) continue;
    const std::string group = entity_text(doc::EntityKind::rigid_group, inner->rigid_group.value);
    return plain(ErrorCode::invalid_argument,
                 inner->id + ", a part inside " + oc + ", is welded into " + group + ", and replacing " + oc +
                     " would take it out of that group.",
                 "Undo the weld that made " + group + ", or replace the parts inside " + oc + " one at a time.",
                 {oc, inner->id, group});
  }
  if (call.file_call) return std::nullopt;
  const std::string& cp = call.component_text;
  std::set<std::uint64_t> visited;
  for (const doc::Occurrence* up = document.occurrences().find(call.placement->parent.value);
       up && visited.insert(up->number).second; up = document.occurrences().find(up->parent.value)) {
    if (up->component.value == call.new_component->number) {
      return plain(ErrorCode::invalid_argument,
                   oc + " is inside " + up->id + ", a placement of " + cp + ", so " + cp +
                       " cannot go in its place - it would sit inside itself.",
                   "Pick a part that is not one of the sub-assemblies holding " + oc + ".", {oc, up->id, cp});
    }
    if (up->parent.value == 0) break;
  }
  return std::nullopt;
}

std::string item_text(const json& item) {
  return item.is_string() && !item.get<std::string>().empty() ? in_quotes(item.get<std::string>()) : item.dump();
}

std::optional<Outcome> check_joint_lists(Call& call) {
  const doc::Document& document = call.document;
  const std::string& oc = call.occurrence;
  const json* drops = call.args.contains("dropJoints") ? &call.args["dropJoints"] : nullptr;
  if (drops && !drops->is_array()) {
    return plain(ErrorCode::invalid_argument, "dropJoints must be a list of joint ids.",
                 "Send e.g. {\"dropJoints\": [\"jt:1\"]} - query.joints lists every joint.");
  }
  const auto read_id = [](const json& item) -> std::optional<std::string> {
    if (!item.is_string()) return std::nullopt;
    const std::optional<doc::EntityId> id = doc::parse_entity_id(item.get<std::string>());
    if (!id || id->kind != doc::EntityKind::joint || id->owner) return std::nullopt;
    return item.get<std::string>();
  };
  // Sets beside the ordered lists, so that a long list is checked in one pass.
  std::set<std::uint64_t> dropping;
  std::set<std::uint64_t> resolving;
  static const json none = json::array();
  for (const json& item : drops ? *drops : none) {
    const std::optional<std::string> id = read_id(item);
    if (!id) {
      return plain(ErrorCode::invalid_argument, "dropJoints names " + item_text(item) + ", which is not a joint id.",
                   "Name joints as \"jt:<n>\" - query.joints lists every joint.");
    }
    const doc::Joint* joint = document.joints().find(doc::parse_entity_id(*id)->index);
    if (!joint) {
      return plain(ErrorCode::unknown_entity, "There is no joint " + *id + " in this document.",
                   "query.joints lists every joint; leave dropJoints out if none should go.", {*id});
    }
    if (!call.touches(*joint)) {
      return plain(ErrorCode::invalid_argument,
                   *id + " does not join " + oc + ", so replacing it cannot delete that joint.",
                   "Name only joints on " + oc + " in dropJoints - query.joints reports each joint's parent and child.",
                   {*id, oc});
    }
    if (dropping.insert(joint->number).second) call.drop.push_back(joint->number);
  }
  const json* resolves = call.args.contains("resolveJoints") ? &call.args["resolveJoints"] : nullptr;
  if (resolves && !resolves->is_array()) {
    return plain(ErrorCode::invalid_argument, "resolveJoints must be a list of joint ids.",
                 "Send e.g. {\"resolveJoints\": [\"jt:1\"]} - query.joints lists every joint.");
  }
  for (const json& item : resolves ? *resolves : none) {
    const std::optional<std::string> id = read_id(item);
    if (!id) {
      return plain(ErrorCode::invalid_argument,
                   "resolveJoints names " + item_text(item) + ", which is not a joint id.",
                   "Name joints as \"jt:<n>\" - query.joints lists every joint.");
    }
    const doc::Joint* joint = document.joints().find(doc::parse_entity_id(*id)->index);
    if (!joint) {
      return plain(ErrorCode::unknown_entity, "There is no joint " + *id + " in this document.",
                   "query.joints lists every joint; leave resolveJoints out if none should be re-solved.", {*id});
    }
    const bool child_in = call.in_subtree.contains(joint->child.value);
    const bool parent_in = call.in_subtree.contains(joint->parent.value);
    if (child_in && parent_in) {
      return plain(ErrorCode::invalid_argument,
                   *id + " joins two parts inside " + oc + ", which the swap retires, so there is nothing to re-solve "
                         "it onto.",
                   "Send it in dropJoints instead.", {*id, oc});
    }
    if (child_in && dropping.contains(joint->number)) {
      return plain(ErrorCode::invalid_argument,
                   *id + " is in both dropJoints and resolveJoints, and a joint cannot be deleted and kept.",
                   "Name it in one list: dropJoints deletes it, resolveJoints moves the new part onto it.", {*id});
    }
    if (parent_in) {
      return plain(ErrorCode::invalid_argument,
                   *id + " holds " + oc + " as its PARENT, and a joint moves its child, never its parent, so "
                         "re-solving it cannot move the new part.",
                   "Send it in dropJoints instead and joint the new part afresh with assembly.create_joint, or replace "
                   "the child of " + *id + ".",
                   {*id, oc});
    }
    if (!child_in) {
      return plain(ErrorCode::invalid_argument,
                   *id + " does not join " + oc + ", so replacing it cannot re-solve that joint.",
                   "Name only joints on " + oc +
                       " in resolveJoints - query.joints reports each joint's parent and child.",
                   {*id, oc});
    }
    if (resolving.insert(joint->number).second) call.resolve.push_back(joint->number);
  }
  return std::nullopt;
}

std::optional<Outcome> check_old_bodies(Call& call) {
  for (const doc::Body& body : call.document.bodies()) {
    if (call.in_subtree.contains(body.occurrence)) call.old_bodies.push_back(&body);
  }
  const std::string& oc = call.occurrence;
  if (call.old_bodies.empty()) {
    return plain(ErrorCode::result_invalid, oc + " holds no bodies, so where it sits cannot be measured.",
                 "Call query.tree - this placement has nothing in it to replace.", {oc});
  }
  for (const doc::Body* body : call.old_bodies) {
    const kernel::Solid* solid = body->find_brep_solid();
    if (!solid || solid->shape.face_count() == 0) {
      return plain(ErrorCode::invalid_argument,
                   body->id + " in " + oc + " is not an exact solid, and only exact parts can be replaced.",
                   "Convert it with body.from_mesh first, or place the other part with assembly.place_component and "
                   "delete this one.",
                   {oc, body->id});
    }
  }
  return std::nullopt;
}

std::optional<Outcome> read_file(Call& call) {
  if (!call.file_call) {
    call.new_name = call.new_component->name;
    call.subject = call.component_text;
    call.new_entities = {call.component_text};
    call.recipe = call.new_component->source;
    return std::nullopt;
  }
  if (const auto path = call.args.find("path"); call.by_path && path != call.args.end() && path->is_string()) {
    call.read.emplace(std::filesystem::path(path->get<std::string>()), call.context.document_slot().file_path);
    if (call.read->refusal()) return assembly_refusal(*call.read->refusal());
  }
  if (std::optional<Outcome> refused =
          read_import_source(call.args, "kelvo", {"kelvo"}, format, call.source, kMaxDocumentFileBytes)) {
    return refused;
  }
  if (std::optional<Outcome> refused = read_component_document(call.source.fileBytes, call.recipe)) return refused;
  if (std::optional<assembly::AssemblyRefusal> cycle = call.read ? call.read->cycle() : std::nullopt) {
    return assembly_refusal(std::move(*cycle));
  }
  call.new_name = call.source.sourceName;
  call.subject = call.new_name.empty() ? "The part in that file" : in_quotes(call.new_name);
  return std::nullopt;
}

// --- Where the old part sits ---------------------------------------------------------------------

std::vector<Vec3> corners_of(const kernel::Solid& solid) {
  kernel::KernelError error;
  std::vector<Vec3> corners;
  for (const kernel::VertexInfo& vertex : kernel::vertices(solid.shape, error)) corners.push_back(vertex.position);
  return corners;
}

std::optional<Outcome> given_anchors(Call& call, const json& anchors) {
  const std::string& oc = call.occurrence;
  if (!anchors.is_array() || anchors.size() < 3 || anchors.size() > max_anchors) {
    return plain(ErrorCode::invalid_argument, "anchors must hold between 3 and 12 corners.",
                 "Leave anchors out and Kelvo measures them; they are what a replace records, carried back by "
                 "feature.edit.");
  }
  std::map<std::uint64_t, std::vector<Vec3>> corners_by_body;  // each body's corners read once
  for (const json& item : anchors) {
    const std::string corner = item.is_object() ? item.value("corner", std::string()) : std::string();
    const json at = item.is_object() ? item.value("at", json::object()) : json::object();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(corner);
    const bool point = at.is_object() && at.contains("x") && at.contains("y") && at.contains("z") &&
                       at["x"].is_number() && at["y"].is_number() && at["z"].is_number();
    if (!id || id->kind != doc::EntityKind::vertex || !id->owner || !point) {
      return plain(ErrorCode::invalid_argument, "An anchor must be {corner: \"vx:...\", at: {x, y, z}}.",
                   "Leave anchors out and Kelvo measures them.");
    }
    const doc::Body* body = call.document.find_body(entity_text(doc::EntityKind::body, *id->owner));
    std::optional<std::uint64_t> index;
    const std::vector<Vec3>* corners = nullptr;
    if (body && call.in_subtree.contains(body->occurrence)) {
      index = body->vertex_index_of(id->index);
      auto [at, fresh] = corners_by_body.try_emplace(body->number);
      if (fresh) at->second = corners_of(body->brep_solid());
      corners = &at->second;
    }
    if (!index || !corners || *index >= corners->size()) {
      return plain(ErrorCode::result_invalid,
                   "Anchor " + corner + " is not a corner of " + oc + " as it stands, so where it sits cannot be "
                                        "measured.",
                   "Edit this replacement and leave anchors out so they are measured again, or undo what changed the "
                   "part.",
                   {corner, oc});
    }
    call.anchor_to.push_back((*corners)[*index]);
    call.anchor_from.push_back({at["x"].get<double>(), at["y"].get<double>(), at["z"].get<double>()});
  }
  call.tolerance = assembly::fit_tolerance(call.anchor_from);
  return std::nullopt;
}

bool placed_by_component_command(const doc::Document& document, const std::vector<const doc::Body*>& bodies) {
  static const std::set<std::string> placing = {"assembly.place_component", "assembly.insert_component",
                                                "assembly.insert_standard_part", "assembly.mirror_component",
                                                "assembly.replace_component"};
  return std::all_of(bodies.begin(), bodies.end(), [&](const doc::Body* body) {
    const doc::Feature* feature = document.find_feature(body->feature_number);
    return feature && placing.contains(feature->command);
  });
}

std::string six_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

std::optional<Outcome> measured_anchors(Call& call) {
  const std::string& oc = call.occurrence;
  const std::string changed_hint =
      "Undo the change to the placed part, or place the other part with assembly.place_component instead.";
  // Reference corners per old body: from the part's own recipe, or from the document as it stood
  // when the placement was made.
  std::vector<std::vector<Vec3>> references(call.old_bodies.size());
  const bool from_recipe = placed_by_component_command(call.document, call.old_bodies);
  std::optional<doc::Document> scratch;
  if (from_recipe) {
    assembly::ComponentBuild own = cached_component_build(call.old_component->source, call.old_component->name,
                                                          call.context, *call.context.registry);
    if (own.failed() || own.bodies.size() != call.old_bodies.size()) {
      return Outcome::failure(make_error_with_entities(
          ErrorCode::result_invalid, own_part_failed, own_part_failed_hint,
          {{"id", oc}, {"hasFailure", own.failed() ? "yes" : "no"}, {"failure", own.failed() ? own.failure_details : json("")}},
          {oc}));
    }
    for (std::size_t i = 0; i < own.bodies.size(); ++i) {
      if (own.bodies[i].shape) references[i] = corners_of(*own.bodies[i].shape);
    }
  } else {
    if (call.context.replaying_recipe()) {
      return plain(ErrorCode::result_invalid,
                   "A replacement replayed without its anchors cannot measure where " + oc + " sits.",
                   "Keep the anchors this replacement recorded when editing it - query.features reports them.", {oc});
    }
    PrefixRebuild rebuilt = rebuild_through_feature(call.context, *call.context.registry, call.placement->feature.value);
    if (!rebuilt.document) {
      const json failure = rebuilt.record_missing
                               ? message_payload("The record that placed it is not in this document's recipe",
                                                 "replace_component.placing_record_missing", json::object())
                           : rebuilt.failure_payload.is_object() ? rebuilt.failure_payload
                                                                 : json{{"message", rebuilt.failure}};
      return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, prefix_failed, prefix_failed_hint,
                                                       {{"id", oc}, {"failure", failure}}, {oc}));
    }
    scratch = std::move(rebuilt.document);
  }

  std::vector<Vec3> from;
  std::vector<Vec3> to;
  std::vector<std::string> ids;
  for (std::size_t b = 0; b < call.old_bodies.size(); ++b) {
    const doc::Body& body = *call.old_bodies[b];
    const std::vector<Vec3> current = corners_of(body.brep_solid());
    const doc::Body* then = scratch ? scratch->find_body(body.id) : nullptr;
    if (scratch && then) references[b] = corners_of(then->brep_solid());
    if (references[b].size() != current.size() || current.size() != body.vertex_numbers.size()) {
      return plain(ErrorCode::result_invalid,
                   oc + " has been changed since it was placed (" + body.id + " has " + std::to_string(current.size()) +
                       " corners where its part has " + std::to_string(references[b].size()) +
                       "), so where it sits cannot be measured.",
                   changed_hint, {oc, body.id});
    }
    for (std::size_t v = 0; v < current.size(); ++v) {
      const std::uint64_t stable = body.vertex_numbers[v];
      std::optional<std::uint64_t> at = stable;
      if (then) at = then->vertex_index_of(stable);
      if (!at || *at >= references[b].size()) continue;
      from.push_back(references[b][*at]);
      to.push_back(current[v]);
      ids.push_back(body.vertex_id(v));
    }
  }
  call.tolerance = assembly::fit_tolerance(from);
  const RigidFit all = assembly::fit_rigid_motion(from, to);
  if (all.collinear) {
    return plain(ErrorCode::result_invalid,
                 oc + "'s corners all lie on one line, so how far it has been turned cannot be measured.",
                 "Place the other part with assembly.place_component and move it there with feature.move.", {oc});
  }
  if (all.deviation > call.tolerance) {
    return plain(ErrorCode::result_invalid,
                 oc + " has been changed since it was placed (a corner sits " + six_decimals(all.deviation) +
                     " mm from where moving its part would put it), so where it sits cannot be measured.",
                 changed_hint, {oc});
  }
  for (std::size_t k : assembly::pick_spread_corners(to, max_anchors)) {
    call.anchor_from.push_back(from[k]);
    call.anchor_to.push_back(to[k]);
    call.recorded_anchors.push_back({{"corner", ids[k]}, {"at", vec_json(from[k])}});
    if (std::optional<std::string> key = call.document.reference_key_of(ids[k]); key && !key->empty()) {
      call.reference_keys[ids[k]] = *key;
    }
  }
  return std::nullopt;
}

std::optional<Outcome> fit_pose(Call& call) {
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  if (const json* anchors = fields.anchors.find(call.args)) {
    if (std::optional<Outcome> refused = given_anchors(call, *anchors)) return refused;
  } else if (std::optional<Outcome> refused = measured_anchors(call)) {
    return refused;
  }
  call.fit = assembly::fit_rigid_motion(call.anchor_from, call.anchor_to);
  if (call.fit.collinear || call.fit.deviation > call.tolerance) {
    return plain(ErrorCode::result_invalid,
                 call.occurrence + " has been changed since this replacement was made, so where it sits cannot be "
                                   "measured.",
                 "Edit this replacement and leave anchors out so they are measured again, or undo what changed the "
                 "part.",
                 {call.occurrence});
  }
  call.pose = assembly::pose_frame(call.fit);
  return std::nullopt;
}

// --- The new part --------------------------------------------------------------------------------

std::optional<Outcome> build_new_part(Call& call) {
  call.build = build_component_from_recipe(call.recipe, call.new_name, call.context, *call.context.registry);
  if (call.build.failed()) {
    const std::string subject = call.file_call ? (call.new_name.empty() ? "unnamed" : "named") : "component";
    return Outcome::failure(make_error_with_entities(
        ErrorCode::result_invalid, replay_failed, call.file_call ? replay_failed_hint_file : replay_failed_hint,
        {{"subject", subject},
         {"name", call.new_name},
         {"id", call.file_call ? std::string() : call.component_text},
         {"failure", call.build.failure_details}},
        call.new_entities));
  }
  if (call.build.bodies.empty()) {
    return plain(ErrorCode::result_invalid, call.subject + " produced no geometry, so there is nothing to put there.",
                 "Replace with a part that has a body.", call.new_entities);
  }
  return std::nullopt;
}

std::optional<Outcome> place_new_part(Call& call, const PlaneFrame& pose) {
  std::vector<const kernel::Solid*> solids;
  for (const doc::ResultBody& body : call.build.bodies) {
    if (!body.shape || body.shape->shape.face_count() == 0) {
      return plain(ErrorCode::invalid_argument,
                   call.subject + " is not an exact solid, and only exact parts can be put in a placement's place.",
                   "Convert it with body.from_mesh first.", call.new_entities);
    }
    solids.push_back(body.shape.get());
  }
  kernel::KernelError error;
  const bool jointed = std::any_of(call.document.joints().begin(), call.document.joints().end(),
                                   [&](const doc::Joint& joint) { return call.touches(joint); });
  call.placed = assembly::place_part(solids, assembly::identity_frame(), pose, error, jointed);
  if (error.reports_failure()) {
    std::vector<std::string> entities = call.new_entities;
    entities.push_back(call.occurrence);
    return Outcome::failure(make_error_with_entities(
        ErrorCode::kernel_op_failed, pose_failed, pose_failed_hint,
        {{"part", call.subject}, {"placement", call.occurrence}, {"reason", kernel::kernel_error_message(error)}},
        std::move(entities)));
  }
  return std::nullopt;
}

// --- Joints across the swap ----------------------------------------------------------------------

std::optional<Outcome> joint_refusal(std::optional<assembly::ReplaceRefusal> refused) {
  if (!refused) return std::nullopt;
  if (!refused->message_template) {
    return plain(refused->code, std::move(refused->message), std::move(refused->hint), std::move(refused->entities));
  }
  Error error = make_error_with_entities(refused->code, *refused->message_template, *refused->hint_template,
                                         std::move(refused->args), std::move(refused->entities));
  return Outcome::failure(refused->details.is_null() ? std::move(error)
                                                     : with_details(std::move(error), std::move(refused->details)));
}

std::optional<Outcome> joints_across(Call& call) {
  assembly::ReplacedPlacement swap;
  swap.occurrence = call.occurrence;
  swap.placement = call.placement->number;
  swap.subtree = call.subtree;
  swap.in_subtree = call.in_subtree;
  swap.subject = call.subject;
  swap.unnamed_file_part = call.file_call && call.new_name.empty();
  swap.new_entities = call.new_entities;
  swap.new_part_holds_grounded =
      std::any_of(call.build.import.occurrences.begin(), call.build.import.occurrences.end(),
                  [](const doc::ImportedOccurrence& inner) { return inner.grounded; });
  swap.drop = call.drop;
  swap.resolve = call.resolve;
  swap.tolerance = call.tolerance;
  if (!call.resolve.empty()) {
    if (auto refused = joint_refusal(assembly::resolve_replaced_joints(call.document, swap, call.placed.faces, call.joints))) {
      return refused;
    }
    const Vec3& move = call.joints.move;
    if (move.x != 0.0 || move.y != 0.0 || move.z != 0.0) {
      call.pose.origin = add3(call.pose.origin, move);
      if (std::optional<Outcome> refused = place_new_part(call, call.pose)) return refused;
    }
  }
  return joint_refusal(assembly::carry_replaced_joints(call.document, swap, call.placed.faces, call.joints));
}

// --- The step ------------------------------------------------------------------------------------

Outcome apply(Call& call) {
  doc::Document& document = call.document;
  const std::string& oc = call.occurrence;
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  const bool had_anchors = fields.anchors.present(call.context.args);

  std::vector<std::string> retired;
  for (const doc::Body* body : call.old_bodies) retired.push_back(body->id);
  std::vector<std::string> retired_occurrences;
  for (std::size_t i = 1; i < call.subtree.size(); ++i) retired_occurrences.push_back(occurrence_text(call.subtree[i]));

  json recorded = call.context.args;
  if (!had_anchors) recorded["anchors"] = call.recorded_anchors;
  if (call.by_path) {
    recorded.erase("path");
    recorded["content"] = base64url_encode(call.source.fileBytes);
    if (!recorded.contains("name") && !call.new_name.empty()) recorded["name"] = call.new_name;
  }
  json feature_args = recorded;
  if (call.file_call) {
    feature_args.erase("content");
    feature_args["bytes"] = call.source.fileBytes.size();
    if (call.by_path) feature_args["path"] = call.context.args["path"];
  }

  const std::uint64_t feature = document.next_entity_number();
  doc::ComponentReplacement replacement;
  replacement.occurrence = call.placement->number;
  if (call.file_call) {
    doc::Component made;
    made.name = call.new_name;
    made.source = call.recipe;
    made.metadata = call.build.metadata;
    replacement.new_component = std::move(made);
  } else {
    replacement.component = call.new_component->number;
  }
  for (doc::ResultBody& body : call.build.bodies) body.feature_number = feature;
  replacement.bodies = std::move(call.build.bodies);
  replacement.import = std::move(call.build.import);
  replacement.from_frame = assembly::identity_frame();
  replacement.to_frame = call.pose;
  replacement.shapes = std::move(call.placed.solids);
  for (const kernel::MotionHistory& history : call.placed.histories) {
    replacement.element_keys.push_back({history.faces, history.edges, history.vertices});
  }
  replacement.joint_resolutions = call.joints.repoints;
  replacement.dropped_joints = call.drop;
  replacement.feature = feature;
  replacement.arguments = std::move(feature_args);
  replacement.options = call.context.step<doc::StepOptions>();
  replacement.options.label = "Replace " + call.old_component->name + " " +
                              std::to_string(document.occurrence_ordinal(*call.placement)) + " with " +
                              (call.new_name.empty() ? std::string("a part from a file") : call.new_name);
  const std::uint64_t placement_number = call.placement->number;
  const std::vector<std::string> ids = doc::replace_component(document, std::move(replacement));
  if (ids.empty()) {
    return plain(ErrorCode::result_invalid, "The document refused to replace " + oc + ".",
                 "Call query.tree and try again.", {oc});
  }
  const doc::Occurrence* kept = document.occurrences().find(placement_number);
  const std::string component_id = call.file_call ? entity_text(doc::EntityKind::component, kept->component.value)
                                                  : call.component_text;

  json face_ids = json::object();
  for (const std::string& id : ids) {
    json faces = json::array();
    if (const doc::Body* body = document.find_body(id)) {
      for (std::size_t i = 0; i < body->brep_solid().shape.face_count(); ++i) faces.push_back(body->face_id(i));
    }
    face_ids[id] = std::move(faces);
  }
  json joints = json::array();
  for (json entry : call.joints.carried) {
    const doc::Joint* joint = document.joints().find(doc::parse_entity_id(entry["jointId"].get<std::string>())->index);
    if (joint) entry["now"] = joint->parent.value == placement_number ? joint->parent_origin : joint->child_origin;
    joints.push_back(std::move(entry));
  }
  json result{{"occurrenceId", oc},
              {"featureId", entity_text(doc::EntityKind::feature, feature)},
              {"changed", true},
              {"bodyIds", ids},
              {"retiredBodyIds", retired},
              {"retiredOccurrenceIds", retired_occurrences},
              {"faceIds", std::move(face_ids)},
              {"joints", joints},
              {"droppedJoints", call.joints.dropped},
              {"resolvedJoints", call.joints.resolved},
              {"moved", vec_json(call.joints.move)},
              {"deviation", call.fit.deviation}};
  if (call.file_call) result["componentId"] = component_id;

  std::vector<std::string> changed_bodies = retired;
  changed_bodies.insert(changed_bodies.end(), ids.begin(), ids.end());
  std::vector<Event> events{Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", oc}}},
                            Event{"geometry.changed", {{"bodyIds", changed_bodies}}}};
  if (!joints.empty()) {
    events.push_back(Event{"joint.changed", {{"jointId", joints[0]["jointId"]}}});
  } else if (!call.joints.dropped.empty()) {
    events.push_back(Event{"joint.changed", {{"jointId", call.joints.dropped[0]["jointId"]}}});
  }
  Outcome outcome = Outcome::success(std::move(result), std::move(events));
  if (!had_anchors || call.by_path) outcome.recordedArgs = std::move(recorded);
  if (!had_anchors) outcome.labels = call.reference_keys;
  return outcome;
}

Outcome replace_component(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  Call call{context, *slot.document, context.args};
  if (std::optional<Outcome> refused = check_arguments(call)) return std::move(*refused);
  if (std::optional<Outcome> refused = check_placement(call)) return std::move(*refused);
  if (!call.file_call && call.new_component->number == call.placement->component.value) {
    return Outcome::success(
        {{"occurrenceId", call.occurrence}, {"changed", false}, {"bodyIds", json::array()}, {"retiredBodyIds", json::array()}});
  }
  call.subtree = call.document.occurrence_subtree(call.placement->number);
  call.in_subtree.insert(call.subtree.begin(), call.subtree.end());
  for (auto* check : {check_inner_and_ancestors, check_joint_lists, check_old_bodies, read_file, fit_pose,
                      build_new_part}) {
    if (std::optional<Outcome> refused = check(call)) return std::move(*refused);
  }
  if (std::optional<Outcome> refused = place_new_part(call, call.pose)) return std::move(*refused);
  if (std::optional<Outcome> refused = joints_across(call)) return std::move(*refused);
  return apply(call);
}

}  // namespace assembly_replace_component_detail

CommandDef assembly_replace_component() {
  using namespace assembly_replace_component_detail;
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  return {
      .name = "assembly.replace_component",
      .summary =
          "Swap the part in a placement for another component, keeping the placement where it is. The new part goes "
          "exactly where the old one sits relative to its own design - if the old part was moved 50 mm and turned 90 "
          "degrees from where its file built it, the new one is moved and turned the same way - so two versions of a "
          "part modelled at the same origin swap in place. The placement keeps its id, its grounded flag, its paint "
          "and every joint: a joint carries across when the new part has a face of the same kind (flat or round) "
          "giving the same joint position and direction, and is re-pointed to it with nothing moving; when it has "
          "none, the swap is refused and names the joint - send it in dropJoints to delete it with the swap instead, "
          "or (when the placement is the joint's child) in resolveJoints to move the new part onto its nearest face "
          "of the same kind. The new part is a component of this document, or a .kelvo file (path or content), which "
          "becomes a new component in the same step; either may be a sub-assembly, whose parts are placed inside the "
          "placement, all moved together. A placement that is itself a sub-assembly is replaced whole, the parts "
          "inside it retired with it. The old bodies are replaced by new ones (the reply lists both). One timeline "
          "feature and one undo; feature.edit can swap it again and feature.suppress puts the old part back.",
      .schema = object_schema({fields.occurrence, fields.component, fields.path, fields.content, fields.name,
                               fields.anchors, fields.drop_joints, fields.resolve_joints, fields.group}),
      .handler = replace_component,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
