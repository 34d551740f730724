#pragma once
// The commands on freeform (subdivision) bodies, and what they share: the ids of cage elements, the
// refusal of a body without a cage, the arguments of the primitives and the tail that stores a
// built cage as a new body.
#include <cstdint>
#include <string>
#include <string_view>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"
#include "mesh/cage_edit.hpp"
#include "modelling/geometry_arguments.hpp"
#include "pipeline/arguments.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

void register_subdiv_commands(Registry& registry);

std::string cage_point_id(std::uint64_t body, std::uint64_t point);
std::string cage_edge_id(std::uint64_t body, std::uint64_t edge);
std::string cage_face_id(std::uint64_t body, std::uint64_t face);

// The second sentence of a refusal of a body that has no cage, by what the body is.
std::string not_subdiv_hint(std::string_view representation);

json cage_bounding_box_json(const doc::Cage& cage);

// The arguments every primitive takes beside its sizes and face counts.
struct CagePrimitiveFields {
  TextField name;
  PointField origin;
  IntegerField segments;
  SchemaField group;
  CagePrimitiveFields();
};
const CagePrimitiveFields& cage_primitive_fields();
// A count of cage faces along one direction: `minimum` to 64.
IntegerField face_count_field(std::string name, std::string description, std::int64_t minimum,
                              std::int64_t fallback);
// The primitive's schema: name, the command's own fields in order, then origin, segments and group.
json cage_primitive_schema(std::initializer_list<std::reference_wrapper<const ArgumentField>> own);
// What every primitive's summary ends with.
std::string_view cage_primitive_closing();

// The built cage moved to `origin` and stored in a new subdiv body as one undo step: the reply
// with the body's ids and the cage's counts and box, and one event.
Outcome add_cage_body(Context& context, std::string shape_word, mesh::WorkingCage built);

}  // namespace kelvo::bus
