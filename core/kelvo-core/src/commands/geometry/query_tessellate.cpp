// query.tessellate: one body's display triangles, face by face, whole or by reference to the shared
// mesh of a rigid copy, as JSON numbers or one binary frame.
#include <variant>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "mesh/field.hpp"
#include "mesh/subdivision.hpp"
#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace query_tessellate_detail {

constexpr Refusal cage_undrawn{
    ErrorCode::kernel_op_failed, "query.tessellate.cage_undrawn", "The cage of {id} cannot be drawn: {reason}.",
    "The cage is not one closed or open surface of faces. Undo the step that made it, or report it with Help > Copy "
    "diagnostics."};
constexpr Refusal field_undrawn{ErrorCode::kernel_op_failed, "query.tessellate.field_undrawn",
                                "The field of {id} cannot be drawn: {reason}.",
                                "Edit its list with feature.edit, or undo the step that made it."};
std::vector<std::string> encoding_choices() { return mesh_encodings().get<std::vector<std::string>>(); }

struct QueryTessellateArguments {
  TextField body = drawn_body_field();
  IntegerField segments = drawing_segments_field();
  TextField encoding{
      "encoding",
      "How the mesh arrives. \"json\" puts positions, normals and indices in this response. \"binary\" sends a KMSH "
      "mesh frame on the socket first and answers with metadata plus a binary descriptor; the frame is a WebSocket "
      "binary frame, so a stdio client (kelvo-mcp) can never receive one and should not ask.",
      {.fallback = "json", .choices = encoding_choices()}};
  SchemaField known_meshes = known_meshes_field(
      "Ask for a body that is a rigid copy (a placement, a pattern or move copy) BY REFERENCE: send the "
      "instance.meshKey of every shared mesh you already hold - an empty list the first time. The reply then "
      "carries instance: {meshKey, matrix, included}: the mesh it describes is the SHARED one, in its own frame "
      "and face order, and matrix (16 numbers, column-major) carries it onto this body; faceTriangleCounts, "
      "faceIds and faceEnclosed follow that shared order. The buffers (or the binary frame) are sent only when "
      "meshKey is not in this list (included: true). instance is null for a body that is answered whole. Omit "
      "to receive every body whole, as before. A meshKey is good for the life of this core process only.");
};

// A cage or a field that cannot be drawn, in the words of its drawing failure.
Outcome refuse_undrawn(const Refusal& refusal, const doc::Body& body, const Reason& reason) {
  return Outcome::failure(refusal, {{"id", body.id}, {"reason", reason.to_message()}}, {body.id});
}

// The body's display mesh built afresh, or the refusal that says why it cannot be.
std::variant<DisplayMesh, Outcome> build_display_mesh(const doc::Body& body, std::uint32_t segments) {
  const auto level = static_cast<std::int32_t>(segments);
  if (const doc::Cage* cage = body.cage_part()) {
    mesh::CageDisplay display = mesh::cage_display_mesh(*cage, level);
    if (!display.failure.empty()) return refuse_undrawn(cage_undrawn, body, display.failure);
    return std::move(display.mesh);
  }
  if (const std::vector<doc::FieldNodeRecord>* nodes = body.field_nodes()) {
    field::DisplaySkin skin = field::display_skin(field::to_field_nodes(*nodes), level);
    if (!skin.failure.empty()) return refuse_undrawn(field_undrawn, body, skin.failure);
    return std::move(skin.mesh);
  }
  kernel::KernelError error;
  DisplayMesh built = kernel::tessellate(body.brep_solid().shape, level, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  return built;
}

// The shared mesh of a rigid copy, when the client asked by reference and the body is one.
std::optional<Outcome> by_reference(Context& context, const DrawnBody& drawn) {
  const doc::Body& body = *drawn.body;
  const kernel::Solid* solid = solid_asked_by_reference(context, body);
  if (!solid) return std::nullopt;
  const auto level = static_cast<std::int32_t>(drawn.segments);
  kernel::LoanedFaceMesh key_only = kernel::loaned_face_mesh(solid->shape, level, false);
  if (!key_only.ok) return std::nullopt;
  if (known_meshes_contain(context.args, key_only.key)) {
    return instanced_tessellation_reply(context, *drawn.document, body, drawn.segments, std::move(key_only), false);
  }
  kernel::LoanedFaceMesh full = kernel::loaned_face_mesh(solid->shape, level, true);
  if (!full.ok) return std::nullopt;
  return instanced_tessellation_reply(context, *drawn.document, body, drawn.segments, std::move(full), true);
}

Outcome tessellate_body(Context& context) {
  const QueryTessellateArguments& fields = argument_fields<QueryTessellateArguments>();
  DrawnBody drawn;
  if (std::optional<Outcome> refusal = find_drawn_body(context, fields.body, &fields.segments, drawn)) {
    return std::move(*refusal);
  }
  const doc::Body& body = *drawn.body;
  if (std::optional<Outcome> shared = by_reference(context, drawn)) return std::move(*shared);

  // A mesh body's triangles are its own; drawing them costs a copy, so they are not cached.
  if (const mesh::Triangles* triangles = body.mesh_triangles()) {
    return whole_tessellation_reply(context, *drawn.document, body, drawn.segments,
                                    kernel::mesh_display_mesh(*triangles));
  }
  doc::DisplayMeshCache& cache = drawn.document->mesh_cache();
  const doc::DisplayMeshKey key{body.id, body.changed_at_revision, drawn.segments};
  std::shared_ptr<const DisplayMesh> mesh = cache.get(key);
  if (!mesh) {
    std::variant<DisplayMesh, Outcome> built = build_display_mesh(body, drawn.segments);
    if (Outcome* refusal = std::get_if<Outcome>(&built)) return std::move(*refusal);
    mesh = cache.put(key, std::move(std::get<DisplayMesh>(built)));
  }
  return whole_tessellation_reply(context, *drawn.document, body, drawn.segments, *mesh);
}

}  // namespace query_tessellate_detail

CommandDef query_tessellate() {
  using namespace query_tessellate_detail;
  const QueryTessellateArguments& fields = argument_fields<QueryTessellateArguments>();
  return {
      .name = "query.tessellate",
      .summary = "Triangle mesh for a body, in millimetres, Z-up. Deterministic for equal inputs.",
      .schema = object_schema({fields.body, fields.segments, fields.encoding, fields.known_meshes}),
      .readOnly = true,
      .handler = tessellate_body,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
