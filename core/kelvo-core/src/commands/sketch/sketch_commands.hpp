#pragma once
// The sketch family: sketches made, drawn in, constrained and edited, and the queries that read
// them back.

namespace kelvo::bus {

class Registry;

void register_sketch_commands(Registry& registry);

}  // namespace kelvo::bus
