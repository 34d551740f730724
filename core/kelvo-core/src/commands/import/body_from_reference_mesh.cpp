// body.from_reference_mesh: a reference mesh copied, triangle for triangle, into a new mesh body.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "import_commands.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_from_reference_mesh_detail {

constexpr MessageTemplate unknown_hint{
    "entity.unknown_reference_mesh.hint_2",
    "List them with query.tree - a reference mesh is an rm: ID in the Reference folder. A body (bd:) is already a "
    "body."};

struct FromReferenceArguments {
  TextField mesh{"mesh",
                 "The reference mesh to copy, e.g. \"rm:1\". query.tree lists them in the Reference folder. A body ID "
                 "is not one.",
                 {.required = true}};
  TextField name{"name", "What to call the new body. Defaults to the reference mesh's own name."};
  SchemaField group{"group", group_schema()};
};

// Works in three stages whose order matters: everything needed is copied out of the reference
// mesh, the draft is filled from those copies, and create_body then changes the document. After
// that the reply reads the new body and the copies, not `reference`.
Outcome make_mesh_body(Context& context) {
  const FromReferenceArguments& fields = argument_fields<FromReferenceArguments>();
  DocumentSlot& slot = context.document_slot();
  // The command definition below does not set needs_document, so the handler tests for a document
  // itself before dereferencing it.
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const std::string id = fields.mesh.find(args).value_or("");
  const doc::ReferenceMesh* reference = document.find(doc::parse_number<doc::ReferenceMeshNumber>(id));
  if (!reference) return refuse_unknown_reference_mesh(id, unknown_hint);
  // Taken before the document changes: a new body may move the records the pointer reaches.
  mesh::Triangles copied{reference->positions, reference->triangles};
  // This, the box and the name are read here for the same reason as the triangles. The box can be
  // taken from the reference's stored bounds because the copy moves no vertex.
  const mesh::SelfIntersection known = reference->self_intersection;
  const json box = bounding_box_json(Box{reference->bounds_min, reference->bounds_max});
  // A name sent by the caller wins; otherwise the body takes the reference mesh's name, as a copy
  // that stays valid once the document changes.
  std::string name = fields.name.find(args).value_or(reference->name);

  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "mesh";
  draft.name = std::move(name);
  // The triangles are moved, not copied a second time, so `copied` must not be read after this
  // line. The same holds for `name` above and for the draft once create_body has taken it.
  draft.mesh = std::move(copied);
  draft.mesh_self_intersection = known;  // what is known of the very same triangles
  draft.feature_number = document.next_entity_number();
  // The arguments go into the draft in their recorded form, so the body keeps the request it was
  // made from.
  draft.args = doc::recorded(args);
  // The reply takes its ids, name and representation from the returned body rather than from the
  // draft, which has been moved from.
  const doc::Body& made = document.create_body(std::move(draft));
  // The triangle list is flat, three vertex indexes to a triangle, so 36 entries are reported as
  // 12 triangles. A body without mesh triangles would report 0 rather than dereference null.
  const json result = {
      {"bodyId", made.id},
      {"name", made.name},
      {"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made.feature_number))},
      {"representation", made.representation},
      {"triangles", made.mesh_triangles() ? made.mesh_triangles()->triangles.size() / 3 : 0},
      {"boundingBox", box}};
  // Only the new body is announced, since the reference mesh itself is left unchanged.
  return Outcome::success(result, {Event{"geometry.changed", {{"bodyIds", {made.id}}}}});
}

}  // namespace body_from_reference_mesh_detail

CommandDef body_from_reference_mesh() {
  using namespace body_from_reference_mesh_detail;
  // The schema is built from the same field definitions the handler reads its arguments with, so a
  // field added to the struct must also be listed in the schema below.
  const FromReferenceArguments& fields = argument_fields<FromReferenceArguments>();
  return {
      .name = "body.from_reference_mesh",
      .summary =
          "Make a MESH BODY from a reference mesh - the step that turns an imported scan or print (an rm:) into "
          "geometry of your own, in the timeline, that can be named, hidden, painted, given a material and drawn. "
          "The reference mesh is COPIED, not consumed: it stays where it was, and so does the file's winding - "
          "nothing is repaired or smoothed on the way. A mesh body is triangles, not surfaces, so it is not exact "
          "geometry: fillet, combine, shell, STEP export and every other command that acts on faces and edges refuse "
          "it by name. query.tree marks it representation \"mesh\" with its triangle count, and query.tessellate "
          "draws it. Undo removes the body and leaves the reference mesh.",
      .schema = object_schema({fields.mesh, fields.name, fields.group}),
      .handler = make_mesh_body,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
