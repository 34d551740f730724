#pragma once
// Reading one entry of a drawing request into the curves and constraints of its shape, against
// the working copy of the sketch (which holds what the earlier entries of the call added).
#include <cstdint>
#include <optional>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "sketch/shape.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// Nothing when `shape` holds the entry's shape; otherwise the entry's refusal, naming index `at`.
std::optional<Outcome> read_draw_entry(const sketch::Sketch& sketch, const json& entry, std::uint64_t at,
                                       sketch::BuiltShape& shape);

}  // namespace kelvo::bus
