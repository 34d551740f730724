/*
 * Decides whether a body has a sealed void that a drain hole could open, and supplies the
 * geometry, box and text used around that decision. check_drain_body comes first: it refuses an
 * unsuitable body, and for a closed mesh leaves its shells with the caller. drain_geometry then
 * takes those shells, and their presence is what selects the mesh reading over the exact one. When
 * no void is found, the document's recorded features are searched to tell a body that was never
 * hollowed from one already drained.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "dowel.hpp"
#include "drain_hole.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/probe.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace drain_shared_detail {

constexpr Refusal surface_not_closed{
    ErrorCode::invalid_argument, "drain_hole_cut.surface_not_closed",
    "{name} ({id})'s surface is not closed, so it has no wall to drain through.",
    "Close it first with feature.repair_mesh, then hollow it with feature.hollow. Nothing was changed."};
constexpr MessageTemplate not_exact{
    "not_exact.drain_hole",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A drain hole is drilled through material."};
constexpr MessageTemplate wire_body{"wire_body.drain_hole",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A drain "
                                    "hole is drilled through material."};
// Unlike the wire and non-exact wordings, this one carries its own error code and hint, because
// check_drain_body passes it on with the noVoid details.
constexpr Refusal sheet_body{ErrorCode::invalid_argument, "drain_hole_cut.sheet_body",
                             "{id} is a sheet body - it has no wall to drain through.",
                             "feature.thicken gives a sheet material, and feature.hollow then seals a void inside it."};
constexpr Refusal no_sealed_void{
    ErrorCode::invalid_argument, "drain_hole_cut.no_sealed_void",
    "{name} ({id}) has no sealed void inside it, so there is nothing to drain.",
    "Hollow it first with feature.hollow. A part opened with feature.shell already drains through its open face."};
// The count chooses the wording: one hole gives "A", two give "A and B", three give "A, B and C".
// The rest argument brings its own leading commas, so it must be empty for two.
constexpr Refusal already_drained{
    ErrorCode::invalid_argument, "drain_hole_cut.already_drained",
    "{name} ({id}) already drains through what {count, plural, one {{first}} other {{first}{rest} and {last}}} "
    "drilled, so its void is open to the outside and a new hole has no sealed void to be measured against.",
    "Drain holes are placed against the SEALED void, so they go in one call: undo {count, plural, one {{first}} other "
    "{{first}{rest} and {last}}} and send every hole - the first and the new ones - in one feature.drain_hole "
    "(query.drain_sites plans them together)."};

json no_void_details() { return {{"reason", "noVoid"}}; }
// The id is passed separately because check_drain_body quotes the text the caller sent, while
// refuse_no_sealed_void quotes the body's own id.
json name_and_id(const doc::Body& body, const std::string& id) { return {{"name", body.name}, {"id", id}}; }

}  // namespace drain_shared_detail

// An empty result means a sealed void was found. The tests run from the broadest obstacle to the
// narrowest, because counting voids means little until the body is known to enclose material.
std::optional<Outcome> check_drain_body(const doc::Document& document, const doc::Body& named, const std::string& id,
                                        std::optional<mesh::ShelledMesh>& shelled) {
  using namespace drain_shared_detail;
  // Emptied before any test, so shells left from an earlier body cannot make drain_geometry read
  // an exact body as a mesh.
  shelled.reset();
  const doc::Body* body = &named;
  if (body->representation == "mesh") {
    const mesh::Triangles& triangles = *body->mesh_triangles();
    // Which side of a shell is material can be told just for a closed surface, so this comes
    // before the shells are built and counted.
    if (!kernel::mesh_is_closed_manifold(triangles.positions, triangles.triangles)) {
      return invalid_argument_with_details(surface_not_closed, name_and_id(*body, id), {id}, no_void_details());
    }
    shelled.emplace(triangles);
    // Must come before the void count. A plain cube turned inside out has no outward shell and one
    // inward shell, and would otherwise pass as a sealed void.
    if (shelled->outward_shell_count() == 0) {
      return invalid_argument_with_details(mesh_triangles_inward, name_and_id(*body, id), {id}, no_void_details());
    }
    // A cube with a closed cavity has one outward and one inward shell and passes; a solid cube
    // has no inward shell and is refused.
    if (shelled->inward_shell_count() == 0) return refuse_no_sealed_void(document, *body);
    return std::nullopt;
  }
  // A body of another representation and a brep body without a solid both end up null here and
  // share the not-exact refusal, so the lines below can use the pointer freely.
  const kernel::Solid* solid = body->representation == "brep" ? body->find_brep_solid() : nullptr;
  if (!solid) return refuse_not_exact(*body, not_exact, json::object());
  // A shape without faces is treated as a wire. Sheets are tested next, so that a body with faces
  // but no material hears about thickening rather than about a missing void.
  if (solid->empty() || solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(id, wire_body, wire_body_hint, json::object());
  }
  if (solid->shape.is_sheet()) return invalid_argument_with_details(sheet_body, {{"id", id}}, {id}, no_void_details());
  if (kernel::count_voids(solid->shape) == 0) return refuse_no_sealed_void(document, *body);
  return std::nullopt;
}

Outcome refuse_no_sealed_void(const doc::Document& document, const doc::Body& body) {
  using namespace drain_shared_detail;
  // The body a recorded feature.drain_hole drained, as its arguments name it.
  static const TextField drained_body{"body", "The hollowed body."};
  std::vector<std::string> drained;
  for (const doc::Feature& feature : document.features()) {
    // Suppressed drain holes are passed over, so the hint does not tell the caller to undo a hole
    // that is not in effect.
    if (feature.suppressed || feature.command != "feature.drain_hole") continue;
    const std::string named = drained_body.find(doc::recorded_json(feature.arguments)).value_or("");
    if (named != body.id) continue;
    drained.push_back(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature.number)));
  }
  if (drained.empty()) {
    return invalid_argument_with_details(no_sealed_void, name_and_id(body, body.id), {body.id}, no_void_details());
  }
  std::string rest;
  // Joins the ids strictly between first and last. For three holes this is ", " and the second id;
  // for one or two the loop does not run and rest stays empty.
  for (std::size_t i = 1; i + 1 < drained.size(); ++i) rest += ", " + drained[i];
  std::vector<std::string> entities{body.id};
  // The body comes first and the drain holes follow in the order the document lists its features,
  // the same order first and last are taken from.
  entities.insert(entities.end(), drained.begin(), drained.end());
  json args = name_and_id(body, body.id);
  args["count"] = drained.size();
  args["first"] = drained.front();
  args["rest"] = rest;
  args["last"] = drained.back();
  return invalid_argument_with_details(already_drained, std::move(args), std::move(entities),
                                       {{"reason", "drained"}, {"drainedBy", drained}});
}

Box body_bounds(const doc::Body& body) {
  if (body.representation != "mesh") {
    const kernel::Solid* solid = body.find_brep_solid();
    return solid ? kernel::bounding_box_or_zero(solid->shape) : Box{};
  }
  const mesh::Triangles* triangles = body.mesh_triangles();
  // Without one whole vertex there is nothing to seed the box with, so the zero box is returned.
  if (!triangles || triangles->positions.size() < 3) return {};
  const std::vector<double>& p = triangles->positions;
  // Seeded from the first vertex, not from zero, which would stretch the box to the origin:
  // vertices (5, 5, 5) and (7, 6, 5) give min (5, 5, 5) and max (7, 6, 5).
  Box box{{p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
  for (std::size_t at = 0; at + 2 < p.size(); at += 3) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], p[at + axis]);
      box.max[axis] = std::max(box.max[axis], p[at + axis]);
    }
  }
  return box;
}

// Expects a body and shells that check_drain_body has accepted. Without shells it goes straight to
// the exact solid and has no refusal to return.
std::unique_ptr<feature::DrainGeometry> drain_geometry(const doc::Body& body,
                                                       const std::optional<mesh::ShelledMesh>& shelled) {
  if (shelled) return feature::mesh_drain_geometry(*shelled);
  return feature::exact_drain_geometry(body.brep_solid());
}

std::string point_text(const Vec3& p) {
  return "(" + format_number(p.x) + ", " + format_number(p.y) + ", " + format_number(p.z) + ")";
}

json drain_hole_json(const feature::DrainHole& hole) {
  return {{"at", point3_to_json_unsigned_zero(hole.at)},
          {"axis", point3_to_json_unsigned_zero(hole.axis)},
          {"wall", hole.wall}};
}

}  // namespace kelvo::bus
