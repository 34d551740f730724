#pragma once
// The two readers of {x, y, z} arguments: millimetres (or a direction of any length) in the
// document's own axes.
#include <string_view>

#include "bus/context.hpp"
#include "bus/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The checking reader, for arguments no schema has pinned down: true with `point` filled, or false
// with `refusal` naming the argument (INVALID_ARGUMENT, "sketch.plane_vector_not_xyz" for anything
// but an object with numeric x, y and z, "sketch.finite_number_triple" for an infinite or NaN
// coordinate). The argument must be present: an absent one throws the JSON library's error.
bool read_vector_argument(const Context& context, std::string_view name, Vec3& point, Outcome& refusal);

// The lenient reader, for values a schema has already checked: each of x, y and z is 0 when
// absent and read whatever its size. It checks nothing itself: a value that is no object, or a
// present member that is no number (booleans included), throws the JSON library's type error.
Vec3 point3_from_json(const json& value);

}  // namespace kelvo::bus
