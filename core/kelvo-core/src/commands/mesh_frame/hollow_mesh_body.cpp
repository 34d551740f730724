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
#include "mesh/field.hpp"
#include "mesh/level_set.hpp"
#include "mesh/remesh.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace hollow_mesh_body_detail {

constexpr Refusal no_triangles{ErrorCode::invalid_argument, "mesh_hollow.body_holds_triangles_hollow",
                               "Body {body} holds no triangles to hollow.",
                               "Call query.tree for the bodies this document holds."};
constexpr Refusal not_closed{
    ErrorCode::invalid_argument, "mesh_hollow.body_surface_closed_inside",
    "Body {body}'s surface is not closed, so it has no inside to hollow.",
    "Close it first with feature.repair_mesh on {body}, which fills its holes and turns its triangles to agree. "
    "Nothing was changed."};
constexpr Refusal faces_inward{ErrorCode::invalid_argument, "mesh_hollow.body_triangles_face_inward",
                               "Body {body}'s triangles face INWARD, so its outside reads as its inside.",
                               "Turn them outward with feature.repair_mesh on {body}. Nothing was changed."};
constexpr Refusal edge_coarser_than_wall{
    ErrorCode::invalid_argument, "mesh_hollow.edge_coarser_than_wall",
    "An edgeLength of {edge} is coarser than the {finest} wall{middle, select, yes { on each side of the skin} other "
    "{}}, so the new surface could come nearer the old one than the wall allows.",
    "Use an edgeLength of at most {finest}, or leave it out for half of that. Nothing was changed."};
constexpr Refusal edge_too_fine{ErrorCode::invalid_argument, "mesh_hollow.edge_too_fine",
                                "An edgeLength of {edge} samples body {body} more finely than one hollow holds.",
                                "Use an edgeLength of at least {fitting}, or leave it out. Nothing was changed."};
constexpr Refusal too_large_for_wall{
    ErrorCode::invalid_argument, "mesh_hollow.body_too_large_for_wall",
    "Body {body} is too large for a {thickness} wall: the finest grid one hollow holds samples it every {edge}, "
    "coarser than the wall.",
    "Give a thicker wall, or hollow the body in parts (feature.split cuts a mesh body by a plane). Nothing was changed."};
constexpr Refusal wall_unworked{
    ErrorCode::kernel_op_failed, "feature.hollow.wall_unworked", "Body {id}'s wall could not be worked out: {reason}.",
    "Nothing was changed. If it repeats, repair the body with feature.repair_mesh and try again, or report it with "
    "Help > Copy diagnostics."};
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
constexpr Refusal record_refused{ErrorCode::kernel_op_failed, "mesh_hollow.document_refused_record_hollow",
                                 "The document refused to record that hollow.",
                                 "Call query.tree and try again -- the body it was about is no longer in the document."};

// The most sample nodes one offset's grid may hold, by the field grids' estimate.
constexpr double kSampleBudget = 4194304.0;  // 2^22

// How the side places the wall: how deep the inner skin lies, how far the outer one grows, and the
// thinnest wall either side of the old skin gets.
struct Placement {
  double depth = 0.0;
  double growth = 0.0;
  double finest = 0.0;
};

Placement placement_of(const HollowWall& wall) {
  const double t = wall.thickness;
  switch (wall.side) {
    case WallSide::middle: return {t / 2, t / 2, t / 2};
    case WallSide::outward: return {0.0, t, t};
    case WallSide::inward: break;
  }
  return {t, 0.0, t};
}

const char* side_text(WallSide side) {
  return side == WallSide::middle ? "middle" : side == WallSide::outward ? "outward" : "inward";
}

std::string length_text(double value) { return mesh::format_length_mm(value); }

double signed_volume(const mesh::Triangles& mesh) {
  const std::vector<double>& p = mesh.positions;
  const std::vector<std::uint32_t>& t = mesh.triangles;
  double volume = 0.0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vec3 a{p[3 * t[i]], p[3 * t[i] + 1], p[3 * t[i] + 2]};
    const Vec3 b{p[3 * t[i + 1]], p[3 * t[i + 1] + 1], p[3 * t[i + 1] + 2]};
    const Vec3 c{p[3 * t[i + 2]], p[3 * t[i + 2] + 1], p[3 * t[i + 2] + 2]};
    volume += dot3(a, cross3(b, c)) / 6.0;
  }
  return volume;
}

field::FieldBox field_box(const Box& box) {
  return {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
}

field::Grid grid_of(const Box& box, double by, double cell) {
  return {box.min.x - by, box.min.y - by, box.min.z - by, box.max.x + by, box.max.y + by, box.max.z + by, cell};
}

Outcome wall_unworked_refusal(const std::string& body_text, const Reason& reason) {
  return Outcome::failure(wall_unworked, {{"id", body_text}, {"reason", reason.to_message()}}, {body_text});
}

// Appends the skin's vertices and its whole triangles, each turned to face the other way when
// `reverse` is set.
void append_skin(mesh::Triangles& target, const mesh::Triangles& skin, bool reverse) {
  const std::size_t first = target.triangles.size();
  mesh::append_triangles(target, skin);
  target.triangles.resize(first + skin.triangles.size() / 3 * 3);
  if (!reverse) return;
  for (std::size_t i = first; i + 2 < target.triangles.size(); i += 3) std::swap(target.triangles[i + 1], target.triangles[i + 2]);
}

// One new skin: its triangles, or only their count when it needs more than the hollow had room for.
struct Skin {
  mesh::OffsetSolid solid;
  std::uint64_t count = 0;
  bool over = false;
};

Skin offset_skin(const mesh::Triangles& mesh, double distance, const field::Grid& grid, std::uint64_t room) {
  Skin skin;
  skin.solid = mesh::offset_solid(mesh, distance, {grid.min_x, grid.min_y, grid.min_z},
                                  {grid.max_x, grid.max_y, grid.max_z}, grid.cell, 0.01 * grid.cell, room);
  skin.over = skin.solid.triangles_needed > 0;
  skin.count = skin.over ? skin.solid.triangles_needed : skin.solid.triangles.triangles.size() / 3;
  return skin;
}

std::uint64_t room_after(std::uint64_t used) { return used < kMostMeshTriangles ? kMostMeshTriangles - used : 0; }

}  // namespace hollow_mesh_body_detail

Outcome hollow_mesh_body(Context& context, const std::string& body_text, const doc::Body& body, const HollowWall& wall) {
  using namespace hollow_mesh_body_detail;
  const json body_arg = {{"body", body_text}};
  if (body.representation != "mesh") return Outcome::failure(no_triangles, body_arg, {body_text});
  const mesh::Triangles& old_skin = body.mesh;
  if (!kernel::mesh_is_closed_manifold(old_skin.positions, old_skin.triangles)) {
    return Outcome::failure(not_closed, body_arg, {body_text});
  }
  const double volume_before = signed_volume(old_skin);
  if (!(volume_before > 0)) return Outcome::failure(faces_inward, body_arg, {body_text});

  const Placement placement = placement_of(wall);
  Box box = mesh_bounds(old_skin);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    box.min[axis] -= placement.growth;
    box.max[axis] += placement.growth;
  }
  double h = 0.0;
  if (wall.edge_length) {
    h = *wall.edge_length;
    if (placement.finest < h) {
      return Outcome::failure(edge_coarser_than_wall,
                              {{"edge", length_text(h)},
                               {"finest", length_text(placement.finest)},
                               {"middle", wall.side == WallSide::middle ? "yes" : "no"}},
                              {body_text});
    }
    if (field::grid_node_estimate(grid_of(box, 2 * h, h)) > kSampleBudget) {
      const double fitting = field::fit_grid_cell_size(field_box(box), h, kSampleBudget);
      return Outcome::failure(edge_too_fine,
                              {{"edge", length_text(h)}, {"body", body_text}, {"fitting", length_text(fitting)}},
                              {body_text});
    }
  } else {
    h = field::fit_grid_cell_size(field_box(box), placement.finest / 2, kSampleBudget);
    if (placement.finest < h) {
      return Outcome::failure(too_large_for_wall,
                              {{"body", body_text}, {"thickness", length_text(wall.thickness)}, {"edge", length_text(h)}},
                              {body_text});
    }
  }
  const field::Grid grid = grid_of(box, 2 * h, h);

  // The cap on the joined mesh is kept while the skins are made: a skin past it is only counted.
  const std::uint64_t old_count = old_skin.triangles.size() / 3;
  std::optional<Skin> inner;
  if (placement.depth > 0) {
    inner = offset_skin(old_skin, -placement.depth, grid, room_after(placement.growth > 0 ? 0 : old_count));
    if (!inner->solid.ok && !inner->over) return wall_unworked_refusal(body_text, inner->solid.reason);
    if (inner->count == 0) {
      return Outcome::failure(no_inside_left,
                              {{"body", body_text},
                               {"depth", length_text(placement.depth)},
                               {"thickness", length_text(wall.thickness)},
                               {"placement", wall.side == WallSide::middle ? "middle" : "inward"}},
                              {body_text});
    }
  }
  std::optional<Skin> outer;
  if (placement.growth > 0) {
    outer = offset_skin(old_skin, placement.growth, grid, room_after(inner ? inner->count : old_count));
    if (!outer->solid.ok && !outer->over) return wall_unworked_refusal(body_text, outer->solid.reason);
    if (outer->count == 0) {
      Reason empty;
      empty.set("feature.hollow.grown_empty", "The grown surface came back empty", json::object());
      return wall_unworked_refusal(body_text, empty);
    }
  }
  const std::uint64_t total = (outer ? outer->count : old_count) + (inner ? inner->count : old_count);
  if (total > kMostMeshTriangles) {
    return Outcome::failure(too_many_triangles,
                            {{"body", body_text}, {"edge", length_text(h)}, {"triangles", total}, {"limit", kMostMeshTriangles}},
                            {body_text});
  }

  mesh::Triangles joined;
  append_skin(joined, outer ? outer->solid.triangles : old_skin, false);
  append_skin(joined, inner ? inner->solid.triangles : old_skin, true);
  const kernel::MeshMeasure measure = kernel::mesh_measure(joined.positions, joined.triangles);
  const double void_volume = inner ? inner->solid.volume : volume_before;
  const Box joined_box = mesh_bounds(joined);
  if (preview_requested(context.args)) return preview_reply(body_text, joined_box);

  const std::uint64_t triangles = joined.triangles.size() / 3;
  const std::optional<std::string> feature =
      record_mesh_replacement(context, body, std::move(joined), "Hollow " + body.name);
  if (!feature) return Outcome::failure(record_refused);
  json reply = {{"featureId", *feature},
                {"bodyId", body_text},
                {"faceIds", json::array()},
                {"boundingBox", bounding_box_json(joined_box)},
                {"representation", "mesh"},
                {"side", side_text(wall.side)},
                {"edgeLength", h},
                {"volumeBefore", volume_before},
                {"voidVolume", void_volume},
                {"volume", measure.volume ? json(*measure.volume) : json()},
                {"triangles", triangles},
                {"closed", measure.closed}};
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", {body_text}}}}});
}

}  // namespace kelvo::bus
