/*
 * Applies one rigid motion, given as a pair of frames, to a list of bodies and turns the moved
 * solids into body replacements with deferred naming steps. The second stage empties the solids of
 * the first, so a CarriedBodies serves for one conversion.
 */
#include "assembly/body_carry.hpp"

#include <memory>

#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::assembly {

CarriedBodies carry_bodies(const doc::Document& document, const std::vector<std::uint64_t>& bodies,
                           const JointFrame& from, const JointFrame& to) {
  static const kernel::Solid no_geometry;
  CarriedBodies carried;
  carried.motion = RigidMotion::between_frames(from, to);
  carried.bodies.reserve(bodies.size());
  for (std::uint64_t number : bodies) {
    const doc::Body* body = document.find(doc::BodyNumber{number});
    // Unknown numbers are skipped, so results can be fewer than the input; match them by body, not
    // by index.
    if (!body) continue;
    const kernel::Solid* exact = body->find_brep_solid();
    CarriedBody& moved = carried.bodies.emplace_back();
    // Points into the document, which must keep this body until the replacements are built.
    moved.body = body;
    moved.moved = kernel::place_with_history(exact ? *exact : no_geometry, from, to, carried.error, moved.history);
    // All or nothing: one failure drops the bodies already moved, and the error stays in carried.
    if (carried.error.reports_failure()) {
      carried.bodies.clear();
      return carried;
    }
  }
  return carried;
}

std::vector<doc::BodyReplacement> carried_replacements(CarriedBodies& carried, std::uint64_t feature) {
  std::vector<doc::BodyReplacement> replacements;
  replacements.reserve(carried.bodies.size());
  for (CarriedBody& moved : carried.bodies) {
    doc::BodyReplacement& replacement = replacements.emplace_back();
    replacement.body_number = moved.body->number;
    replacement.motion = carried.motion;
    const naming::MoveSources sources{moved.history.faces, moved.history.edges, moved.history.vertices};
    replacement.face_step = naming::deferred_transform_faces(feature, moved.moved, sources, moved.body->face_numbers);
    replacement.edge_step = naming::deferred_transform_edges(feature, moved.moved, sources, moved.body->edge_numbers);
    replacement.vertex_step =
        naming::deferred_transform_vertices(feature, moved.moved, sources, moved.body->vertex_numbers);
    replacement.face_names = moved.moved.face_labels;
    // Comes last because the naming steps and face labels above read the solid this moves away.
    replacement.shape = std::make_shared<const kernel::Solid>(std::move(moved.moved));
  }
  return replacements;
}

}  // namespace kelvo::assembly
