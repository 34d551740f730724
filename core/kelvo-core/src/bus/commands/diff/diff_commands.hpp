#pragma once

namespace kelvo::bus {

class Registry;

// query.diff, which rebuilds the versions it compares through the registry it is registered in.
void register_diff_command(Registry& registry);

}  // namespace kelvo::bus
