#pragma once
// What every pattern command shares: instances numbered from the thing patterned (instance 0,
// never made) to `count` minus 1; the `skipInstances` argument that leaves copies out without
// moving the others; the refusal of a path too short for its copies; and the short number text
// those refusals print.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// Instances 1 to `maximum`, at least one, each once; `suffix` ends the description.
json skip_instances_schema(std::uint64_t maximum, const std::string& suffix);

struct SkipInstances {
  std::vector<bool> skipped;  // per instance number; instance 0 never set
  std::uint64_t copies_left = 0;
};
// The mask of the `skipInstances` argument against `count` instances, or the refusal of the first
// entry that is outside the copies or named twice, or of a list that leaves no copy.
std::optional<Outcome> check_skip_instances(const json& args, std::uint64_t count, SkipInstances& skip);

// The sentences of a pattern along a path that the sketch's and the body's patterns share, each
// with a hint of its own but the one refused alike.
inline constexpr MessageTemplate path_closed_message{
    "sketch.path_closed_free_end", "That path is closed, so it has no free end for the copies to start from."};
inline constexpr MessageTemplate path_corner_hint{
    "sketch.pattern_path_corner.hint",
    "Fillet the corner so the path turns smoothly, or pattern along each smooth run separately."};
inline constexpr MessageTemplate path_spacing_negative_message{
    "sketch.pattern.path_spacing_negative",
    "A path pattern's `spacing` is negative, and the direction of travel along a path is not the sign's to choose."};
inline constexpr Refusal path_spacing_zero{
    ErrorCode::invalid_argument, "sketch.pattern.path_spacing_zero",
    "A path pattern's `spacing` is (nearly) zero, which puts every instance on top of the original.",
    "`spacing` is the arc length between ADJACENT instances, not the total: for equal spacing over a whole path, send "
    "its length divided by count minus 1."};

// The last instance would sit `span` mm along a path only `total` mm long.
Outcome refuse_path_overrun(double span, double total, std::vector<std::string> entities);

// "%f" without its trailing zeros, nor a point left bare: 12.5 "12.5", 100 "100", 1e-7 "0".
std::string format_number_trimmed(double value);

}  // namespace kelvo::bus
