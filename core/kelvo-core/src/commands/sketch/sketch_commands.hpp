#pragma once
// The sketch family: sketches made, drawn in, constrained and edited, and the queries that read
// them back.
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// The hint of a curve named twice in a list of curves to change.
inline constexpr MessageTemplate curve_named_twice_hint{"sketch.curves_names_twice.hint_sketch",
                                                        "Name each curve at most once."};

class Registry;

void register_sketch_commands(Registry& registry);

}  // namespace kelvo::bus
