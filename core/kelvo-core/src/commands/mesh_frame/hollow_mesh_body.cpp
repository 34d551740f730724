// feature.hollow of a mesh body: the new skin is the level set of the distance to the body's
// triangles, inside it by the wall (or outside it, for a wall grown outward), and the old skin and
// the new one, the inner turned to face into the void, become one closed mesh. An inward hollow
// keeps the outside triangles exactly; a part thinner than twice the wall stays solid, because the
// inner skin does not reach there.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/mesh_hollow.hpp"
#include "mesh/remesh.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace hollow_mesh_body_detail {

// Also given for an exact body: hollow_mesh_body tests the representation first, because
// everything after it reads the body's triangle mesh.
constexpr Refusal no_triangles{ErrorCode::invalid_argument, "mesh_hollow.body_holds_triangles_hollow",
                               "Body {body} holds no triangles to hollow.",
                               "Call query.tree for the bodies this document holds."};
// An open surface encloses nothing, so "inside by the wall" has no meaning for it. This differs
// from faces_inward below, where the surface does close but its triangles are turned the wrong way
// round.
constexpr Refusal not_closed{
    ErrorCode::invalid_argument, "mesh_hollow.body_surface_closed_inside",
    "Body {body}'s surface is not closed, so it has no inside to hollow.",
    "Close it first with feature.repair_mesh on {body}, which fills its holes and turns its triangles to agree. "
    "Nothing was changed."};
constexpr Refusal faces_inward{ErrorCode::invalid_argument, "mesh_hollow.body_triangles_face_inward",
                               "Body {body}'s triangles face INWARD, so its outside reads as its inside.",
                               "Turn them outward with feature.repair_mesh on {body}. Nothing was changed."};
// {middle} is a switch and not a measure: "yes" adds "on each side of the skin" after the word
// wall, and "no" falls to the empty `other` branch. {finest} is printed twice, as the limit in the
// sentence and as the value to use in the hint.
constexpr Refusal edge_coarser_than_wall{
    ErrorCode::invalid_argument, "mesh_hollow.edge_coarser_than_wall",
    "An edgeLength of {edge} is coarser than the {finest} wall{middle, select, yes { on each side of the skin} other "
    "{}}, so the new surface could come nearer the old one than the wall allows.",
    "Use an edgeLength of at most {finest}, or leave it out for half of that. Nothing was changed."};
// {edge} is the length that was refused and {fitting} the smallest one that would be accepted, so
// the caller can correct the call in one go.
constexpr Refusal edge_too_fine{ErrorCode::invalid_argument, "mesh_hollow.edge_too_fine",
                                "An edgeLength of {edge} samples body {body} more finely than one hollow holds.",
                                "Use an edgeLength of at least {fitting}, or leave it out. Nothing was changed."};
constexpr Refusal too_large_for_wall{
    ErrorCode::invalid_argument, "mesh_hollow.body_too_large_for_wall",
    "Body {body} is too large for a {thickness} wall: the finest grid one hollow holds samples it every {edge}, "
    "coarser than the wall.",
    "Give a thicker wall, or hollow the body in parts (feature.split cuts a mesh body by a plane). Nothing was changed."};
// Names the body through {id}, where the refusals around it use {body}; the arguments must carry
// the matching key.
constexpr Refusal wall_unworked{
    ErrorCode::kernel_op_failed, "feature.hollow.wall_unworked", "Body {id}'s wall could not be worked out: {reason}.",
    "Nothing was changed. If it repeats, repair the body with feature.repair_mesh and try again, or report it with "
    "Help > Copy diagnostics."};
// A 3 mm plate is at most 1.5 mm deep, so a 2 mm inward wall meets itself in the middle and leaves
// nothing to take out. The same wall placed in the middle goes only 1 mm inward and still leaves a
// void. {placement} has a branch for "middle" alone; another word adds nothing to the sentence.
constexpr Refusal no_inside_left{
    ErrorCode::result_invalid, "mesh_hollow.no_inside_left",
    "Body {body} is nowhere more than {depth} deep inside its skin, so a {thickness} wall{placement, select, middle { "
    "half in and half out} other {}} leaves no inside to take out.",
    "Use a thinner wall. Nothing was changed."};
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "mesh_hollow.too_many_triangles",
    "Hollowing body {body} at an edgeLength of {edge} makes {triangles} triangles, more than the {limit} one mesh body "
    "may hold.",
    "Give a larger edgeLength. Nothing was changed."};
// Has no placeholders, so it is the one refusal here that is raised without arguments or a body
// id.
constexpr Refusal record_refused{ErrorCode::kernel_op_failed, "mesh_hollow.document_refused_record_hollow",
                                 "The document refused to record that hollow.",
                                 "Call query.tree and try again -- the body it was about is no longer in the document."};

// The words the reply's `side` member uses. Inward is the fallback and is not tested for, so a
// side added to WallSide must be added here and in hollow_side, or both will read it as inward.
const char* side_text(WallSide side) {
  return side == WallSide::middle ? "middle" : side == WallSide::outward ? "outward" : "inward";
}

// Keeps the command's own WallSide, which the shared header declares, apart from the enum the mesh
// library takes.
mesh::HollowSide hollow_side(WallSide side) {
  return side == WallSide::middle ? mesh::HollowSide::middle
         : side == WallSide::outward ? mesh::HollowSide::outward
                                     : mesh::HollowSide::inward;
}

// The refusals pass lengths as text already formatted by the mesh library, while the reply sends
// edgeLength as a plain number.
std::string length_text(double value) { return mesh::format_length_mm(value); }

// The reason comes from the mesh work as a structured value and is turned into words only here,
// where it is put into the sentence.
Outcome wall_unworked_refusal(const std::string& body_text, const Reason& reason) {
  return Outcome::failure(wall_unworked, {{"id", body_text}, {"reason", reason.to_message()}}, {body_text});
}

// The hollow's refusal, naming the body.
Outcome refuse_hollow(const mesh::MeshHollow& hollow, const std::string& body_text, const HollowWall& wall) {
  // Used only by the faces_inward refusal after the switch; the other cases need more than the
  // body and build their own arguments.
  const json body_arg = {{"body", body_text}};
  // The switch has no default, so a compiler that warns about unhandled enumerators will point
  // here when a status is added. `hollowed` is listed for that reason alone: the caller comes here
  // only for another status, and a hollowed result would be answered as faces_inward.
  switch (hollow.status) {
    case mesh::MeshHollowStatus::hollowed:
    case mesh::MeshHollowStatus::faces_inward: break;
    case mesh::MeshHollowStatus::edge_coarser_than_wall:
      // Both lengths come from the hollow's result and not from the request, which may have left
      // the edge length out.
      return Outcome::failure(edge_coarser_than_wall,
                              {{"edge", length_text(hollow.edge_length)},
                               {"finest", length_text(hollow.finest)},
                               {"middle", wall.side == WallSide::middle ? "yes" : "no"}},
                              {body_text});
    case mesh::MeshHollowStatus::edge_too_fine:
      return Outcome::failure(
          edge_too_fine,
          {{"edge", length_text(hollow.edge_length)}, {"body", body_text}, {"fitting", length_text(hollow.fitting)}},
          {body_text});
    case mesh::MeshHollowStatus::too_large_for_wall:
      // The thickness is the one asked for, the edge the one the hollow arrived at: the refusal
      // sets the two side by side to show why the wall cannot be sampled.
      return Outcome::failure(too_large_for_wall,
                              {{"body", body_text},
                               {"thickness", length_text(wall.thickness)},
                               {"edge", length_text(hollow.edge_length)}},
                              {body_text});
    case mesh::MeshHollowStatus::wall_unworked: return wall_unworked_refusal(body_text, hollow.reason);
    case mesh::MeshHollowStatus::no_inside_left:
      return Outcome::failure(no_inside_left,
                              {{"body", body_text},
                               {"depth", length_text(hollow.depth)},
                               {"thickness", length_text(wall.thickness)},
                               {"placement", wall.side == WallSide::middle ? "middle" : "inward"}},
                              {body_text});
    case mesh::MeshHollowStatus::too_many_triangles:
      // The limit printed is the same constant hollow_mesh_body hands to hollow_mesh, so the text
      // and the test cannot drift apart.
      return Outcome::failure(too_many_triangles,
                              {{"body", body_text},
                               {"edge", length_text(hollow.edge_length)},
                               {"triangles", hollow.triangles},
                               {"limit", kMostMeshTriangles}},
                              {body_text});
  }
  return Outcome::failure(faces_inward, body_arg, {body_text});
}

}  // namespace hollow_mesh_body_detail

// Checks run from cheap to costly: representation, closedness, then the hollow itself. The
// document is touched only by record_mesh_replacement near the end, so each earlier return leaves
// the body as it was.
Outcome hollow_mesh_body(Context& context, const std::string& body_text, const doc::Body& body, const HollowWall& wall) {
  using namespace hollow_mesh_body_detail;
  const json body_arg = {{"body", body_text}};
  if (body.representation != "mesh") return Outcome::failure(no_triangles, body_arg, {body_text});
  const mesh::Triangles& old_skin = body.mesh;
  if (!kernel::mesh_is_closed_manifold(old_skin.positions, old_skin.triangles)) {
    return Outcome::failure(not_closed, body_arg, {body_text});
  }
  mesh::MeshHollow hollow =
      mesh::hollow_mesh(old_skin, wall.thickness, hollow_side(wall.side), wall.edge_length, kMostMeshTriangles);
  if (hollow.status != mesh::MeshHollowStatus::hollowed) return refuse_hollow(hollow, body_text, wall);
  // A reference that is not const, so that the mesh can be moved into the document below instead
  // of being copied; it may hold millions of triangles.
  mesh::Triangles& joined = hollow.joined;
  // The measure, the box and the triangle count are all taken before the mesh is moved away;
  // afterwards `joined` no longer holds it.
  const kernel::MeshMeasure measure = kernel::mesh_measure(joined.positions, joined.triangles);
  const Box joined_box = mesh_bounds(joined);
  // A preview leaves only after the whole hollow was worked out, so it meets the same refusals as
  // a real call, and its box is that of the finished mesh.
  if (preview_requested(context.args)) return preview_reply(body_text, joined_box);

  // Three corner indices make one triangle: 36 indices are 12 triangles.
  const std::uint64_t triangles = joined.triangles.size() / 3;
  // No word is passed on whether the new mesh goes through itself, so it is recorded as unknown,
  // the parameter's default.
  const std::optional<std::string> feature =
      record_mesh_replacement(context, body, std::move(joined), "Hollow " + body.name);
  if (!feature) return Outcome::failure(record_refused);
  // Only `joined` was moved out of the result, so its numbers can still be read. edgeLength is the
  // result's value and not the request's, which tells a caller who left it out what was used.
  // `volume` is null when the joined mesh has no measured volume.
  json reply = {{"featureId", *feature},
                {"bodyId", body_text},
                {"faceIds", json::array()},
                {"boundingBox", bounding_box_json(joined_box)},
                {"representation", "mesh"},
                {"side", side_text(wall.side)},
                {"edgeLength", hollow.edge_length},
                {"volumeBefore", hollow.volume_before},
                {"voidVolume", hollow.void_volume},
                {"volume", measure.volume ? json(*measure.volume) : json()},
                {"triangles", triangles},
                {"closed", measure.closed}};
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", {body_text}}}}});
}

}  // namespace kelvo::bus
