#pragma once
// The two readers of {x, y, z} arguments: millimetres (or a direction of any length) in the
// document's own axes.
#include <cstdint>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// The checking reader, for arguments no schema has pinned down: true with `point` filled, or false
// with `refusal` naming the argument (INVALID_ARGUMENT, "sketch.plane_vector_not_xyz" for anything
// but an object with numeric x, y and z, "sketch.finite_number_triple" for an infinite or NaN
// coordinate). The argument must be present: an absent one is the caller's fault and throws
// std::logic_error.
bool read_vector_argument(const Context& context, const SchemaField& field, Vec3& point, Outcome& refusal);

// The lenient reader, for values a schema has already checked: each of x, y and z is 0 when
// absent and read whatever its size. It checks nothing itself: a value that is no object, or a
// present member that is no number (booleans included), throws the JSON library's type error.
Vec3 point3_from_json(const json& value);
// The same for a sketch point: x and y, each 0 when absent.
Vec2 point2_from_json(const json& value);

// One fit-point tangent handle {index, tangent {x, y}, curvature?}. index, tangent, x and y must be
// present (the JSON library's out_of_range otherwise); a fractional index is truncated toward zero
// and a boolean one reads 0 or 1, as the JSON library converts them. Curvature is set only when
// the item carries it.
sketch::FitTangent parse_spline_tangent(const json& item);

// null for 0 (no feature), else "ft:<n>".
json feature_id_or_null(std::uint64_t feature);

}  // namespace kelvo::bus
