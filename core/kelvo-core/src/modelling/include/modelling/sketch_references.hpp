#pragma once
// What commands beyond the sketch's own say of sketches: a curve named by its id, a changed sketch
// announced, points and optional texts written as replies write them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// A text that is no sketch curve id, whatever the curve was to be.
inline constexpr MessageTemplate not_curve_id_message{"sketch.not_curve_id", "\"{id}\" is not a sketch curve ID."};

// The curve of `sketch` that the id text names. False with the refusal in `refusal`.
bool read_curve_id(const sketch::Sketch& sketch, std::string_view text, std::uint64_t& curve, Outcome& refusal);
// "sketch.changed" with {sketchId} and nothing else.
Event sketch_changed_event(const sketch::Sketch& sketch);
// An unused optional reference reads null, not "" or [].
json string_or_null(const std::string& text);
json string_list_or_null(const std::vector<std::string>& texts);
json point2_to_json(double x, double y);
inline json point2_to_json(Vec2 point) { return point2_to_json(point.x, point.y); }

}  // namespace kelvo::bus
