/*
 * Looks up the mesh body a command names, describes meshes for replies, and records a changed mesh
 * in the document. A command typically starts with find_mesh_body, does its mesh work, and ends in
 * finish_mesh_change, which builds the reply and calls record_mesh_replacement; a command with a
 * reply of its own can call the latter directly. The functions share the context: its arguments
 * hold the body's id, and its document slot must hold an open document for the lookups and the
 * recording. mesh_piece_changes stands apart, building changes that its caller has to apply.
 */
#include <cmath>
#include <algorithm>
#include <string>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/mesh_probe.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace mesh_shared_detail {

// One text serves every mesh command, because {command} is filled with the name of the command
// that is running.
constexpr Refusal stopped_work{ErrorCode::cancelled, "mesh.work_stopped",
                               "{command} was stopped before its work ended: its client left, or the core is "
                               "stopping.",
                               "Nothing was changed. Send it again from a connection that waits for the answer."};

// The `body` member every mesh command names its body by.
const TextField& body_member() {
  // Static, so the reference handed out stays valid and can serve as body_text's default argument.
  static const TextField body{"body", "The mesh body."};
  return body;
}

// A missing argument reads as an empty text, so callers deal with one string and no optional.
std::string body_text(const Context& context, const TextField& field = body_member()) {
  return field.find(context.args).value_or("");
}

}  // namespace mesh_shared_detail

FoundMeshBody find_named_body(const Context& context, const TextField& field) {
  return find_named_body(context, field, not_body_id_hint);
}

// Tells two failures apart: a text that is no body id is an invalid argument with the command's
// own hint, while a well-formed id that matches no body gets the shared "unknown body" refusal. On
// success the record points at the document's own body, not at a copy.
FoundMeshBody find_named_body(const Context& context, const TextField& field, const MessageTemplate& not_body_hint) {
  using namespace mesh_shared_detail;
  // Each command words a text that is no body id with a hint of its own.
  const SentId sent = read_sent_id<OfKind<doc::EntityKind::body>>(field.name(), body_text(context, field));
  const std::string& text = sent.text;
  if (!sent.id) {
    return {nullptr, Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_body_id,
                                                               not_body_hint_for(text, not_body_hint),
                                                               {{"text", text}}, id_entities(text, sent.is_an_id)))};
  }
  const doc::Body* body = NamedBodies<>::find(*context.document_slot().document, text);
  if (!body) return {nullptr, NamedBodies<>::unknown(text), text};
  return {body, std::nullopt, text};
}

FoundMeshBody find_mesh_body(const Context& context, const MeshCommandWords& words) {
  using namespace mesh_shared_detail;
  FoundMeshBody found = find_named_body(context, body_member());
  // Must come before the representation is read: with a refusal there is no record to look at.
  if (found.refusal) return found;
  const doc::Body* body = found.record;
  const std::string& text = found.text;
  if (body->representation != "mesh") {
    return {nullptr,
            Outcome::failure(words.exact_body, {{"text", text}, {"representation", body->representation}}, {text}),
            text};
  }
  return found;
}

Outcome refuse_broken_mesh(const Context& context, const MeshCommandWords& words) {
  using namespace mesh_shared_detail;
  const std::string text = body_text(context);
  return Outcome::failure(words.broken_mesh, {{"text", text}}, {text});
}

Outcome refuse_stopped_mesh_work(const Context& context) {
  using namespace mesh_shared_detail;
  return Outcome::failure(stopped_work, {{"command", context.running_command_name()}});
}

Box mesh_bounds(const mesh::Triangles& mesh) { return mesh::mesh_box(mesh); }

json mesh_bounding_box_json(const mesh::Triangles& mesh) { return bounding_box_json(mesh_bounds(mesh)); }

// The pieces must arrive with the one that keeps the body's id in front, since only their order
// decides. Three pieces of "Bracket" give a replacement for Bracket and the new bodies "Bracket
// (2)" and "Bracket (3)". No pieces give no changes and an all-zero box.
doc::StepChanges mesh_piece_changes(const doc::Body& body, std::vector<mesh::Triangles> pieces,
                                    const std::string& shape_word, std::uint64_t feature, Box& box,
                                    mesh::SelfIntersection known) {
  doc::StepChanges changes;
  box = Box{};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    // The bounds are taken before either branch moves the piece away.
    box = united_boxes(box, mesh_bounds(pieces[k]));
    if (k == 0) {
      // The replacement carries no name, shape word or feature number; those are set on new bodies
      // only.
      doc::BodyReplacement replacement;
      replacement.body_number = body.number;
      replacement.mesh = std::move(pieces[k]);
      replacement.mesh_self_intersection = known;
      changes.replacements.push_back(std::move(replacement));
      continue;
    }
    doc::ResultBody piece;
    piece.shape_text = shape_word;
    // k counts from 0 and names count from 1, so the second piece, k = 1, is called "(2)".
    piece.name = body.name + " (" + std::to_string(k + 1) + ")";
    piece.mesh = std::move(pieces[k]);
    piece.mesh_self_intersection = known;
    piece.segments = body.segments;
    piece.feature_number = feature;
    piece.source_body = body.number;
    changes.new_bodies.push_back(std::move(piece));
  }
  return changes;
}

// Treating the all-zero box as empty lets a loop start from Box{} without pulling the origin into
// the result: Box{} united with x from 15 to 20 stays 15 to 20. Uniting that with x from 0 to 10
// gives 0 to 20.
Box united_boxes(const Box& a, const Box& b) {
  if (a == Box{}) return b;
  if (b == Box{}) return a;
  Box box;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    box.min[axis] = std::min(a.min[axis], b.min[axis]);
    box.max[axis] = std::max(a.max[axis], b.max[axis]);
  }
  return box;
}

json mesh_volume_json(const mesh::Triangles& mesh) {
  const std::optional<double> volume = kernel::mesh_measure(mesh.positions, mesh.triangles).volume;
  return volume ? json(*volume) : json();
}

// Measures the mesh from scratch on each call. The volume stays null unless `members` asks for it,
// so a description made ahead for finish_mesh_change needs the same members as the final call.
MeshDescription describe_mesh(const mesh::Triangles& mesh, const MeshReplyMembers& members) {
  MeshDescription described;
  described.triangles = mesh.triangles.size() / 3;
  described.closed = kernel::mesh_is_closed_manifold(mesh.positions, mesh.triangles);
  if (members.volume) described.volume = mesh_volume_json(mesh);
  described.bounding_box = mesh_bounding_box_json(mesh);
  return described;
}

Outcome finish_mesh_change(Context& context, const doc::Body& body, const MeshCommandWords& words, json reply,
                           std::optional<mesh::Triangles> changed, std::string label, MeshReplyMembers members,
                           mesh::SelfIntersection known, const MeshDescription* described) {
  using namespace mesh_shared_detail;
  const std::string text = body_text(context);
  reply["bodyId"] = text;
  if (members.changed) reply["changed"] = changed.has_value();
  // Describes the new mesh if there is one, else the body's, and does so before the new mesh is
  // moved into the document. With a description handed in, this work is skipped.
  const MeshDescription here = described ? MeshDescription{} : describe_mesh(changed ? *changed : body.mesh, members);
  const MeshDescription& of = described ? *described : here;
  if (members.triangles) reply["triangles"] = of.triangles;
  reply["closed"] = of.closed;
  if (members.volume) reply["volume"] = of.volume;
  reply["boundingBox"] = of.bounding_box;
  if (members.preview) reply["preview"] = true;
  // A preview with a new mesh stops here too: its reply can say `changed` true and describe that
  // mesh, yet carries no featureId and no event, and the outcome is marked unrecorded.
  if (!changed || members.preview) {
    Outcome unchanged = Outcome::success(std::move(reply));
    unchanged.unrecorded = true;
    return unchanged;
  }

  const std::optional<std::string> feature =
      record_mesh_replacement(context, body, std::move(*changed), std::move(label), known);
  if (!feature) {
    return Outcome::failure(words.record_refused);
  }
  reply["featureId"] = *feature;
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", {text}}}}});
}

// The same feature number goes into the step and into the returned id, so the id a caller gets
// names the timeline feature this step makes. Callers should read what they need from `body`
// beforehand, since its mesh is replaced here.
std::optional<std::string> record_mesh_replacement(Context& context, const doc::Body& body, mesh::Triangles mesh,
                                                   std::string label, mesh::SelfIntersection known) {
  doc::Document& document = *context.document_slot().document;
  const std::uint64_t feature = document.next_entity_number();
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  replacement.mesh = std::move(mesh);
  replacement.mesh_self_intersection = known;
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  std::vector<doc::BodyReplacement> replacements;
  replacements.push_back(std::move(replacement));
  // Both the replacement and the step are given up to this call, so after a refusal there is
  // nothing left to retry with.
  if (!document.replace_bodies(std::move(replacements), std::move(step))) return std::nullopt;
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature));
}


}  // namespace kelvo::bus
