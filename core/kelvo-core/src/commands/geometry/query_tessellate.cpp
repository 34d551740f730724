// query.tessellate: one body's display triangles, face by face, whole or by reference to the shared
// mesh of a rigid copy, as JSON numbers or one binary frame.
#include <variant>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "bus/command/session.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "kernel/mesh_size.hpp"
#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace query_tessellate_detail {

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
  kernel::LoanedFaceMesh key_only = kernel::loaned_face_mesh(solid->shape, level, false);
  if (!key_only.ok) return std::nullopt;
  if (known_meshes_contain(context.args, key_only.key)) {
    return instanced_tessellation_reply(context, *drawn.document, body, drawn.segments, std::move(key_only), false);
  }
  kernel::LoanedFaceMesh full = kernel::loaned_face_mesh(solid->shape, level, true);
  if (!full.ok) return std::nullopt;
  return instanced_tessellation_reply(context, *drawn.document, body, drawn.segments, std::move(full), true);
}

// A body of this many faces, or whose drawing takes this many triangles, is meshed in milliseconds
// at most: handing it to a worker would cost more than it saves.
constexpr std::uint64_t kFacesDrawnAtOnce = 48;
constexpr double kTrianglesDrawnAtOnce = 50000.0;

constexpr Refusal drawn_body_gone{
    ErrorCode::model_changed, "query.tessellate.model_changed",
    "{body} {what, select, edited {was changed} deleted {was deleted} other {was closed with its document}} while it "
    "was being meshed, so its triangles would be of a part that no longer exists.",
    "Send query.tessellate again for {body} as it is now{what, select, closed { (doc.open brings the document back)} "
    "other {}}."};

// The body a drawing made beside the command thread is of, as it stood when asked.
struct DrawnFor {
  std::string document_id;
  doc::BodyNumber body;
  doc::ShapeHandle shape;
  std::uint64_t changed_at_revision = 0;
};

// The document and body the drawing is still of, or the refusal naming what happened to them.
std::variant<std::pair<doc::Document*, const doc::Body*>, Outcome> still_drawn(Session& session, const DrawnFor& drawn,
                                                                               const std::string& body_id) {
  const char* what = "closed";
  for (DocumentSlot& slot : session.documents) {
    if (!slot.document || slot.document->id() != drawn.document_id) continue;
    const doc::Body* body = slot.document->find(drawn.body);
    if (!body) {
      what = "deleted";
    } else if (body->shape != drawn.shape || body->changed_at_revision != drawn.changed_at_revision) {
      what = "edited";
    } else {
      return std::pair<doc::Document*, const doc::Body*>{&*slot.document, body};
    }
    break;
  }
  return Outcome::failure(drawn_body_gone, {{"body", body_id}, {"what", what}}, {body_id});
}

// An exact body's first drawing at a density takes seconds once it has hundreds of faces: it is
// meshed on a copy that shares nothing with the document's shape, while the command thread answers
// everyone else, and the document's shape is then handed the copy's meshes, so that its edges and
// later drawings read them as they would have read its own. None when the body is drawn here: a
// mesh, a cage, a field, a rigid copy drawn from its source, one already meshed or cached at the
// density, or one small enough to be meshed at once. The document takes changes meanwhile: the
// body changed, deleted or closed with it, the drawing is refused rather than answered for a part
// that no longer exists.
std::optional<Outcome> draw_beside(Context& context, const DrawnBody& drawn) {
  const doc::Body& body = *drawn.body;
  if (!context.finish || !context.session || body.mesh_triangles() || body.cage_part() || body.field_nodes()) {
    return std::nullopt;
  }
  const kernel::Solid* solid = body.find_brep_solid();
  const auto level = static_cast<std::int32_t>(drawn.segments);
  if (!solid || !body.shape || !kernel::meshes_afresh(solid->shape, level)) return std::nullopt;
  const doc::DisplayMeshKey key{body.id, body.changed_at_revision, drawn.segments};
  if (drawn.document->mesh_cache().get(key)) return std::nullopt;
  if (solid->shape.face_count() < kFacesDrawnAtOnce &&
      kernel::estimate_display_mesh_size(solid->shape, level).triangles < kTrianglesDrawnAtOnce) {
    return std::nullopt;
  }
  kernel::Shape copy = kernel::deep_copy_shape(solid->shape);
  if (!copy) return std::nullopt;
  DrawnFor drawn_for{drawn.document->id(), doc::BodyNumber{body.number}, body.shape, body.changed_at_revision};
  auto kept = std::make_shared<Context>(context);
  return answer_later(context, PendingWork::Kind::processor,
                      [copy = std::move(copy), level, kept, drawn_for = std::move(drawn_for),
                       body_id = body.id, segments = drawn.segments]() -> LaterAnswer {
                        auto error = std::make_shared<kernel::KernelError>();
                        auto mesh = std::make_shared<DisplayMesh>(kernel::tessellate(copy, level, *error));
                        return [copy, level, kept, drawn_for, body_id, segments, error, mesh]() -> Outcome {
                          auto found = still_drawn(*kept->session, drawn_for, body_id);
                          if (Outcome* refusal = std::get_if<Outcome>(&found)) return std::move(*refusal);
                          if (error->reports_failure()) return refuse_kernel_error(*error);
                          auto [document, body] = std::get<std::pair<doc::Document*, const doc::Body*>>(found);
                          kernel::adopt_meshes(body->brep_solid().shape, copy, level);
                          const std::shared_ptr<const DisplayMesh> cached = document->mesh_cache().put(
                              doc::DisplayMeshKey{body->id, body->changed_at_revision, segments}, std::move(*mesh));
                          return whole_tessellation_reply(*kept, *document, *body, segments, *cached);
                        };
                      });
}

Outcome tessellate_body(Context& context) {
  const QueryTessellateArguments& fields = argument_fields<QueryTessellateArguments>();
  DrawnBody drawn;
  if (std::optional<Outcome> refusal = find_drawn_body(context, fields.body, &fields.segments, drawn)) {
    return std::move(*refusal);
  }
  const doc::Body& body = *drawn.body;
  if (std::optional<Outcome> shared = by_reference(context, drawn)) return std::move(*shared);
  if (std::optional<Outcome> beside = draw_beside(context, drawn)) return std::move(*beside);

  std::variant<std::shared_ptr<const DisplayMesh>, Outcome> mesh = display_mesh_of(drawn);
  if (Outcome* refusal = std::get_if<Outcome>(&mesh)) return std::move(*refusal);
  return whole_tessellation_reply(context, *drawn.document, body, drawn.segments,
                                  *std::get<std::shared_ptr<const DisplayMesh>>(mesh));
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
