#pragma once
// Points named by id in construction arguments: a corner of a body ("vx:1.4"), a point drawn in a
// sketch ("cu:2.0") or a construction point ("pt:3"), each turned into a position in document axes,
// in millimetres. Each reader answers true with `position` written, or false with the refusal in
// `refusal` for the caller to answer unchanged. None changes the document.
#include <string_view>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::bus {

// A sketch curve of kind point only.
bool sketch_point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal);
// A corner id (the caller has checked the kind), followed through the body's later edits.
bool corner_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal);
// A corner or a sketch point.
bool plane_point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal);
// A corner, a sketch point or a construction point.
bool point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal);

// A text that is no sketch curve id where a point is named.
inline constexpr Refusal point_not_curve_id{
    ErrorCode::invalid_argument, "sketch.point_not_curve_id", "\"{point}\" is not a sketch curve ID.",
    "A point is \"cu:<sketch>.<curve>\", e.g. \"cu:1.0\". Draw one with sketch.draw type \"point\"; query.sketch lists "
    "what a sketch holds."};
}  // namespace kelvo::bus
