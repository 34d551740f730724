#pragma once
// The commands on mesh bodies, and the frame shared by those that change a mesh body where it
// stands: the body looked up and checked to be a mesh, the refusals on the way in the command's own
// words, and a changed mesh recorded as one undo step with a timeline feature, answered with the
// members that describe the body's mesh afterwards and one event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/found.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::doc {
struct Body;
struct StepChanges;
class Document;
}

namespace kelvo::bus {

struct Context;


// What a mesh command calls itself in the frame's texts.
struct MeshCommandWords {
  Refusal exact_body;      // an exact body named: {text}, {representation}
  Refusal broken_mesh;     // triangles naming corners the body lacks: {text}
  Refusal record_refused;  // the document would not record the change
};

// The body, or the refusal, with the id as sent, read once.
using FoundMeshBody = Found<doc::Body>;
// The body the argument `field` names, or the refusal: not a body id, or no such body. Needs an
// open document.
FoundMeshBody find_named_body(const Context& context, const TextField& field);
// The same, with the hint of a text that is no body id in the command's own words.
FoundMeshBody find_named_body(const Context& context, const TextField& field, const MessageTemplate& not_body_hint);
// The mesh body the `body` argument names, or the refusal: not a body id, no such body, or a body
// that is not a mesh. Needs an open document.
FoundMeshBody find_mesh_body(const Context& context, const MeshCommandWords& words);

// KERNEL_OP_FAILED: the body's triangles name a corner it does not have.
Outcome refuse_broken_mesh(const Context& context, const MeshCommandWords& words);
// CANCELLED: the mesh work stopped before its end, its client gone or the core stopping. A stop
// the command's budget kept (its time passed) is worded by the pipeline instead, over this one.
Outcome refuse_stopped_mesh_work(const Context& context);

// Which of the members that describe the mesh afterwards a command's reply carries.
struct MeshReplyMembers {
  bool triangles = true;  // the triangle count; a stroke, which keeps every triangle, leaves it out
  bool volume = false;    // the enclosed volume, null when the mesh encloses none
  bool preview = false;   // worked out and answered with `preview` true, never recorded
  bool changed = true;    // the `changed` flag; a command whose every success changes the mesh leaves it out
};

// What a reply says of a mesh, each member taking time in the mesh's size: a command that computes
// beside the command thread works it out there too, so that its finish only commits.
struct MeshDescription {
  std::size_t triangles = 0;
  bool closed = false;
  json volume;  // null when the mesh encloses none, or not asked for
  json bounding_box;
};
MeshDescription describe_mesh(const mesh::Triangles& mesh, const MeshReplyMembers& members);

// The answer of a mesh command whose operation ran: `reply` holds the command's own members. With
// no new mesh nothing is recorded and the members describing the body's current mesh are added;
// otherwise the new mesh replaces the body's as one undo step labelled `label`, with a timeline
// feature, and the reply gains `featureId` and the event.
// `known` is what is known of the new mesh passing through itself; `described`, when given, is
// describe_mesh of the mesh the reply speaks of (the new one, else the body's), worked out already.
Outcome finish_mesh_change(Context& context, const doc::Body& body, const MeshCommandWords& words, json reply,
                           std::optional<mesh::Triangles> changed, std::string label, MeshReplyMembers members = {},
                           mesh::SelfIntersection known = mesh::SelfIntersection::unknown,
                           const MeshDescription* described = nullptr);

// The new mesh replaces the body's as one undo step labelled `label`, with a timeline feature: the
// feature's id, or none when the document refused (the body is gone). `known` is what is known of
// whether the new mesh passes through itself.
std::optional<std::string> record_mesh_replacement(
    Context& context, const doc::Body& body, mesh::Triangles mesh, std::string label,
    mesh::SelfIntersection known = mesh::SelfIntersection::unknown);

// The box of the mesh's whole vertices; all zero without one.
Box mesh_bounds(const mesh::Triangles& mesh);
// {"min", "max"} of mesh_bounds.
json mesh_bounding_box_json(const mesh::Triangles& mesh);
// The smallest box holding both; a box that is all zero holds nothing.
Box united_boxes(const Box& a, const Box& b);

// The changes that give `body` the first piece and add every further piece k (k = 2, 3, ...) as a
// new mesh body named after it with " (k)", made by `shape_word` under `feature`; `box` becomes the
// union of the pieces' boxes. Every piece carries `known` as what is known of it passing through
// itself.
doc::StepChanges mesh_piece_changes(const doc::Body& body, std::vector<mesh::Triangles> pieces,
                                    const std::string& shape_word, std::uint64_t feature, Box& box,
                                    mesh::SelfIntersection known = mesh::SelfIntersection::unknown);

// A split whose tool leaves the body whole, for feature.split on any body, with a hint of the road's own.
inline constexpr MessageTemplate nothing_divided_message{
    "mesh_split.tool_divide_nothing_would", "The tool does not divide {name} ({body}) \u2014 nothing would be split."};

// Which of feature.split's tools the call names.
struct MeshSplitTools {
  bool tool = false;
  bool plane = false;  // a plane, a face or a construction plane
  bool profile = false;
};
// feature.split's road for a mesh body (`body_text` names it): a plane cuts it through the mesh
// booleans, the largest piece stays the body and every other piece becomes a new mesh body.
Outcome split_mesh_body(Context& context, doc::Document& document, const std::string& body_text, const doc::Body& body,
                        const MeshSplitTools& tools);
// Which side of a body's skin a wall goes on.
enum class WallSide : std::uint8_t { inward, outward, middle };
// What a hollow asks for: the wall and, for a mesh body, how finely its new skin is sampled.
struct HollowWall {
  double thickness = 0.0;
  WallSide side = WallSide::inward;
  std::optional<double> edge_length;
};
// feature.hollow's road for a mesh body (`body_text` names it): the new inner skin, or a grown
// outer one, sampled from the distance to its triangles, joined with the old skin into one closed
// mesh around a sealed void.
Outcome hollow_mesh_body(Context& context, const std::string& body_text, const doc::Body& body, const HollowWall& wall);

// The enclosed volume, mm3; null for a mesh that encloses none.
json mesh_volume_json(const mesh::Triangles& mesh);

// The most triangles a mesh command may make.
inline constexpr std::uint64_t kMostMeshTriangles = 5000000;

}  // namespace kelvo::bus
