#pragma once
// What the commands that copy a body under a rigid motion share (a pattern's instances, a mirror's
// image): the new mesh body a mesh operand's copies become.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "modelling/feature_operation.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

// The operation sent, new_body when left out.
BodyOperation operation_sent(const ChoiceField<BodyOperation>& field, const json& args);

// The bodies `targets` names (every body when absent), each named one refused by `not_exact` unless
// it is exact.
std::optional<Outcome> resolve_exact_targets(const doc::Document& document, const json& args,
                                             const MessageTemplate& not_exact, std::vector<const doc::Body*>& targets);

// The mesh as a new mesh body of the caller's document, one "Create <name>" step taking over the
// source body's placement, material and appearance, named by the `name` argument or from
// `base_name`. The reply is {bodyId, name, faceIds [], boundingBox, featureId, representation,
// triangles}, with its "geometry.changed" event. `known` is what is known of the mesh passing
// through itself.
Outcome add_mesh_copy_body(Context& context, const doc::Body& source, mesh::Triangles mesh, std::string base_name,
                           mesh::SelfIntersection known = mesh::SelfIntersection::unknown);

}  // namespace kelvo::bus
