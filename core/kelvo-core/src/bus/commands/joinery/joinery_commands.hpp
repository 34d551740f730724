#pragma once
// The joinery commands, which cut joints into two pieces that meet face to face (and fabrication
// features into one body), and the frame they share: the two pieces looked up and checked in the
// command's own words, the plane they share found and each piece's part of it flattened, the tags
// a fused tool carries into the cut pieces, the change recorded as one undo step that names the new
// faces, edges and vertices, and the reply's common members with the one event.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/outcome.hpp"
#include "feature/joint_faces.hpp"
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
std::optional<Outcome> find_joint_pieces(const doc::Document& document, std::string first_id, std::string second_id,
                                         const JointWords& words, JointPieces& pieces);
// A piece that is no exact solid: not exact, curves only, or a sheet.
std::optional<Outcome> refuse_inexact_piece(const doc::Body& body, const JointWords& words);

// The plane the exact pieces share, if any: each piece's planar faces listed (the first's, then
// the second's), then matched. `error` is set on a kernel failure.
std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error);
// Both pieces' faces on the plane flattened into the frame, the first piece's, then the second's;
// `error` is set on a kernel failure.
struct JointRegions {
  feature::FaceRegion2d first;
  feature::FaceRegion2d second;
};
JointRegions flatten_joint_faces(const JointPieces& pieces, const feature::SharedPlane& plane, const PlaneFrame& frame,
                                 kernel::KernelError& error);

// The naming tags of one shape's faces, edges and vertices: one list of texts per element.
struct ElementTags {
  std::vector<std::vector<std::string>> faces;
  std::vector<std::vector<std::string>> edges;
  std::vector<std::vector<std::string>> vertices;
};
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
// The results recorded as one undo step labelled `label`, with a timeline feature: its number, or
// none when the document refused.
std::optional<std::uint64_t> record_joint(Context& context, std::vector<JointResult> results, std::string label);

// {x, y, z}, a negative zero written as 0.
json point3_to_json_unsigned_zero(const Vec3& p);
// The members every two-piece joint answers with: featureId, bodyIds as sent, and faceIds: each
// piece's face ids after the step, looked up anew.
json joint_reply(const doc::Document& document, std::uint64_t feature, const JointPieces& pieces);
// The one event of a joint: "geometry.changed" with both ids.
Event joint_event(const JointPieces& pieces);

}  // namespace kelvo::bus
