#pragma once
// What query.tessellate and query.edges answer: a body's display mesh or edges whole, or, for a
// rigid copy, by reference to a mesh the client may already hold; the mesh as JSON numbers or as
// one binary frame sent just before the reply.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/display_mesh.hpp"
#include "kelvo/json.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

// Whether the `knownMeshes` argument holds the key, byte for byte; anything but strings in it is
// passed over, and arguments without it know no mesh.
bool known_meshes_contain(const json& args, std::string_view key);
// The positions, in order, of the lists that are not empty: a cage's faces that are drawn.
std::vector<std::uint64_t> nonempty_list_indices(const std::vector<std::vector<std::uint32_t>>& lists);
// Exactly when `encoding` is the text "binary".
bool wants_binary_mesh(const json& args);
// ["json", "binary"], the enum of `encoding`.
const json& mesh_encodings();

// The mesh's numbers added to the reply: `positions`, `normals` and `indices` (written as text when
// the reply goes straight into a frame); or, for the binary encoding, the frame sent to the calling
// connection and `vertexCount` and `binary` added.
void add_mesh_buffers(Outcome& reply, const DisplayMesh& mesh, Context& context, const doc::Document& document,
                      const doc::Body& body, std::uint32_t segments);

// The reply for a body answered whole.
Outcome whole_tessellation_reply(Context& context, const doc::Document& document, const doc::Body& body,
                                 std::uint32_t segments, const DisplayMesh& mesh);
// The reply for a rigid copy answered by the shared mesh it shows, carrying its buffers only when
// `included`.
Outcome instanced_tessellation_reply(Context& context, const doc::Document& document, const doc::Body& body,
                                     std::uint32_t segments, kernel::LoanedFaceMesh instance, bool included);

// The start every tessellation and edge reply shares: bodyId, units, upAxis and segments.
json drawing_reply_head(const doc::Body& body, std::uint32_t segments);
// {meshKey, matrix, included}.
json instance_json(const std::string& key, const std::array<double, 16>& matrix, bool included);
// The object an edge record is sent as: exactly "id", "curve", "closed", "length", "points" (flat
// x, y, z list) and "bisector" (null, or its "origin" and "direction" as x, y, z objects).
json edge_record_json(std::string_view id, const kernel::EdgeRecord& record);

// The body a drawing query names, with the density it is drawn at.
struct DrawnBody {
  doc::Document* document = nullptr;
  const doc::Body* body = nullptr;
  std::uint32_t segments = 0;  // the `segments` argument, else the body's own density
};

// `bodyId` and, when given, `segments` as query.tessellate, query.edges and query.vertices describe
// them.
TextField drawn_body_field();
IntegerField drawing_segments_field();
// `knownMeshes`: at most 10,000 mesh keys.
SchemaField known_meshes_field(std::string description);
// The exact solid of a body the arguments ask for by reference (`knownMeshes` present); null when
// they do not, or the body has no exact solid, and so is never a rigid copy.
const kernel::Solid* solid_asked_by_reference(const Context& context, const doc::Body& body);

// The bodies query.edges is taught: exact solids only.
inline constexpr Representations edges_representations = Representations::exact;

// The body drawn at the density it was created with, as the drawing queries draw it when sent no
// `segments`, or the refusal that its drawing would pass what one face or one drawing may take.
std::optional<Outcome> drawn_at_own_density(doc::Document& document, const doc::Body& body, DrawnBody& drawn);

// The body's display mesh at the drawn density, from the document's cache or built afresh (a mesh
// body's own triangles, never cached), or the refusal that says why a cage, a field or an exact
// body cannot be drawn.
std::variant<std::shared_ptr<const DisplayMesh>, Outcome> display_mesh_of(const DrawnBody& drawn);

// The open document's body the arguments name, or the refusal: no document, no such body, or, with
// a segments field, an exact body whose drawing at that density would pass the triangles one face
// or one drawing may take (told from its curvature before anything is meshed).
std::optional<Outcome> find_drawn_body(Context& context, const TextField& body_field,
                                       const IntegerField* segments_field, DrawnBody& drawn);

}  // namespace kelvo::bus
