/*
 * Finds a body by ID and obtains the triangles that print queries measure. There are two steps:
 * find_print_body resolves the ID, then print_body takes that result and returns either the body's
 * own mesh or a triangulation it makes of an exact solid. Both steps report failure in a refusal
 * member, so a caller must test it after each one, and must not start the second step if the first
 * refused.
 */
#include "modelling/print_body.hpp"

#include <algorithm>
#include <cmath>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/kernel_error.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {

namespace print_body_detail {

constexpr MessageTemplate open_mesh{"print_body.open_mesh",
                                    "Body {id} is a mesh that does not close up, so it encloses no volume to print."};
constexpr MessageTemplate open_mesh_hint{
    "print_body.open_mesh.hint",
    "Mend it with feature.repair_mesh, which fills simple holes and turns its triangles to face one way, then ask "
    "again."};
constexpr MessageTemplate sheet{"print_body.sheet",
                                "Body {id} is a sheet - surfaces with no thickness - so it holds no material to print."};
constexpr MessageTemplate sheet_hint{"print_body.sheet.hint",
                                     "Thicken it into a solid first (feature.thicken), or ask about a solid body."};
constexpr MessageTemplate no_surface{"print_body.no_surface",
                                     "Body {id} is neither exact geometry nor a mesh (representation "
                                     "\"{representation}\"), so it has no surface to measure."};
constexpr MessageTemplate no_surface_hint{
    "print_body.no_surface.hint",
    "Convert it first - a freeform body with body.from_subdiv - and ask about the body that makes."};
constexpr MessageTemplate no_volume{"print_body.no_volume", "Body {id} encloses no volume, so there is nothing to print."};
constexpr MessageTemplate no_volume_hint{"print_body.no_volume.hint", "query.measure says what it holds."};
constexpr MessageTemplate wire_body_hint{"wire_body_hint.ask_solid",
                                         "Ask about a solid. query.edges lists what a wire body is."};
constexpr MessageTemplate untriangulated_hint{
    "build_orientation.untriangulated.hint",
    "Check the body is valid (query.measure), or export it to STL and give that to a slicer."};

}  // namespace print_body_detail

using namespace print_body_detail;

// Every refusal made this way is an invalid_argument that lists the body as its one entity; an
// unknown body gets its own error code in find_print_body.
Outcome refuse_print_body(const std::string& id, const MessageTemplate& message, const MessageTemplate& hint,
                          json args) {
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), {id}));
}

Outcome refuse_no_volume(const std::string& id) { return refuse_print_body(id, no_volume, no_volume_hint, {{"id", id}}); }

NamedPrintBody find_print_body(const Context& context, const TextField& body) {
  return find_print_body(*context.document_slot().document, body.find(context.args).value_or(""));
}

NamedPrintBody find_print_body(const doc::Document& document, std::string id) {
  NamedPrintBody named;
  // The ID is stored before the lookup and kept on failure, so a reply can still name what was
  // asked for. The parameter has been moved from, which is why later lines read named.id.
  named.id = std::move(id);
  named.body = document.find(doc::parse_number<doc::BodyNumber>(named.id));
  if (!named.body) {
    named.refusal = Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                              unknown_body_hint, {{"id", named.id}}, {named.id}));
  }
  return named;
}

PrintBody print_body(const NamedPrintBody& named, const PrintBodyWords& words) {
  PrintBody found;
  found.id = named.id;
  // The body is dereferenced without a check, so named must come from a lookup that left no
  // refusal.
  const doc::Body* body = named.body;
  found.representation = body->representation;
  const json id_args = {{"id", found.id}};
  // A body with its own mesh is used as it is and never remeshed. It must be closed, because an
  // open surface has no inside from which to take a volume.
  if (const mesh::Triangles* own = body->mesh_triangles()) {
    if (!kernel::mesh_is_closed_manifold(own->positions, own->triangles)) {
      found.refusal = refuse_print_body(found.id, open_mesh, open_mesh_hint, id_args);
    }
    // This is a pointer to the body's own triangles, so the result must not outlive the body or a
    // change to its mesh. It is set even when the mesh was refused as open, so test the refusal,
    // not this pointer.
    found.own = own;
    return found;
  }
  const kernel::Solid* exact = body->find_brep_solid();
  // Reached only by bodies without a mesh. Having no exact solid, or an empty one, leaves nothing
  // to triangulate, and the message names the representation to show why.
  if (!exact || exact->empty()) {
    found.refusal = refuse_print_body(found.id, no_surface, no_surface_hint,
                                      {{"id", found.id}, {"representation", body->representation}});
    return found;
  }
  // Only a solid goes on to meshing. The wire-body sentence comes from the calling command's own
  // words, while the sheet sentence is the same for all callers.
  switch (exact->shape.solidity()) {
    case kernel::Solidity::no_faces:
      found.refusal = invalid_argument_for_entity(found.id, words.wire_body, wire_body_hint, json::object());
      return found;
    case kernel::Solidity::sheet:
      found.refusal = refuse_print_body(found.id, sheet, sheet_hint, id_args);
      return found;
    case kernel::Solidity::solid: break;
  }
  // Finer on a small part, never below a hundredth of a millimetre: the figures are estimates, and
  // the mesher's time grows with the square of the inverse deflection.
  const Box box = kernel::bounding_box_or_zero(exact->shape);
  const Vec3 diagonal = sub3(box.max, box.min);
  // This is 0.05% of the bounding box's diagonal, but at least 0.01. A diagonal of 100 gives 0.05;
  // one of 10 would give 0.005 and is raised to 0.01. The floor takes over below a diagonal of 20.
  const double deflection = std::max(0.0005 * std::sqrt(dot3(diagonal, diagonal)), 0.01);
  kernel::KernelError error;
  kernel::TriangulatedShape meshed = kernel::to_mesh(exact->shape, deflection, 15.0, error);
  if (error.reports_failure()) {
    found.refusal = Outcome::failure(
        make_error_with_entities(ErrorCode::result_invalid, words.untriangulated, untriangulated_hint,
                                 {{"body", found.id}, {"reason", kernel::kernel_error_message(error)}}, {found.id}));
    return found;
  }
  found.triangulated = std::move(meshed.mesh);
  return found;
}

// Gives nothing unless the value is an object with numeric x, y and z and a usable length. {3, 0,
// 4} has length 5 and becomes (0.6, 0, 0.8).
std::optional<Vec3> unit_direction(const json& direction) {
  if (!direction.is_object()) return std::nullopt;
  Vec3 v;
  // Each pair holds a pointer into v, so writing through slot fills the vector in place.
  for (const auto& [name, slot] : {std::pair{"x", &v.x}, std::pair{"y", &v.y}, std::pair{"z", &v.z}}) {
    const auto member = direction.find(name);
    if (member == direction.end() || !member->is_number()) return std::nullopt;
    *slot = member->get<double>();
  }
  const double length = std::sqrt(dot3(v, v));
  // The small threshold keeps the division below from blowing up on a vector that is almost zero.
  // The finite test also turns away huge components: 1e200 squared overflows to infinity.
  if (!std::isfinite(length) || !(length > 1e-12)) return std::nullopt;
  return scale3(v, 1.0 / length);
}

json xyz_json(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

}  // namespace kelvo::bus
