// query.tessellate: one body's display triangles, face by face, whole or by reference to the shared
// mesh of a rigid copy, as JSON numbers or one binary frame.
#include <algorithm>
#include <variant>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace query_tessellate_detail {

// Answers with the triangles that display one body. tessellate_body finds the body and its segment
// count, tries by_reference, and if that gives nothing takes the mesh from display_mesh_of and
// sends it whole. The handlers here do not read the encoding argument themselves; they pass the
// context on to the reply functions. The choices offered for it come from mesh_encodings, so the
// schema keeps no second list.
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

// The shared mesh of a rigid copy, when the client asked by reference and the body is one.
std::optional<Outcome> by_reference(Context& context, const DrawnBody& drawn) {
  const doc::Body& body = *drawn.body;
  const kernel::Solid* solid = solid_asked_by_reference(context, body);
  if (!solid) return std::nullopt;
  const auto level = static_cast<std::int32_t>(drawn.segments);
  // False asks for the key without needing the buffers. When the client already holds that mesh,
  // this result is all the reply is made from.
  kernel::LoanedFaceMesh key_only = kernel::loaned_face_mesh(solid->shape, level, false);
  if (!key_only.ok) return std::nullopt;
  if (known_meshes_contain(context.args, key_only.key)) {
    // The closing false marks the mesh as not included, matching the result that was fetched
    // without buffers; the path below passes true with the full one.
    return instanced_tessellation_reply(context, *drawn.document, body, drawn.segments, std::move(key_only), false);
  }
  kernel::LoanedFaceMesh full = kernel::loaned_face_mesh(solid->shape, level, true);
  // A failure at this second stage also falls back to the whole answer, so the client still gets
  // its mesh.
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
  // Stands before display_mesh_of so that a body answered by reference does not need a mesh of its
  // own.
  if (std::optional<Outcome> shared = by_reference(context, drawn)) return std::move(*shared);

  // Holds either the mesh or the refusal explaining why there is none. Once the refusal has been
  // returned, the std::get below cannot throw.
  std::variant<std::shared_ptr<const DisplayMesh>, Outcome> mesh = display_mesh_of(drawn);
  if (Outcome* refusal = std::get_if<Outcome>(&mesh)) return std::move(*refusal);
  // The local variant keeps its shared pointer until the function returns, so the mesh stays alive
  // while the reply is written from it.
  return whole_tessellation_reply(context, *drawn.document, body, drawn.segments,
                                  *std::get<std::shared_ptr<const DisplayMesh>>(mesh));
}

}  // namespace query_tessellate_detail

// The known meshes field has to be in this schema as well as in the struct, since it is how a
// client asks for the answer by reference.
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
