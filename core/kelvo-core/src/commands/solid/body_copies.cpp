/*
 * Reads the operation and target bodies for commands that copy a body, and turns a finished mesh
 * into a new body of the document. An operation left out means a new body, and a target that is
 * checked and found not to be "brep" is refused. A mesh copy takes its segment count and source
 * number from the original and is created from one draft. The reply then combines facts measured
 * on the mesh with the IDs of the body that was made.
 */
#include "body_copies.hpp"

#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

BodyOperation operation_sent(const ChoiceField<BodyOperation>& field, const json& args) {
  return field.present(args) ? field.read(args) : BodyOperation::new_body;
}

std::optional<Outcome> resolve_exact_targets(const doc::Document& document, const json& args,
                                             const MessageTemplate& not_exact, std::vector<const doc::Body*>& targets) {
  // Returning nullopt lets a body through; an outcome stops the command with that refusal.
  const auto exact_only = [&not_exact](const doc::Body& target, const std::string&) -> std::optional<Outcome> {
    if (target.representation == "brep") return std::nullopt;
    return refuse_not_exact(target, not_exact, json::object());
  };
  return resolve_feature_targets(document, args, targets, exact_only);
}

Outcome add_mesh_copy_body(Context& context, const doc::Body& source, mesh::Triangles mesh, std::string base_name,
                           mesh::SelfIntersection known) {
  doc::Document& document = *context.document_slot().document;
  // Measured before the mesh is moved into the draft below. Three indices make a triangle, so 36
  // entries are reported as 12.
  json reply = {{"faceIds", json::array()},
                {"boundingBox", mesh_bounding_box_json(mesh)},
                {"representation", "mesh"},
                {"triangles", mesh.triangles.size() / 3}};
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = std::move(base_name);
  // The `name` both copying commands declare for the new body.
  static const TextField name{"name", "Name of the new body."};
  if (std::optional<std::string> sent = name.find(context.args)) draft.name = std::move(*sent);
  draft.mesh = std::move(mesh);
  draft.mesh_self_intersection = known;
  draft.segments = source.segments;
  draft.source_body = source.number;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(context.args);
  const doc::Body& made = document.create_body(std::move(draft));
  reply["bodyId"] = made.id;
  reply["name"] = made.name;
  reply["featureId"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made.feature_number));
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", {made.id}}}}});
}

}  // namespace kelvo::bus
