#pragma once
// query.measure.

namespace kelvo::bus {

class Registry;

void register_measure_commands(Registry& registry);

}  // namespace kelvo::bus
