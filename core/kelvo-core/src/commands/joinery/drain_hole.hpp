#pragma once
// What feature.drain_hole and query.drain_sites share: the check that the body named holds a
// sealed void (and, for a mesh, the shells it is then read through), the refusal of a void that is
// missing or that an earlier drain hole opened, the body's box, and how holes are written.
#include <memory>
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"
#include "feature/drain_sites.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "mesh/signed_distance.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// Nothing when `body` (found for `id`, the text as sent) holds a sealed void; else the refusal that
// says why there is nothing to drain. A closed mesh leaves its shells in `shelled`, which is
// emptied first.
std::optional<Outcome> check_drain_body(const doc::Document& document, const doc::Body& body, const std::string& id,
                                        std::optional<mesh::ShelledMesh>& shelled);
// "no_sealed_void", or "already_drained" naming the unsuppressed drain holes recorded on the body.
Outcome refuse_no_sealed_void(const doc::Document& document, const doc::Body& body);
// A mesh's vertex box (zero without vertices); an exact body's shape box (zero without one).
Box body_bounds(const doc::Body& body);
// What the probe and the search ask the body: its shells when `shelled` holds them, else its solid.
std::unique_ptr<feature::DrainGeometry> drain_geometry(const doc::Body& body,
                                                       const std::optional<mesh::ShelledMesh>& shelled);
// "(1.5, 0, -2)".
std::string point_text(const Vec3& p);
// {at, axis, wall}.
json drain_hole_json(const feature::DrainHole& hole);

}  // namespace kelvo::bus
