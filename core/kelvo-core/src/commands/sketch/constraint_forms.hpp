#pragma once
// How the sketch commands speak about constraints: the kind names, the schemas of one constraint
// and of a point reference, the reported form of a stored constraint and the ids it names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// Angles are radians inside a sketch and degrees on the wire: a plain multiplication or division,
// never rounded, so that what was sent comes back as the same arithmetic.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

// The 26 wire names in kind order.
json constraint_kinds();
// Exact, case-sensitive; nothing for an unknown name.
std::optional<sketch::ConstraintKind> read_constraint_kind(std::string_view name);

// The members of a point of a sketch curve: the curve, and which of its points.
struct PointRefMembers {
  TextField curve;
  TextField point;
  PointRefMembers();
};

// The members of one constraint.
struct ConstraintMembers {
  TextField type;
  SchemaField points;
  TextListField curves;
  NumberField value;
  BoolField driving;
  ConstraintMembers();
};

json point_ref_schema(std::string description);
json constraint_schema();

// {id, type, points, curves, driving, value (dimensions only, degrees for angle), expression
// (only when set)}.
json constraint_to_json(const sketch::Sketch& sketch, const sketch::SketchConstraint& constraint);
// The last solve's conflicts as constraint ids, or null when nothing has solved the sketch since
// it last changed.
json conflicting_to_json(const sketch::Sketch& sketch);
// "cn:<sketch>.<number>".
std::string constraint_id_text(const sketch::Sketch& sketch, std::uint64_t number);

// What a refused constraint touches, for the refusal's entities: the curves it names that the
// sketch holds, each once, curves before points' curves; the sketch itself when none is left.
std::vector<std::string> constraint_entity_ids(const sketch::Sketch& sketch, const sketch::SketchConstraint& constraint);

}  // namespace kelvo::bus
