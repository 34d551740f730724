// feature.dowel on two mesh bodies: the shared plane found among their triangles, the sockets laid
// out as on exact pieces and cut as 48-sided prisms through the mesh booleans. Each piece is read
// as a solid, and checked for passing through itself, once for both its booleans: one intersection
// with all its prisms measures every socket (the prisms lie apart, so each piece of the
// intersection lies in one of them), one subtraction of all of them cuts it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "dowel.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/signed_distance.hpp"

namespace kelvo::bus {
namespace dowel_on_meshes_detail {

constexpr Refusal surface_not_closed{
    ErrorCode::invalid_argument, "dowel_join.surface_not_closed",
    "{name} ({id})'s surface is not closed, so it has no material to drill a socket into.",
    "Close it first with feature.repair_mesh. Nothing was changed."};
constexpr Refusal unmeasured{ErrorCode::kernel_op_failed, "feature.dowel.unmeasured",
                             "The dowel sockets could not be measured against {id}: {reason}.",
                             "Repair it with feature.repair_mesh and try again. Nothing was changed."};
constexpr MessageTemplate uncut{"feature.dowel.uncut", "The dowel sockets could not be cut into {id}: {reason}."};
constexpr MessageTemplate uncut_repair_hint{"feature.dowel.uncut.hint_repair",
                                            "Repair it with feature.repair_mesh and try again. Nothing was changed."};
constexpr MessageTemplate uncut_smaller_hint{
    "feature.dowel.uncut.hint_smaller",
    "Try a smaller diameter or fewer dowels, and report it if it persists. Nothing was changed."};
constexpr Refusal nothing_left{ErrorCode::result_invalid, "dowel.drilling_sockets_would_leave",
                               "Drilling the sockets would leave {id} with no material at all.",
                               "Pass a smaller diameter or depth."};

json body_args(const doc::Body& body) { return {{"name", body.name}, {"id", body.id}}; }

// A closed skin facing out of its material, or the refusal.
std::optional<Outcome> refuse_unreadable_piece(const doc::Body& body) {
  const mesh::Triangles& triangles = *body.mesh_triangles();
  if (!kernel::mesh_is_closed_manifold(triangles.positions, triangles.triangles)) {
    return invalid_argument_with_details(surface_not_closed, body_args(body), {body.id}, {{"reason", "notClosed"}});
  }
  if (mesh::ShelledMesh(triangles).outward_shell_count() == 0) {
    return invalid_argument_with_details(mesh_triangles_inward, body_args(body), {body.id}, {{"reason", "notClosed"}});
  }
  return std::nullopt;
}

Vec3 vertex_mean(const mesh::Triangles& piece) {
  Vec3 sum;
  const std::size_t count = piece.positions.size() / 3;
  for (std::size_t at = 0; at + 2 < piece.positions.size(); at += 3) {
    sum = add3(sum, {piece.positions[at], piece.positions[at + 1], piece.positions[at + 2]});
  }
  return count ? scale3(sum, 1.0 / static_cast<double>(count)) : sum;
}

// The socket whose axis (through its centre along `axis`) passes nearest the point. A piece of an
// intersection lies inside one prism, which holds the mean of its vertices; every other axis is at
// least the spacing less a prism's radius away.
std::size_t nearest_socket(const Vec3& p, const std::vector<Vec3>& centres, const Vec3& axis) {
  std::size_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const Vec3 d = sub3(p, centres[k]);
    const Vec3 across = sub3(d, scale3(axis, dot3(d, axis)));
    const double distance = dot3(across, across);
    if (distance < best) {
      best = distance;
      nearest = k;
    }
  }
  return nearest;
}

// What one piece becomes: its new triangles, or the refusal.
struct CutPiece {
  mesh::Triangles triangles;
  std::optional<Outcome> refusal;
};

// `answer` is what the piece's record knows of whether it passes through itself; what the first
// boolean works out is written back for the record to keep.
CutPiece cut_sockets(const doc::Body& body, const std::vector<Vec3>& centres, const Vec3& axis,
                     const feature::DowelParameters& parameters, mesh::SelfIntersection& answer) {
  const mesh::Triangles& triangles = *body.mesh_triangles();
  const double r = parameters.socket_radius;
  std::vector<mesh::Triangles> prisms;
  prisms.reserve(centres.size());
  for (const Vec3& centre : centres) prisms.push_back(feature::socket_prism(centre, axis, r, parameters.depth));
  // The prisms are convex and built here: they pass through nothing.
  std::vector<mesh::SelfIntersection> known(prisms.size() + 1, mesh::SelfIntersection::clean);
  known[0] = answer;

  const mesh::MeshBase base(triangles);
  const mesh::MeshBooleanResult inside = mesh::mesh_boolean(base, prisms, mesh::mesh_intersect, known);
  answer = known[0];
  if (!inside.ok) {
    return {{}, Outcome::failure(unmeasured, {{"id", body.id}, {"reason", inside.reason.to_message()}}, {body.id})};
  }
  std::vector<double> volumes(centres.size(), 0.0);
  for (std::size_t i = 0; i < inside.pieces.size(); ++i) {
    volumes[nearest_socket(vertex_mean(inside.pieces[i]), centres, axis)] += inside.volumes[i];
  }
  // A whole socket holds the prism's cross-section times the depth; the stretch of the prism in
  // front of the shared face lies outside the piece and is left out of the measure.
  const double full = std::tan(std::numbers::pi / 48) * (r * 48 * r) * parameters.depth;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (volumes[k] < 0.995 * full) return {{}, refuse_socket_runs_out(centres[k], body, parameters.depth)};
  }

  mesh::MeshBooleanResult cut = mesh::mesh_subtract_tools(base, prisms, known);
  if (!cut.ok) {
    const MessageTemplate& hint = cut.failed_input == 0 ? uncut_repair_hint : uncut_smaller_hint;
    return {{},
            Outcome::failure(make_error_with_entities(ErrorCode::kernel_op_failed, uncut, hint,
                                                      {{"id", body.id}, {"reason", cut.reason.to_message()}}, {body.id}))};
  }
  if (cut.pieces.empty() || cut.pieces[0].triangles.empty()) {
    return {{}, Outcome::failure(nothing_left, {{"id", body.id}}, {body.id})};
  }
  const std::uint64_t shells = mesh::ShelledMesh(cut.pieces[0]).outward_shell_count();
  if (shells >= 2) return {{}, refuse_sockets_part_piece(body, shells)};
  return {std::move(cut.pieces[0]), std::nullopt};
}

}  // namespace dowel_on_meshes_detail

Outcome dowel_on_meshes(Context& context, doc::Document& document, const JointPieces& pieces,
                          const feature::DowelParameters& parameters) {
  using namespace dowel_on_meshes_detail;
  const doc::Body* bodies[2] = {pieces.first, pieces.second};
  for (const doc::Body* body : bodies) {
    if (std::optional<Outcome> refusal = refuse_unreadable_piece(*body)) return std::move(*refusal);
  }
  const mesh::Triangles& first = *pieces.first->mesh_triangles();
  const mesh::Triangles& second = *pieces.second->mesh_triangles();
  const std::optional<feature::SharedPlane> plane = feature::find_mesh_shared_plane(first, second);
  if (!plane) return refuse_no_shared_face(pieces);
  const feature::JointAxes axes = feature::joint_frame(plane->normal);
  const PlaneFrame frame{plane->origin, axes.u, axes.v, plane->normal};
  const feature::DowelLayout layout =
      feature::layout_dowels(feature::project_triangles(first, plane->first_faces, frame),
                             feature::project_triangles(second, plane->second_faces, frame), parameters.margin,
                             parameters.spacing, parameters.count);
  if (std::optional<Outcome> refusal = refuse_layout(layout, parameters, pieces)) return std::move(*refusal);
  const std::vector<Vec3> centres = socket_centres(layout, plane->origin, axes);

  // What the booleans work out of whether each piece passes through itself is kept on its record
  // when the dowels are refused; cut, the pieces pass through nothing. Kept once the records read
  // here are done with, for keeping may copy them.
  const doc::BodyNumber numbers[2] = {doc::BodyNumber{pieces.first->number}, doc::BodyNumber{pieces.second->number}};
  mesh::SelfIntersection answers[2] = {pieces.first->mesh_self_intersection, pieces.second->mesh_self_intersection};
  const auto keep_answers = [&document, &numbers, &answers] {
    for (std::size_t piece = 0; piece < 2; ++piece) document.keep_mesh_self_intersection(numbers[piece], answers[piece]);
  };
  std::vector<mesh::Triangles> cut(2);
  for (std::size_t piece = 0; piece < 2; ++piece) {
    const Vec3 axis = piece == 0 ? scale3(plane->normal, -1.0) : plane->normal;
    CutPiece made = cut_sockets(*bodies[piece], centres, axis, parameters, answers[piece]);
    if (made.refusal) {
      keep_answers();
      return std::move(*made.refusal);
    }
    cut[piece] = std::move(made.triangles);
  }

  json triangles = json::object();
  json volumes = json::object();
  json closed = json::object();
  json face_ids = json::object();
  std::vector<doc::BodyReplacement> replacements;
  for (std::size_t piece = 0; piece < 2; ++piece) {
    const std::string& id = piece == 0 ? pieces.first_id : pieces.second_id;
    const kernel::MeshMeasure measure = kernel::mesh_measure(cut[piece].positions, cut[piece].triangles);
    triangles[id] = cut[piece].triangles.size() / 3;
    volumes[id] = measure.volume ? json(*measure.volume) : json();
    closed[id] = measure.closed;
    face_ids[id] = json::array();
    doc::BodyReplacement replacement;
    replacement.body_number = bodies[piece]->number;
    replacement.mesh = std::move(cut[piece]);
    replacement.mesh_self_intersection = mesh::SelfIntersection::clean;
    replacements.push_back(std::move(replacement));
  }
  const std::uint64_t feature = document.next_entity_number();
  doc::EditStep step = context.step<doc::EditStep>("Dowel " + pieces.first->name + " to " + pieces.second->name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  if (!document.replace_bodies(std::move(replacements), std::move(step))) {
    keep_answers();
    return Outcome::failure(dowel_words().record_refused, json::object(), {pieces.first_id, pieces.second_id});
  }
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                {"bodyIds", {pieces.first_id, pieces.second_id}},
                {"faceIds", std::move(face_ids)},
                {"representation", "mesh"},
                {"triangles", std::move(triangles)},
                {"volume", std::move(volumes)},
                {"closed", std::move(closed)}};
  add_dowel_members(reply, *plane, centres, parameters);
  return Outcome::success(std::move(reply), {joint_event(pieces)});
}

}  // namespace kelvo::bus
