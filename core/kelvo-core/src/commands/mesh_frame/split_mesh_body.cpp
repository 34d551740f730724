// feature.split of a mesh body: only a plane divides triangles, through the mesh booleans. The
// largest piece stays the body and keeps its id; every other piece becomes a new mesh body.
#include <string>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/mesh_boolean.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace split_mesh_body_detail {

constexpr Refusal needs_tool{
    ErrorCode::invalid_argument, "mesh_split.split_needs_cutting_tool", "A split needs a cutting tool, and none was given.",
    "Pass a plane: `plane` (XY, XZ or YZ), a planar `face`, or a `constructionPlane` \u2014 a mesh body is split by a "
    "plane."};
constexpr Refusal exact_surface_tool{
    ErrorCode::invalid_argument, "mesh_cut_tool.exact_surface",
    "{body} is a mesh body, and a mesh body is split by a PLANE: `{argument}` names an exact surface, which cuts exact "
    "bodies only.",
    "Pass `plane` (XY, XZ or YZ), a planar `face` or a `constructionPlane` instead; to cut a scan with another closed "
    "mesh body, use feature.combine with \"cut\"."};
constexpr Refusal open_mesh{
    ErrorCode::invalid_argument, "mesh_split.triangles_close_up_into",
    "{body}'s triangles do not close up into a solid, so a split has no inside of it to divide.",
    "Run feature.repair_mesh on {body} first; its reply says closed: true once the surface encloses a volume."};
constexpr Refusal unreadable{
    ErrorCode::invalid_argument, "feature.split.mesh_unreadable", "{id} cannot be split: {reason}.",
    "feature.repair_mesh mends open rims and facets that face the wrong way; a surface that passes through itself "
    "needs the scan cleaned up where it was made."};
constexpr Refusal split_failed{ErrorCode::kernel_op_failed, "feature.split.mesh_failed",
                               "That split of {id} failed: {reason}.",
                               "Check the body closes (feature.repair_mesh) and try again; report it if it does."};
constexpr MessageTemplate nothing_divided_hint{
    "mesh_split.tool_divide_nothing_would.hint",
    "Move the tool so it passes clean through the body: a plane that misses it, or lies along one of its flat sides, "
    "leaves one piece and a split that changes nothing is refused."};
constexpr Refusal nothing_divided =
    Refusal::of(ErrorCode::nothing_to_meet, nothing_divided_message, nothing_divided_hint);
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "mesh_split.document_refused_record_split", "The document refused to record that split.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};
constexpr MessageTemplate curved_face_hint{
    "support_curved_face.mesh_split",
    "A split's plane tool must be FLAT \u2014 pick a planar face, a base plane (XY, XZ or YZ) or a construction plane."};

// The refusal of a tool a mesh cannot be split by, or of none at all.
std::optional<Outcome> refuse_tool(const MeshSplitTools& tools, const std::string& body_text) {
  const auto exact = [&](const char* argument) {
    return Outcome::failure(exact_surface_tool, {{"body", body_text}, {"argument", argument}}, {body_text});
  };
  if (tools.tool) return exact("tool");
  if (!tools.plane && !tools.profile) return Outcome::failure(needs_tool);
  if (tools.profile) return exact("profile");
  return std::nullopt;
}

}  // namespace split_mesh_body_detail

Outcome split_mesh_body(Context& context, doc::Document& document, const std::string& body_text, const doc::Body& body,
                        const MeshSplitTools& tools) {
  using namespace split_mesh_body_detail;
  if (std::optional<Outcome> refusal = refuse_tool(tools, body_text)) return std::move(*refusal);
  const mesh::Triangles& triangles = body.mesh;
  // An open mesh is refused before the plane is read: no plane divides a surface with no inside.
  if (!kernel::mesh_is_closed_manifold(triangles.positions, triangles.triangles)) {
    return Outcome::failure(open_mesh, {{"body", body_text}}, {body_text});
  }
  sketch::Support support;
  Outcome refusal;
  if (!resolve_support(document, context.args, "A split plane", curved_face_hint, support, refusal)) return refusal;

  mesh::SelfIntersection known = body.mesh_self_intersection;
  mesh::MeshBooleanResult split =
      mesh::mesh_split(triangles, support.frame.origin, support.frame.normal, std::span(&known, 1));
  // A refused split leaves the body as it was but for what the check found, kept once its record
  // is done with, for keeping may copy it; a split that divides it replaces the record.
  if (!split.ok || split.pieces.size() < 2) {
    const std::string name = body.name;
    document.keep_mesh_self_intersection(doc::BodyNumber{body.number}, known);
    if (!split.ok) {
      return Outcome::failure(split.failed_input == 0 ? unreadable : split_failed,
                              {{"id", body_text}, {"reason", split.reason.to_message()}}, {body_text});
    }
    return Outcome::failure(nothing_divided, {{"name", name}, {"body", body_text}}, {body_text});
  }

  const std::uint64_t feature = document.next_entity_number();
  Box box;
  // A plane's cut of a mesh that passes through nothing gives pieces that pass through nothing.
  doc::StepChanges changes =
      mesh_piece_changes(body, std::move(split.pieces), "split", feature, box, mesh::SelfIntersection::clean);
  doc::EditStep step = context.step<doc::EditStep>("Split " + body.name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(document_refused, json::object(), {body_text});

  json body_ids = json::array({body_text});
  for (const std::string& id : applied.new_body_ids) body_ids.push_back(id);
  json face_ids = json::object();
  for (const json& id : body_ids) face_ids[id.get<std::string>()] = json::array();
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                {"bodyIds", body_ids},
                {"faceIds", std::move(face_ids)},
                {"boundingBox", bounding_box_json(box)}};
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", std::move(body_ids)}}}});
}

}  // namespace kelvo::bus
