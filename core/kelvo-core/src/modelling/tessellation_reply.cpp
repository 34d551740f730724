/*
 * Answers drawing requests: finds the body and its density, refuses meshes that would be too
 * large, obtains the triangles and writes them into a reply as JSON arrays or as a binary frame.
 * find_drawn_body or drawn_at_own_density fills a DrawnBody first, and display_mesh_of then reads
 * the document, body and segments from it. Exact, cage and field meshes pass through the
 * document's mesh cache, while a mesh body's triangles are copied for each call. The reply carries
 * either the whole body's mesh or an instance, which is a mesh named by key with a matrix, whose
 * buffers are sent only when asked for.
 */
#include "modelling/tessellation_reply.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <variant>

#include "bus/command/arguments.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_frame.hpp"
#include "kernel/mesh_size.hpp"
#include "mesh/field.hpp"
#include "mesh/subdivision.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {

namespace tessellation_reply_detail {

// One face may take what the mesher lays in a few seconds (its work grows faster than its
// triangles on one face); one drawing ten times what a detailed part shows.
constexpr std::uint64_t kMostDrawnFaceTriangles = 100000;
constexpr std::uint64_t kMostDrawnTriangles = 2000000;

constexpr Refusal face_too_many_triangles{
    ErrorCode::invalid_argument, "drawing.face_too_many_triangles",
    "Drawing {id} at {segments} segments would lay about {triangles} triangles on one of its faces, more than the "
    "{limit} one face may take.",
    "Ask at fewer segments - {fit} should fit."};
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "drawing.too_many_triangles",
    "Drawing {id} at {segments} segments would make about {triangles} triangles, more than the {limit} one drawing "
    "may hold.",
    "Ask at fewer segments - {fit} should fit."};

// The triangles grow about as the square of the segments.
std::uint64_t fitting_segments(std::uint32_t segments, double triangles, std::uint64_t limit) {
  // Solves triangles * (fit / segments)^2 = limit for fit. With 200 segments, 400000 triangles and
  // a limit of 100000, the root of 0.25 is 0.5 and the answer is 100. Rounding down keeps the
  // suggestion on the low side.
  const double fit = std::floor(static_cast<double>(segments) * std::sqrt(static_cast<double>(limit) / triangles));
  // Three is the least the segments argument accepts. At 10 segments and 2000000 triangles against
  // 100000, the floor gives 2 and the refusal says 3.
  return static_cast<std::uint64_t>(std::max(fit, 3.0));
}

// An exact body's drawing at its density, estimated before the mesher runs: the refusal naming the
// cap it passes.
std::optional<Outcome> check_drawing_size(const doc::Body& body, std::uint32_t segments) {
  // Only a body with a non-empty exact solid is estimated. Cages, fields and meshes have none, so
  // they pass without a size limit here.
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid || solid->empty()) return std::nullopt;
  const kernel::MeshSizeEstimate estimate =
      kernel::estimate_display_mesh_size(solid->shape, static_cast<std::int32_t>(segments));
  // Both caps share this, so that the fit is worked out from the figure that broke the cap: the
  // largest face's triangles for one, the whole drawing's for the other.
  const auto refuse = [&](const Refusal& refusal, double triangles, std::uint64_t limit) {
    return Outcome::failure(refusal,
                            {{"id", body.id}, {"segments", segments}, {"triangles", static_cast<std::uint64_t>(triangles)},
                             {"limit", limit}, {"fit", fitting_segments(segments, triangles, limit)}},
                            {body.id});
  };
  // The face cap is tested first. When both caps are passed, the refusal speaks of the face and
  // its fit comes from that cap alone. An estimate exactly at a cap is let through.
  if (estimate.largest_face > static_cast<double>(kMostDrawnFaceTriangles)) {
    return refuse(face_too_many_triangles, estimate.largest_face, kMostDrawnFaceTriangles);
  }
  if (estimate.triangles > static_cast<double>(kMostDrawnTriangles)) {
    return refuse(too_many_triangles, estimate.triangles, kMostDrawnTriangles);
  }
  return std::nullopt;
}

constexpr Refusal cage_undrawn{
    ErrorCode::kernel_op_failed, "query.tessellate.cage_undrawn", "The cage of {id} cannot be drawn: {reason}.",
    "The cage is not one closed or open surface of faces. Undo the step that made it, or report it with Help > Copy "
    "diagnostics."};
constexpr Refusal field_undrawn{ErrorCode::kernel_op_failed, "query.tessellate.field_undrawn",
                                "The field of {id} cannot be drawn: {reason}.",
                                "Edit its list with feature.edit, or undo the step that made it."};

// A cage or a field that cannot be drawn, in the words of its drawing failure.
Outcome refuse_undrawn(const Refusal& refusal, const doc::Body& body, const Reason& reason) {
  return Outcome::failure(refusal, {{"id", body.id}, {"reason", reason.to_message()}}, {body.id});
}

// The body's display mesh built afresh, or the refusal that says why it cannot be.
std::variant<DisplayMesh, Outcome> build_display_mesh(const doc::Body& body, std::uint32_t segments) {
  // The order of the cases matters: the exact solid below is taken without a test, so a body must
  // be known to be neither a cage nor a field by then. A mesh body must not come here at all;
  // display_mesh_of serves it before calling.
  const auto level = static_cast<std::int32_t>(segments);
  if (const doc::Cage* cage = body.cage_part()) {
    mesh::CageDisplay display = mesh::cage_display_mesh(*cage, level);
    if (!display.failure.empty()) return refuse_undrawn(cage_undrawn, body, display.failure);
    // The move is written out because a member of a local variable is not moved by a plain return,
    // and the buffers would be copied.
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

// Gives one flag per drawn face, in drawing order. `own_face_of` maps a drawn face to the body's
// own face index and must hold at least `count` entries; null means the two orders agree. With {4,
// 2}, flag 0 is that of face 4 and flag 1 that of face 2.
json face_enclosure(const doc::Body& body, std::size_t count, const std::vector<std::uint64_t>* own_face_of) {
  const kernel::Solid* solid = body.find_brep_solid();
  // A body without an exact solid gets an empty list, and the bounds test in the loop then makes
  // its flags all false.
  const std::vector<bool> enclosed = solid ? kernel::enclosed_faces(solid->shape) : std::vector<bool>{};
  json flags = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t face = own_face_of ? (*own_face_of)[i] : i;
    flags.push_back(face < enclosed.size() && enclosed[face]);
  }
  return flags;
}

// A cage's drawing runs face by face over its faces that are not empty, each named by its cage-face
// id; every other run, and every face of the other bodies, by the body's face id.
json drawn_face_ids(const doc::Body& body, std::size_t count) {
  const doc::Cage* cage = body.cage_part();
  // Left empty for a body that is not a cage, so the test in the loop sends each of its faces to
  // the body's own face ID. For a cage whose face 1 is empty, drawn face 1 is named after cage
  // face 2, because empty faces draw nothing but keep their index.
  const std::vector<std::uint64_t> cage_faces = cage ? nonempty_list_indices(cage->faces) : std::vector<std::uint64_t>{};
  json ids = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    ids.push_back(i < cage_faces.size()
                      ? doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::cage_face, body.number, cage_faces[i]))
                      : body.face_id(i));
  }
  return ids;
}

}  // namespace tessellation_reply_detail

// Returns positions in the original list, in rising order, and does not renumber them: lists of
// sizes 4, 0 and 3 give {0, 2}.
std::vector<std::uint64_t> nonempty_list_indices(const std::vector<std::vector<std::uint32_t>>& lists) {
  std::vector<std::uint64_t> positions;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (!lists[i].empty()) positions.push_back(i);
  }
  return positions;
}

TextField drawn_body_field() {
  return TextField("bodyId", "Body entity ID, e.g. \"bd:1\".", {.required = true});
}

// The limits 3 and 512 are the same as the clamps in drawn_at_own_density and find_drawn_body, and
// the description repeats the two triangle caps as plain numbers. A change to one has to be made
// in the others too.
IntegerField drawing_segments_field() {
  return IntegerField(
      "segments",
      "Mesh density for this call only: the angular step is a full turn over this number \u2014 a curved surface gets "
      "at least this many facets around a full turn, and the mesher refines each EDGE's polyline at half that step, "
      "so a rim circle at 8 carries 16 points in query.edges' answer. Omit to use the density the body was created "
      "with. Never changes the body. A density at which an exact body would take more than 100000 triangles on one "
      "face, or 2000000 in all, is refused before anything is meshed, naming one that fits.",
      {.minimum = 3, .maximum = 512});
}

SchemaField known_meshes_field(std::string description) {
  return SchemaField("knownMeshes", json{{"type", "array"},
                                         {"items", {{"type", "string"}}},
                                         {"maxItems", 10000},
                                         {"description", std::move(description)}});
}

namespace tessellation_reply_detail {

// What the shared replies read of a drawing command's arguments; each command declares its own
// copies, with its own descriptions, for its schema.
struct DrawingFields {
  SchemaField known_meshes = known_meshes_field("");
  TextField encoding{"encoding", ""};
};

// Built on the first call and shared by later ones. Initialising a function-local static is
// thread-safe, and the object is const afterwards.
const DrawingFields& drawing_fields() {
  static const DrawingFields fields;
  return fields;
}

}  // namespace tessellation_reply_detail

// The presence of the knownMeshes argument, not its contents, is what counts. Null covers both a
// caller that did not send it and a body with no exact solid, so one pointer test is enough to
// choose the whole-mesh reply.
const kernel::Solid* solid_asked_by_reference(const Context& context, const doc::Body& body) {
  return tessellation_reply_detail::drawing_fields().known_meshes.present(context.args) ? body.find_brep_solid()
                                                                                          : nullptr;
}

// Uses the density stored in the body, brought into 3 to 512, so a body stored at 1000 is drawn at
// 512. `drawn` borrows the document and the body by pointer, so both must outlive it, and it is
// filled even when a refusal is returned.
std::optional<Outcome> drawn_at_own_density(doc::Document& document, const doc::Body& body, DrawnBody& drawn) {
  drawn.document = &document;
  drawn.body = &body;
  drawn.segments = static_cast<std::uint32_t>(std::clamp<std::int64_t>(body.segments, 3, 512));
  return tessellation_reply_detail::check_drawing_size(body, drawn.segments);
}

// Needs `drawn` to hold a document and a body that are not null. The result is shared, so a caller
// keeps its mesh alive by holding the pointer.
std::variant<std::shared_ptr<const DisplayMesh>, Outcome> display_mesh_of(const DrawnBody& drawn) {
  const doc::Body& body = *drawn.body;
  // A mesh body's triangles are its own; drawing them costs a copy, so they are not cached.
  if (const mesh::Triangles* triangles = body.mesh_triangles()) {
    return std::make_shared<const DisplayMesh>(kernel::mesh_display_mesh(*triangles));
  }
  doc::DisplayMeshCache& cache = drawn.document->mesh_cache();
  // The revision at which the body last changed is part of the key, so an edit makes the lookup
  // miss instead of returning the old shape. One body drawn at 32 and at 64 segments uses two
  // keys.
  const doc::DisplayMeshKey key{body.id, body.changed_at_revision, drawn.segments};
  std::shared_ptr<const DisplayMesh> mesh = cache.get(key);
  if (!mesh) {
    std::variant<DisplayMesh, Outcome> built = tessellation_reply_detail::build_display_mesh(body, drawn.segments);
    // Returns before the put, so a failure is not cached and the next request tries again.
    if (Outcome* refusal = std::get_if<Outcome>(&built)) return std::move(*refusal);
    mesh = cache.put(key, std::move(std::get<DisplayMesh>(built)));
  }
  return mesh;
}

// `segments_field` may be null for a command that takes no density; the body's own is then used.
// When a refusal comes back, `drawn` may be only partly filled and must not be passed on.
std::optional<Outcome> find_drawn_body(Context& context, const TextField& body_field,
                                       const IntegerField* segments_field, DrawnBody& drawn) {
  DocumentSlot& slot = context.document_slot();
  const std::string body_id = body_field.find(context.args).value_or("");
  drawn.document = &*slot.document;
  drawn.body = drawn.document->find(doc::parse_number<doc::BodyNumber>(body_id));
  // At this point `drawn` holds a null body, which display_mesh_of would dereference.
  if (!drawn.body) return unknown_body_requery_refusal(body_id);
  std::int64_t segments = drawn.body->segments;
  // A density in the arguments takes precedence over the body's own, for this call only.
  if (segments_field) segments = segments_field->find(context.args).value_or(segments);
  // The reply and the cache key say the density the kernel really meshes at.
  drawn.segments = static_cast<std::uint32_t>(std::clamp<std::int64_t>(segments, 3, 512));
  // Only a command that takes a density has its size checked here. One without the argument goes
  // on at the body's density with no refusal for size.
  if (segments_field) return tessellation_reply_detail::check_drawing_size(*drawn.body, drawn.segments);
  return std::nullopt;
}

// An absent list counts as knowing nothing. Otherwise the scan stops at the first match.
bool known_meshes_contain(const json& args, std::string_view key) {
  const json* known = tessellation_reply_detail::drawing_fields().known_meshes.find(args);
  if (!known) return false;
  for (const json& element : *known) {
    // The type is tested first because get_ref throws on a value that is not a string. Comparing
    // through the reference avoids copying each key of a list that may hold 10000.
    if (element.is_string() && element.get_ref<const std::string&>() == key) return true;
  }
  return false;
}

// An absent encoding compares unequal to "binary", so JSON arrays are the default.
bool wants_binary_mesh(const json& args) {
  return tessellation_reply_detail::drawing_fields().encoding.find(args) == "binary";
}

const json& mesh_encodings() {
  static const json encodings = json::array({"json", "binary"});
  return encodings;
}

json drawing_reply_head(const doc::Body& body, std::uint32_t segments) {
  return {{"bodyId", body.id}, {"units", "mm"}, {"upAxis", "Z"}, {"segments", segments}};
}

json instance_json(const std::string& key, const std::array<double, 16>& matrix, bool included) {
  return {{"meshKey", key}, {"matrix", matrix}, {"included", included}};
}

// Adds the vertex data to a reply whose head is already written. In JSON form the arrays go into
// the reply itself; in binary form the reply carries only a vertex count, a byte length and a
// sequence number, by which the receiver can pair it with the frame.
void add_mesh_buffers(Outcome& reply, const DisplayMesh& mesh, Context& context, const doc::Document& document,
                      const doc::Body& body, std::uint32_t segments) {
  if (!wants_binary_mesh(context.args)) {
    put_number_array(reply, context, "positions", mesh.positions);
    put_number_array(reply, context, "normals", mesh.normals);
    put_number_array(reply, context, "indices", mesh.indices);
    return;
  }
  kernel::MeshFrameDescriptor descriptor;
  descriptor.commandId = context.requestId;
  descriptor.bodyId = body.id;
  descriptor.documentId = document.id();
  descriptor.revision = document.revision();
  descriptor.segments = static_cast<std::int32_t>(segments);
  std::string frame = kernel::encode_mesh_frame(mesh, descriptor);
  // Read before the move below, after which the contents of `frame` can no longer be relied on.
  const std::size_t byte_length = frame.size();
  // Queued on the connection ahead of the reply, which is queued only once the handler returns.
  const std::uint64_t sequence = context.connection ? context.connection->send_binary(std::move(frame)) : 0;
  // Positions are stored as x, y, z in a row, so 36 numbers make 12 vertices.
  reply.result["vertexCount"] = mesh.positions.size() / 3;
  reply.result["binary"] = {{"byteLength", byte_length}, {"sequence", sequence}};
}

Outcome whole_tessellation_reply(Context& context, const doc::Document& document, const doc::Body& body,
                                 std::uint32_t segments, const DisplayMesh& mesh) {
  using namespace tessellation_reply_detail;
  json reply = drawing_reply_head(body, segments);
  // This count also sets the length of faceIds and faceEnclosed, so that entry i of all three
  // arrays speaks of the same drawn face.
  const std::size_t faces = mesh.faceTriangleCounts.size();
  reply["triangleCount"] = mesh.indices.size() / 3;
  reply["faceTriangleCounts"] = mesh.faceTriangleCounts;
  reply["faceIds"] = drawn_face_ids(body, faces);
  reply["faceEnclosed"] = face_enclosure(body, faces, nullptr);
  // Left out for an exact body, so a reader must take a missing representation to mean "brep".
  if (body.representation != "brep") reply["representation"] = body.representation;
  // Tells a caller that sent knownMeshes that this is the body's own mesh and not an instance. A
  // caller that did not send the argument gets no such member.
  if (tessellation_reply_detail::drawing_fields().known_meshes.present(context.args)) reply["instance"] = nullptr;
  Outcome outcome = Outcome::success(std::move(reply));
  add_mesh_buffers(outcome, mesh, context, document, body, segments);
  return outcome;
}

// Takes `instance` by value so that its buffers can be moved into the reply. With `included` false
// the reply names the mesh by its key and matrix, and no vertex data is written or sent.
Outcome instanced_tessellation_reply(Context& context, const doc::Document& document, const doc::Body& body,
                                     std::uint32_t segments, kernel::LoanedFaceMesh instance, bool included) {
  using namespace tessellation_reply_detail;
  json reply = drawing_reply_head(body, segments);
  const std::vector<std::uint32_t>& counts = instance.triangle_counts;
  // The sum starts from a 64-bit zero because accumulate adds in the type of its starting value,
  // and 32 bits could wrap.
  reply["triangleCount"] = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
  reply["faceTriangleCounts"] = counts;
  json face_ids = json::array();
  // Entry i is the index, in this body, of the face that face i of the shared mesh stands for. Two
  // bodies drawn from one mesh therefore each report their own face IDs.
  for (const std::uint64_t face : instance.copy_face_of) face_ids.push_back(body.face_id(face));
  reply["faceIds"] = std::move(face_ids);
  reply["faceEnclosed"] = face_enclosure(body, counts.size(), &instance.copy_face_of);
  reply["instance"] = instance_json(instance.key, instance.transform, included);
  Outcome outcome = Outcome::success(std::move(reply));
  if (included) {
    // `counts` refers to instance.triangle_counts, so this move has to stay after its last use
    // above.
    DisplayMesh shared{std::move(instance.positions), std::move(instance.normals), std::move(instance.indices),
                       std::move(instance.triangle_counts)};
    add_mesh_buffers(outcome, shared, context, document, body, segments);
  }
  return outcome;
}

json edge_record_json(std::string_view id, const kernel::EdgeRecord& record) {
  const auto point_json = [](const Vec3& point) { return json{{"x", point.x}, {"y", point.y}, {"z", point.z}}; };
  json object = json::object();
  object["id"] = std::string(id);
  object["curve"] = record.curve;
  object["closed"] = record.closed;
  object["length"] = record.length;
  object["points"] = record.points;
  // The origin and direction are read only when the record says it has a bisector; otherwise the
  // member is present and null.
  object["bisector"] = record.has_bisector ? json{{"origin", point_json(record.bisector_origin)},
                                                 {"direction", point_json(record.bisector_direction)}}
                                           : json(nullptr);
  return object;
}

}  // namespace kelvo::bus
