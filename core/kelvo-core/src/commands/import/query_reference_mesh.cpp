// query.reference_mesh: the triangles of one reference mesh, as stored.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "import_commands.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_reference_mesh_detail {

constexpr MessageTemplate unknown_hint{
    "entity.unknown_reference_mesh.hint",
    "List them with query.tree - a reference mesh is an rm: ID, and a body is bd:, whose triangles come from "
    "query.tessellate instead."};

struct ReferenceMeshArguments {
  TextField mesh_id{"meshId", "Reference mesh entity ID, e.g. \"rm:1\". A body ID is not one.", {.required = true}};
};

// Checks run in the order the pointers need: the document before it is searched, the mesh before
// it is read. Each failure returns its own refusal, so a reply is built just from a mesh that was
// found.
Outcome read_mesh(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  // With no value to read, the id becomes empty text and the lookup still runs; a lookup that
  // finds nothing ends in the refusal below, which is given the text as sent rather than a parsed
  // number.
  const std::string id = argument_fields<ReferenceMeshArguments>().mesh_id.find(context.args).value_or("");
  const doc::ReferenceMesh* mesh = slot.document->find(doc::parse_number<doc::ReferenceMeshNumber>(id));
  if (!mesh) return refuse_unknown_reference_mesh(id, unknown_hint);
  // triangles is a flat index list with three entries per triangle, so 12 entries report a
  // triangleCount of 4.
  Outcome reply = Outcome::success(
      {{"meshId", id_text(*mesh)}, {"units", "mm"}, {"upAxis", "Z"}, {"triangleCount", mesh->triangles.size() / 3}});
  // A scan's million triangles are most of the reply.
  put_number_array(reply, context, "positions", mesh->positions);
  // Each entry counts vertices, not numbers: index 2 means positions[6], positions[7] and
  // positions[8]. Both arrays must therefore keep their stored order, or the triangles would join
  // the wrong corners.
  put_number_array(reply, context, "indices", mesh->triangles);
  return reply;
}

}  // namespace query_reference_mesh_detail

CommandDef query_reference_mesh() {
  using namespace query_reference_mesh_detail;
  // The schema lists the same field object that read_mesh reads through, so the advertised
  // argument and the parsed one cannot drift apart in name.
  const ReferenceMeshArguments& fields = argument_fields<ReferenceMeshArguments>();
  return {
      .name = "query.reference_mesh",
      .summary =
          "The triangles of one reference mesh, in millimetres, Z-up - what a viewport draws an imported scan or "
          "print as. positions is flat x,y,z triples and indices is three entries per triangle, pointing into them. "
          "There are NO normals, and that is a fact about the file rather than an omission: an imported mesh keeps "
          "the winding the file gave it, because a real STL often disagrees with itself about which way a facet "
          "faces, so draw a reference double-sided and shade it flat from each triangle. The answer never changes "
          "for a given mesh - nothing in Kelvo edits one - so read it once per document and keep it. Use query.tree "
          "to list the reference meshes and query.tessellate for a body.",
      .schema = object_schema({fields.mesh_id}),
      .readOnly = true,
      .handler = read_mesh,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
