#pragma once
// The joinery commands, which cut joints into two pieces that meet face to face (and fabrication
// features into one body), and the frame they share: the two pieces looked up and checked in the
// command's own words, the plane they share found and each piece's part of it flattened, the tags
// a fused tool carries into the cut pieces, the change recorded as one undo step that names the new
// faces, edges and vertices, and the reply's common members with the one event.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "feature/joint_faces.hpp"
#include "kelvo/run_list.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

class Registry;
struct Context;

void register_joinery_commands(Registry& registry);

// A joint command's own texts for the refusals of the frame.
struct JointWords {
  Refusal named_twice;         // INVALID_ARGUMENT, {id}: "{id} is named twice in `bodyIds`."
  MessageTemplate not_exact;   // {id}, {representation}: a piece holds no exact faces
  MessageTemplate wire_body;   // {id}: a piece of curves only
  MessageTemplate sheet_body;  // {id}: a piece without material
  Refusal record_refused;      // KERNEL_OP_FAILED, no arguments: the document refused the step
};

// The two pieces of `bodyIds` as sent, each found in the document.
struct JointPieces {
  std::string first_id;
  std::string second_id;
  const doc::Body* first = nullptr;
  const doc::Body* second = nullptr;
};

// Both pieces named (the two texts of `bodyIds`, as sent) looked up before either is judged; the
// refusal of the first not found (its id an entity only when it reads as one), then of one body
// named twice.
// A body a joinery command names by its id, refused as missing whatever else the text is; a text
// that reads as no id is not named among the entities.
struct JoineryBody : OfKind<doc::EntityKind::body> {
  static const doc::Body* find(const doc::Document& document, std::string_view id);
  static Outcome malformed(const std::string& text, bool is_an_id);
  static Outcome unknown(std::string_view id);
};
using JointPiecesField = IdsField<TextListField, JoineryBody>;
std::optional<Outcome> find_joint_pieces(const doc::Document& document, const JointPiecesField& field, const json& args,
                                         const JointWords& words, JointPieces& pieces);
// A piece that is no exact solid: not exact, curves only, or a sheet.
std::optional<Outcome> refuse_inexact_piece(const doc::Body& body, const JointWords& words);

// The two ids as sent, as the joints' refusals name them: {first, second} as message arguments and
// [first, second] as entities.
json joint_pieces_args(const JointPieces& pieces);
std::vector<std::string> joint_piece_ids(const JointPieces& pieces);

// The volume of a boolean's result, 0 when it left nothing; `error` is set on a failure to measure.
double result_volume(const kernel::Solid& result, kernel::KernelError& error);
// How many solids a boolean's result holds, 0 when it left nothing; `error` is set on a failure.
std::size_t result_solid_count(const kernel::Solid& result, kernel::KernelError& error);

// The plane the exact pieces share, if any: each piece's planar faces listed (the first's, then
// the second's), then matched. `error` is set on a kernel failure.
std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error);
// The same, keeping each piece's planar faces for what is measured of them after.
struct JointPlanarFaces {
  std::vector<feature::PlanarFace> first;
  std::vector<feature::PlanarFace> second;
};
std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error,
                                                    JointPlanarFaces& faces);
// Both pieces' faces on the plane flattened into the frame, the first piece's, then the second's;
// `error` is set on a kernel failure.
struct JointRegions {
  feature::FaceRegion2d first;
  feature::FaceRegion2d second;
};
JointRegions flatten_joint_faces(const JointPieces& pieces, const feature::SharedPlane& plane, const PlaneFrame& frame,
                                 kernel::KernelError& error);
// The two exact pieces' solids as the joints' geometry takes them.
feature::ExactPieces exact_pieces(const JointPieces& pieces);

// The naming tags of one shape's faces, edges and vertices: one list of texts per element.
struct ElementTags {
  std::vector<std::vector<std::string>> faces;
  std::vector<std::vector<std::string>> edges;
  std::vector<std::vector<std::string>> vertices;
};
// Two texts for each of `count` elements of one kind: `prefix` + "-" + the element's key when `keys`
// holds a text for it, else `prefix` + "-" + `kind` + ":" + its index; then `general`, which names
// the part of the joint all of them belong to.
std::vector<std::vector<std::string>> joint_name_tags(std::string_view prefix, const RunList<std::string>& keys,
                                                      std::size_t count, std::string_view kind,
                                                      std::string_view general);
// The tags of every face, edge and vertex of `tool`, the faces by their keys when `keyed_faces`.
ElementTags tool_name_tags(const kernel::Solid& tool, bool keyed_faces, std::string_view prefix,
                           std::string_view general);
// The tags of a fuse of two tagged tools, the first tool's before the second's, each text once.
ElementTags merge_tool_tags(const kernel::CombineHistory& history, const ElementTags& first,
                            const ElementTags& second);

// A piece as a joint leaves it: the kernel's result, the history of the boolean that made it from
// the piece, and the tags of the tool that boolean applied.
struct JointResult {
  const doc::Body* body = nullptr;
  kernel::Solid solid;
  kernel::CombineHistory history;
  ElementTags tool_tags;
};
// A joint that moves material from its second piece to its first: the tool cut out of the second
// piece, the material fused onto the first, and the tags each leaves on its piece.
struct MovedMaterial {
  const kernel::Solid* socket = nullptr;
  ElementTags socket_tags;
  const kernel::Solid* taken = nullptr;
  ElementTags taken_tags;
};
// The joint's own words for results that cannot stand.
struct MoveRefusals {
  const Refusal& nothing_left;    // RESULT_INVALID, {id}: the second piece cut to nothing
  const Refusal& severs;          // INVALID_ARGUMENT, {name, id, count}: the second piece in pieces
  const Refusal& would_not_join;  // RESULT_INVALID, {first}: the first piece and its gain not one solid
};
// The second piece less the socket is judged first, then the first piece with the material fused
// on; `results` gets both, the first piece's first. The refusal of the first that cannot stand.
std::optional<Outcome> move_material(const JointPieces& pieces, MovedMaterial moved, const MoveRefusals& refusals,
                                     std::vector<JointResult>& results);

// The results recorded as one undo step labelled `label`, with a timeline feature: its number, or
// none when the document refused. The bodies numbered in `removed` leave the document in the step.
std::optional<std::uint64_t> record_joint(Context& context, std::vector<JointResult> results, std::string label,
                                          std::vector<std::uint64_t> removed = {});

// {x, y, z}, a negative zero written as 0.
json point3_to_json_unsigned_zero(const Vec3& p);
// The reply's `plane`: {origin, normal} of the plane the pieces share.
json joint_plane_json(const feature::SharedPlane& plane);
// The members every two-piece joint answers with: featureId, bodyIds as sent, and faceIds: each
// piece's face ids after the step, looked up anew.
json joint_reply(const doc::Document& document, std::uint64_t feature, const JointPieces& pieces);
// The one event of a joint: "geometry.changed" with both ids.
Event joint_event(const JointPieces& pieces);

// {x, y, z}, each coordinate below 1e-12 in size (a negative zero among them) written as 0.
json point3_to_json_zeroed(const Vec3& p);
// For each id, a member of that name holding the body's face ids as the document now has them.
json body_face_ids(const doc::Document& document, const std::vector<std::string>& ids);
// The two pieces of `bodyIds` (`ids`, two texts as the schema holds them) found, then each judged
// an exact solid: the first refusal of find_joint_pieces, then of refuse_inexact_piece.
std::optional<Outcome> find_exact_joint_pieces(const doc::Document& document, const JointPiecesField& field,
                                               const json& args, const JointWords& words, JointPieces& pieces);

}  // namespace kelvo::bus
