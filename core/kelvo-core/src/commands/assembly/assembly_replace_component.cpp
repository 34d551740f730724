// assembly.replace_component: a placement shows another part. The checks, the pose and the joints
// are the assembly library's; between its stages this file reads the file named, builds the parts
// from their recipes, and at the end applies the step and writes the reply. A pose fitted from
// measured corners is recorded as anchors so that a rebuild finds the placement again wherever it
// has been moved since.
#include <algorithm>
#include <filesystem>

#include "assembly/link_chain.hpp"
#include "assembly/part_replacement.hpp"
#include "assembly_shared.hpp"
#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "component_frame/component_build.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "component_frame/component_file.hpp"
#include "component_frame/prefix_rebuild.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/file_arguments.hpp"
#include "kelvo/messages.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_replace_component_detail {

// Passed both to the early check of the import source and to the later read of it, so both
// describe the expected file in the same words.
constexpr std::string_view format = "Kelvo document";

// The subject picks the opening words: "unnamed" for a file part without a name, "named" for one
// with a name, and any other value falls to the form that shows the component's ID.
constexpr MessageTemplate replay_failed{
    "replace_component.replay_failed",
    "{subject, select, unnamed {The part in that file} named {\"{name}\"} other {{id}}} could not be built: "
    "{failure}."};
constexpr MessageTemplate replay_failed_hint_file{
    "replace_component.replay_failed.hint_file",
    "Open the file on its own with doc.open to see which operation fails, and save it again from this build."};
constexpr MessageTemplate replay_failed_hint{"replace_component.replay_failed.hint",
                                             "Replace with a component whose recipe still builds."};
// This covers two cases. With hasFailure "yes" the build's own failure follows the colon; with
// "no" the part did build, but with a different number of bodies than the placement holds, and the
// sentence simply ends.
constexpr MessageTemplate own_part_failed{
    "replace_component.own_part_rebuild_failed",
    "{id}'s own part could not be rebuilt to measure where it sits{hasFailure, select, yes {: {failure}} other {.}}"};
constexpr MessageTemplate own_part_failed_hint{"replace_component.own_part_rebuild_failed.hint",
                                               "Replace a placement whose part still builds."};
constexpr MessageTemplate prefix_failed{"replace_component.prefix_rebuild_failed",
                                        "Where {id} was made could not be rebuilt: {failure}"};
constexpr MessageTemplate prefix_failed_hint{"replace_component.prefix_rebuild_failed.hint",
                                             "Fix what the message names, then replace it again."};

// The members of one measured anchor, and of where its component has the corner.
struct AnchorAtMembers {
  // The same three fields serve the schema and the reading of an anchor. All are required, since a
  // point that lacks one coordinate cannot be used in a fit.
  NumberField x{"x", {{"type", "number"}}, true};
  NumberField y{"y", {{"type", "number"}}, true};
  NumberField z{"z", {{"type", "number"}}, true};
};

// These names are used three times: in the schema, when anchors are read by anchor_entry, and when
// replace_now writes measured anchors. That is what lets a recorded anchor be read back on replay.
struct AnchorMembers {
  SchemaField corner{"corner", {{"type", "string"}}, true};
  SchemaField at{"at",
                 [] {
                   const AnchorAtMembers& at = argument_fields<AnchorAtMembers>();
                   return object_schema({at.x, at.y, at.z});
                 }(),
                 true};
};

// At least three anchors are asked for, because three corners that are not in one line are the
// fewest points that fix both a position and a turn in space.
json anchors_schema() {
  const AnchorMembers& anchor = argument_fields<AnchorMembers>();
  return {{"type", "array"},
          {"minItems", 3},
          {"description",
           "Leave this out. It is what Kelvo measures and records - corners of the placed part, each with where its own "
           "component has it - so that rebuilding the model finds the placement again wherever it has been moved "
           "since; feature.edit carries it back as query.features reports it."},
          {"items", object_schema({anchor.corner, anchor.at})}};
}

// Only occurrence is marked required. That exactly one of component, path and content must be sent
// is a rule between fields, so it is left to the checks made on the request and not stated field
// by field.
struct ReplaceComponentArguments {
  TextField occurrence{"occurrence",
                       "The placement to change, e.g. \"oc:2\" - query.tree lists every placement in the Placements "
                       "folder. It keeps its id, its grounded flag, its paint and its joints; only the part in it "
                       "changes. A placement inside a sub-assembly is replaced in that copy only; one that holds "
                       "placements of its own (a sub-assembly) is replaced whole: the parts inside it go with it (the "
                       "reply's retiredOccurrenceIds), and a joint on one of them carries onto the placement itself.",
                       {.required = true}};
  TextField component{
      "component",
      "The component to put there, e.g. \"cp:3\" - any part in this document, which each placement in query.tree "
      "names as its componentId. It may be a sub-assembly: its parts are placed inside this placement. Naming the "
      "component the placement already shows changes nothing. Send this, or path or content for a part in a .kelvo "
      "file - exactly one."};
  TextField path{"path",
                 "Absolute path of a .kelvo file whose part goes there instead - a NEW component is made from it "
                 "in the same step (the reply names its componentId) and its bytes are kept in this document, "
                 "so the file is not needed again. Send this, content or component, never two."};
  // This limit is on the base64 text. The number of bytes is limited separately, by
  // kMaxDocumentFileBytes, when the source is read.
  TextField content{"content",
                    "The .kelvo file's bytes, base64 (either alphabet), for a caller with the part in hand and no file "
                    "on this machine; path's meaning otherwise.",
                    {.most_characters = kMostFileCharacters}};
  TextField name{"name", "What to call the component made from path or content. Defaults to the file's own name; a "
                         "content call with no name is numbered. Only with path or content."};
  SchemaField anchors{"anchors", anchors_schema()};
  TextListField drop_joints{
      "dropJoints",
      "Joints on this placement, or on a part inside it, to DELETE with the swap, e.g. [\"jt:1\"] - for a joint the "
      "new part has no matching face for, which otherwise refuses the swap (the refusal names the exact list to "
      "send). Each named joint goes whether or not it would have carried across, nothing moves, and undo brings it "
      "back. Joint the new part afresh with assembly.create_joint afterwards."};
  TextListField resolve_joints{
      "resolveJoints",
      "Joints that hold this placement as their CHILD to RE-SOLVE, e.g. [\"jt:1\"] - for a new part whose mating "
      "face is not where the old one's was (a longer pin): the new part is MOVED, without turning, so its nearest "
      "face of the same kind (flat or round, facing the same way, the same radius) lands where the joint stood, and "
      "the joint is re-pointed to it. Every named joint must ask for the same move; a grounded placement, one in a "
      "rigid group, and a joint whose PARENT this is are refused. The reply's moved says how far it went."};
  SchemaField group{"group", group_schema()};
};

// Nothing is refused here; odd input is kept so that later checks can quote it. Each entry holds
// the usable text and a form to show: ["jt:1", 7] gives jt:1 shown in quotes, and an empty text
// shown as 7. A value that is not a list comes back with is_list false and no entries.
assembly::JointList joint_list(const TextListField& field, const json& args) {
  assembly::JointList listed;
  const json* value = field.find(args);
  if (!value) return listed;
  listed.is_list = value->is_array();
  if (!listed.is_list) return listed;
  for (const json& entry : *value) {
    const bool text = entry.is_string();
    const std::string held = text ? entry.get<std::string>() : std::string();
    listed.entries.push_back({held, text && !held.empty() ? "\"" + held + "\"" : entry.dump()});
  }
  return listed;
}

// A malformed item still gives an anchor, with the corner or the point left unset, so the list
// keeps its length and order and the fit can judge each entry where it stands.
assembly::AnchorEntry anchor_entry(const json& item) {
  const AnchorMembers& members = argument_fields<AnchorMembers>();
  const AnchorAtMembers& axes = argument_fields<AnchorAtMembers>();
  assembly::AnchorEntry anchor;
  if (!item.is_object()) return anchor;
  if (const json* corner = members.corner.find(item); corner && corner->is_string()) {
    anchor.corner = corner->get<std::string>();
  }
  const json* at = members.at.find(item);
  if (!at || !at->is_object()) return anchor;
  const std::optional<double> x = axes.x.find(*at), y = axes.y.find(*at), z = axes.z.find(*at);
  // The point is set whole or not at all. With only x and y sent, at stays unset instead of taking
  // a zero for z.
  if (!x || !y || !z) return anchor;
  anchor.at = Vec3{*x, *y, *z};
  return anchor;
}

// Only translates the arguments into the library's form and judges nothing; check_replace_request
// does that afterwards. replace_component also calls it just to learn whether a file is involved,
// so it must stay free of side effects.
assembly::ReplaceRequest replace_request(const json& args) {
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  assembly::ReplaceRequest request;
  request.occurrence = fields.occurrence.find(args);
  if (const json* component = member_of(fields.component, args)) {
    // A component that is not a string is kept as its JSON text, so 3 becomes "3". The request
    // then still shows that one was sent, and a refusal can quote it.
    request.component = component->is_string() ? component->get<std::string>() : component->dump();
  }
  // Path and content are treated as one kind of request from here on. Which of the two was sent
  // matters again only when the file is read and when the arguments are recorded.
  request.from_file = fields.path.present(args) || fields.content.present(args);
  request.name_given = fields.name.present(args);
  request.drop_joints = joint_list(fields.drop_joints, args);
  request.resolve_joints = joint_list(fields.resolve_joints, args);
  if (const json* anchors = fields.anchors.find(args)) {
    // The list is created before its type is tested, so an anchors value that is not an array
    // becomes an empty list instead of a missing one. It then goes to fit_given_anchors and does
    // not set off a new measurement.
    request.anchors.emplace();
    if (anchors->is_array()) {
      for (const json& item : *anchors) request.anchors->push_back(anchor_entry(item));
    }
  }
  return request;
}

// Adds to an ordinary refusal the joint lists that the caller can send back to get past it.
// resolveJoints is included only when it has entries, so its absence means that no joint can be
// solved that way.
Outcome replace_refusal(assembly::ReplaceRefusal refused) {
  Outcome outcome = assembly_refusal(std::move(refused.refusal));
  if (refused.lists) {
    json details{{"dropJoints", refused.lists->drop_joints}};
    if (!refused.lists->resolve_joints.empty()) details["resolveJoints"] = refused.lists->resolve_joints;
    outcome.error = with_details(std::move(outcome.error), std::move(details));
  }
  return outcome;
}

json vec_json(const Vec3& v) { return point_json(v.x, v.y, v.z); }

// The file's part, read and held until the new part is built: its replay may read further documents
// inside this one.
struct FilePart {
  ImportSource source;
  json recipe;
  // Set only for a path call. Content has no place on disk to follow, so the checks for a cycle
  // and for too much expansion are skipped when this is empty.
  std::optional<assembly::LinkedRead> read;
};

// Returns nothing on success, with file filled in. The path is checked first, then the bytes are
// read, then the recipe is taken from them, and the cycle question comes last. args is not const,
// because a content argument is decoded inside it.
std::optional<Outcome> read_file_part(Context& context, json& args, FilePart& file) {
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  if (const std::optional<std::string> path = fields.path.find(args)) {
    // Created inside the caller's FilePart and not as a local, so that it is still there when
    // replace_now builds the part from the recipe.
    file.read.emplace(std::filesystem::path(*path), context.document_slot().file_path);
    if (file.read->refusal()) return assembly_refusal(*file.read->refusal());
  }
  if (std::optional<Outcome> refused =
          read_import_source(args, "kelvo", {"kelvo"}, format, file.source, kMaxDocumentFileBytes)) {
    return refused;
  }
  if (std::optional<Outcome> refused = read_component_document(file.source.fileBytes, file.recipe)) return refused;
  if (std::optional<assembly::AssemblyRefusal> cycle = file.read ? file.read->cycle() : std::nullopt) {
    return assembly_refusal(std::move(*cycle));
  }
  return std::nullopt;
}

// Finds where the old part sits relative to its own design, by comparing the placement's bodies
// with a reference. If the placement came from a recipe, the reference is that recipe built again;
// otherwise it is the document rebuilt up to the feature that made the placement.
std::optional<Outcome> measure_pose(Context& context, const doc::Document& document, const assembly::ReplacePlan& plan,
                                    assembly::FittedPose& pose) {
  const std::string& oc = plan.occurrence;
  assembly::PoseReference reference;
  // own and rebuilt are declared outside the branches because reference keeps pointers into them,
  // and assembly::measure_pose follows those pointers further down. Moved into the branches, they
  // would be destroyed before that call.
  assembly::ComponentBuild own;
  PrefixRebuild rebuilt;
  if (assembly::placed_from_recipe(document, plan)) {
    own = cached_component_build(
        doc::recorded_json(plan.old_component->source), plan.old_component->name, context, *context.registry);
    // The number of bodies must match too, since the placement is measured against this build. If
    // the recipe now gives two bodies and the placement holds three, the replacement is refused
    // even though the build succeeded.
    if (own.failed() || own.bodies.size() != plan.old_bodies.size()) {
      return Outcome::failure(make_error_with_entities(
          ErrorCode::result_invalid, own_part_failed, own_part_failed_hint,
          {{"id", oc}, {"hasFailure", own.failed() ? "yes" : "no"}, {"failure", own.failed() ? doc::recorded_json(own.failure_details) : json("")}},
          {oc}));
    }
    reference.own_bodies = &own.bodies;
  } else {
    // During a recipe replay the document is not rebuilt from inside the replay. A step that gets
    // here then has no anchors to place it by, so it is refused.
    if (context.replaying_recipe()) return assembly_refusal(assembly::replayed_without_anchors(plan));
    // Stops at the feature that made the placement, so the reference shows the part as it was
    // placed, before later features moved it.
    rebuilt = rebuild_through_feature(context, *context.registry, plan.placement->feature.value);
    if (!rebuilt.document) {
      // The reason is taken from the best source there is: a fixed message if the placing record
      // is missing, then the structured payload, and last the plain failure text wrapped as a
      // message.
      const json failure = rebuilt.record_missing
                               ? message_payload("The record that placed it is not in this document's recipe",
                                                 "replace_component.placing_record_missing", json::object())
                           : rebuilt.failure_payload.is_object() ? rebuilt.failure_payload
                                                                 : json{{"message", rebuilt.failure}};
      return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, prefix_failed, prefix_failed_hint,
                                                       {{"id", oc}, {"failure", failure}}, {oc}));
    }
    reference.then = &*rebuilt.document;
  }
  if (auto refused = assembly::measure_pose(document, plan, reference, pose)) {
    return assembly_refusal(std::move(*refused));
  }
  return std::nullopt;
}

// Runs in stages: check the request, plan, read the part, find the pose, build the new part, fit
// it and its joints, and only then apply. Each stage up to the fit can refuse before
// doc::replace_component is called. The plan holds pointers to entities of the document, so
// whatever is needed from them later is copied out before that call.
Outcome replace_now(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const ReplaceComponentArguments& fields = argument_fields<ReplaceComponentArguments>();
  json args = context.args;  // a content is decoded where it lies, so the handler works on its own copy
  // Made while args is still as it was sent, before reading the file can decode content in place.
  const assembly::ReplaceRequest request = replace_request(args);
  if (auto refused = assembly::check_replace_request(request)) return assembly_refusal(std::move(*refused));
  // Only the source arguments are checked at this point. The file itself is read after planning,
  // so a request that is refused there, or that changes nothing, never costs a file read.
  if (request.from_file) {
    if (std::optional<Outcome> refused = check_import_source(args, format)) return std::move(*refused);
  }
  assembly::ReplacePlan plan;
  if (auto refused = assembly::plan_replacement(document, request, plan)) return assembly_refusal(std::move(*refused));
  const std::string& oc = plan.occurrence;
  if (plan.unchanged) {
    Outcome unchanged = Outcome::success(
        {{"occurrenceId", oc}, {"changed", false}, {"bodyIds", json::array()}, {"retiredBodyIds", json::array()}});
    // Nothing changes, so nothing joins the timeline: replayed after the step that made the
    // placement was undone and discarded, the record would name a placement no longer there.
    unchanged.unrecorded = true;
    return unchanged;
  }

  FilePart file;
  assembly::NewPart part;
  if (request.from_file) {
    if (std::optional<Outcome> refused = read_file_part(context, args, file)) return std::move(*refused);
    part = assembly::file_part(file.source.sourceName);
  } else {
    part = assembly::component_part(plan, request);
  }
  // file.recipe is stored again as the new component's source further down, so it must not be
  // moved from or changed in between.
  const json& recipe = request.from_file ? file.recipe : doc::recorded_json(plan.new_component->source);

  assembly::FittedPose pose;
  // Given anchors take the place of the whole measurement. This is the way a replayed step goes,
  // because the anchors measured on the first run are written into its recorded arguments below.
  if (request.anchors) {
    if (auto refused = assembly::fit_given_anchors(document, plan, *request.anchors, pose)) {
      return assembly_refusal(std::move(*refused));
    }
  } else if (std::optional<Outcome> refused = measure_pose(context, document, plan, pose)) {
    return std::move(*refused);
  }

  // Built only once the pose is known, so a placement that cannot be located is refused before the
  // new part's recipe is replayed.
  assembly::ComponentBuild build = build_component_from_recipe(recipe, part.name, context, *context.registry);
  if (build.failed()) {
    // A path read is first asked whether it expanded too far. If it did, that is the real cause,
    // and it is reported in place of the general message that the part could not be built.
    if (std::optional<assembly::AssemblyRefusal> too_far = file.read ? file.read->expanded_too_far() : std::nullopt) {
      return assembly_refusal(std::move(*too_far));
    }
    // The value "component" has no branch of its own in the message, so it falls to "other" and
    // the component's ID is shown.
    const std::string subject = part.from_file ? (part.name.empty() ? "unnamed" : "named") : "component";
    return Outcome::failure(make_error_with_entities(
        ErrorCode::result_invalid, replay_failed, part.from_file ? replay_failed_hint_file : replay_failed_hint,
        {{"subject", subject},
         {"name", part.name},
         {"id", part.from_file ? std::string() : *request.component},
         {"failure", doc::recorded_json(build.failure_details)}},
        part.entities));
  }
  // Worked out here because build.import is moved into the replacement later. One grounded
  // placement anywhere among the imported ones is enough to make it true.
  const bool holds_grounded = std::any_of(build.import.occurrences.begin(), build.import.occurrences.end(),
                                          [](const doc::ImportedOccurrence& inner) { return inner.grounded; });
  assembly::PlacedPart placed;
  assembly::JointPasses joints;
  // Fills placed with the moved solids and joints with the outcome for each joint. Its refusal may
  // carry joint lists for the caller to send back, which is why it goes through replace_refusal
  // and not assembly_refusal.
  if (auto refused = assembly::fit_new_part(document, plan, part, build.bodies, holds_grounded, pose, placed, joints)) {
    return replace_refusal(std::move(*refused));
  }

  // The IDs are copied as text before the swap, because old_bodies points at bodies that the
  // replacement retires.
  std::vector<std::string> retired;
  for (const doc::Body* body : plan.old_bodies) retired.push_back(body->id);
  std::vector<std::string> retired_occurrences;
  // Starts at 1 because the first entry is the placement itself, which keeps its ID. A subtree of
  // 2, 5, 6 retires oc:5 and oc:6, and a placement with nothing inside it retires none.
  for (std::size_t i = 1; i < plan.subtree.size(); ++i) {
    retired_occurrences.push_back(entity_text(doc::EntityKind::occurrence, plan.subtree[i]));
  }

  const bool had_anchors = request.anchors.has_value();
  const bool by_path = fields.path.present(context.args);
  // Starts from context.args and not from args, whose content may have been decoded in place. Two
  // versions are made from it: recorded, which has all that a replay needs, and feature_args, a
  // shorter one kept with the feature.
  json recorded = context.args;
  if (!had_anchors) {
    const AnchorMembers& members = argument_fields<AnchorMembers>();
    json anchors = json::array();
    // The measured corners are stored with the step, so that a replay fits the pose from them and
    // has no need to rebuild the earlier document.
    for (const assembly::Anchor& anchor : pose.measured) {
      anchors.push_back({{members.corner.name(), anchor.corner}, {members.at.name(), vec_json(anchor.at)}});
    }
    recorded["anchors"] = std::move(anchors);
  }
  // The path gives way to the bytes themselves, so a replay does not depend on the file. A name
  // that came from the file would be lost along with the path, so it is written in as well unless
  // the caller sent one.
  if (by_path) {
    recorded.erase("path");
    recorded["content"] = base64url_encode(file.source.fileBytes);
    if (!fields.name.present(recorded) && !part.name.empty()) recorded[fields.name.name()] = part.name;
  }
  // The feature keeps a byte count instead of the bytes, so a file of 4096 bytes appears as bytes
  // 4096, and it gets back the path that was sent. Replaying works from recorded, not from this
  // copy.
  json feature_args = recorded;
  if (part.from_file) {
    feature_args.erase("content");
    feature_args["bytes"] = file.source.fileBytes.size();
    if (by_path) feature_args[fields.path.name()] = *member_of(fields.path, context.args);
  }

  const std::uint64_t feature = document.next_entity_number();
  doc::ComponentReplacement replacement;
  replacement.occurrence = plan.placement->number;
  // Either a new component is made, with the file's recipe as its source and the metadata found by
  // the build, or the number of an existing one is given. Only one of the two members is set.
  if (part.from_file) {
    doc::Component made;
    made.name = part.name;
    made.source = doc::recorded(file.recipe);
    made.metadata = build.metadata;
    replacement.new_component = std::move(made);
  } else {
    replacement.component = plan.new_component->number;
  }
  // The bodies get the feature number before they are moved into the replacement, and the same
  // number goes into the reply.
  for (doc::ResultBody& body : build.bodies) body.feature_number = feature;
  replacement.bodies = std::move(build.bodies);
  replacement.import = std::move(build.import);
  // The movement runs from the identity frame, where the recipe builds the part, to the fitted
  // pose, which is how the new part takes over the old one's position and turn.
  replacement.from_frame = assembly::identity_frame();
  replacement.to_frame = pose.pose;
  replacement.shapes = std::move(placed.solids);
  // One entry is added per history, in the order the fit gave them, with faces, edges and vertices
  // in that order.
  for (const kernel::MotionHistory& history : placed.histories) {
    replacement.element_keys.push_back({history.faces, history.edges, history.vertices});
  }
  // Copied and not moved, as joints is still read for the reply.
  replacement.joint_resolutions = joints.repoints;
  replacement.dropped_joints = plan.drop;
  replacement.feature = feature;
  replacement.arguments = doc::recorded(std::move(feature_args));
  replacement.options = context.step<doc::StepOptions>();
  // Set after the options are taken from the context, because that assignment would overwrite it,
  // and before the swap, while the plan still describes the old part.
  replacement.options.label = assembly::replacement_label(document, plan, part);
  // Kept as a plain number so that the placement can be looked up again after the swap without
  // going through the plan's pointer.
  const std::uint64_t placement_number = plan.placement->number;
  const std::vector<std::string> ids = doc::replace_component(document, std::move(replacement));
  // An empty list of body IDs is the sign that the replacement was not applied, so no success is
  // reported and no event is sent.
  if (ids.empty()) {
    return assembly_refusal(assembly::replacement_not_applied(plan));
  }
  // Looked up afresh after the swap. A component made from a file gets its number during the
  // replacement, so its ID can be learned only from the placement that now shows it.
  const doc::Occurrence* kept = document.occurrences().find(placement_number);
  const std::string component_id =
      part.from_file ? entity_text(doc::EntityKind::component, kept->component.value) : *request.component;

  // Each new body gets an entry, and a body that cannot be found gets an empty list instead of
  // being left out, so the keys always match bodyIds.
  json face_ids = json::object();
  for (const std::string& id : ids) {
    json faces = json::array();
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id))) {
      for (std::size_t i = 0; i < body->brep_solid().shape.face_count(); ++i) faces.push_back(body->face_id(i));
    }
    face_ids[id] = std::move(faces);
  }
  // was comes from the fit, while now is read from the document after the swap. The placement may
  // be on either side of a joint: the parent origin is taken when it is the parent, otherwise the
  // child origin. If the joint is not found, the row has no now.
  json carried = json::array();
  for (const assembly::SwappedJoint& entry : joints.carried) {
    json row{{"jointId", entry.joint}, {"was", entry.was}};
    const doc::Joint* joint = document.joints().find(entry.number);
    if (joint) row["now"] = joint->parent.value == placement_number ? joint->parent_origin : joint->child_origin;
    carried.push_back(std::move(row));
  }
  json dropped = json::array();
  for (const assembly::SwappedJoint& entry : joints.dropped) {
    dropped.push_back({{"jointId", entry.joint}, {"was", entry.was}});
  }
  json result{{"occurrenceId", oc},
              {"featureId", entity_text(doc::EntityKind::feature, feature)},
              {"changed", true},
              {"bodyIds", ids},
              {"retiredBodyIds", retired},
              {"retiredOccurrenceIds", retired_occurrences},
              {"faceIds", std::move(face_ids)},
              {"joints", carried},
              {"droppedJoints", dropped},
              {"resolvedJoints", joints.resolved},
              {"moved", vec_json(joints.move)},
              {"deviation", pose.fit.deviation}};
  // Given only for a part from a file, where the caller could not know it; otherwise it is the ID
  // that the caller sent.
  if (part.from_file) result["componentId"] = component_id;

  // Holds both retired and new bodies, so that a listener to geometry.changed learns which shapes
  // went away as well as which ones appeared.
  std::vector<std::string> changed_bodies = retired;
  changed_bodies.insert(changed_bodies.end(), ids.begin(), ids.end());
  std::vector<Event> events{Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", oc}}},
                            Event{"geometry.changed", {{"bodyIds", changed_bodies}}}};
  // At most one joint event is sent, however many joints changed. It names the first joint carried
  // across, or the first one dropped if none was carried.
  if (!joints.carried.empty()) {
    events.push_back(Event{"joint.changed", {{"jointId", joints.carried[0].joint}}});
  } else if (!joints.dropped.empty()) {
    events.push_back(Event{"joint.changed", {{"jointId", joints.dropped[0].joint}}});
  }
  Outcome outcome = Outcome::success(std::move(result), std::move(events));
  // Comes after the outcome is built because it adds to the result inside it as well as to the
  // outcome itself.
  say_skipped_solids(build, outcome.result, outcome, "assembly.replace_component", part.name);
  // With anchors sent and no path, recorded is still equal to the arguments that came in, so
  // nothing needs to be set. In the other cases the changed copy must replace them.
  if (!had_anchors || by_path) outcome.recordedArgs = std::move(recorded);
  // The reference keys belong to a pose measured in this run. When the anchors were given, nothing
  // was measured here, so the labels are left alone.
  if (!had_anchors) outcome.labels = pose.reference_keys;
  return outcome;
}

// A part from a file whose recipe imports STEP or IGES files is replaced once those are read,
// beside the command thread; the replacement itself runs whole, on it, as before.
Outcome replace_component(Context& context) {
  const std::optional<std::string> path = argument_fields<ReplaceComponentArguments>().path.find(context.args);
  // Reading ahead is tried only when the context has a finish or a road and the part comes from a
  // file. A component already in the document goes straight to the replacement.
  if ((context.finish || context.road) && replace_request(context.args).from_file) {
    // A null result means there is nothing to read ahead, and the call falls through to the direct
    // replacement. Otherwise replace_now is passed on, to be run after the reads.
    if (std::shared_ptr<ExactReadsAhead> reads = part_reads_ahead(context, context.args, path, false)) {
      return after_reads_ahead(context, std::move(reads), path.value_or(""), replace_now);
    }
  }
  return replace_now(context);
}

}  // namespace assembly_replace_component_detail

// Registers replace_component, the entry that may read ahead, and not replace_now. Every member of
// ReplaceComponentArguments is listed in the schema, including anchors, since feature.edit sends
// the recorded ones back through this same command.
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
          "feature and one undo; feature.edit can swap it again and feature.suppress puts the old part back."
          " When a STEP or IGES import of the file's recipe left some of its file's solids out, skippedSolids lists each such "
          "import by its operation there, with the counts and the skipped solids it answered, as doc.open does.",
      .schema = object_schema({fields.occurrence, fields.component, fields.path, fields.content, fields.name,
                               fields.anchors, fields.drop_joints, fields.resolve_joints, fields.group}),
      .handler = replace_component,
      .command_class = CommandClass::recorded,
      // Never linked: a path call records the file's bytes as content.
      .reads_ahead =
          [](const json& args) {
            return std::optional(FileReadAhead::document(member_of(argument_fields<ReplaceComponentArguments>().content, args),
                                                       nullptr, false));
          },
  };
}

}  // namespace kelvo::bus
