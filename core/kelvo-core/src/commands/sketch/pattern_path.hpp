#pragma once
// The path of a sketch pattern: curves of the same sketch forming one open, smooth run, walked by
// arc length from the free end nearer the curves being patterned, one frame (a point and the unit
// direction of travel) per instance.
#include <cstdint>
#include <optional>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

struct PathFrame {
  Vec2 point;
  Vec2 tangent;
};

// `path` as the arguments hold it; `sources` the resolved curves being patterned; `count` at least 2
// and `spacing` at least 1e-6 mm. Exactly `count` frames, frame j at j x `spacing` along the run,
// or the refusal of the first check that fails.
// The path names curves of the sketch; ids of other kinds are told apart, each with its own refusal.
using PatternPathField = IdsField<IdListField, AnyKind>;
std::optional<Outcome> pattern_path_frames(const sketch::Sketch& sketch, const PatternPathField& field,
                                           const json& path, const std::vector<std::uint64_t>& sources,
                                           std::uint64_t count, double spacing, std::vector<PathFrame>& frames);

// The smallest distance from the point to the key points of the source curves (a point's position,
// the ends of a line, an arc's ends and centre, a circle's or an ellipse's centre, a spline's first
// and last points); +infinity when the sketch holds none of them.
double distance_to_pattern_source(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& sources, Vec2 point);

}  // namespace kelvo::bus
