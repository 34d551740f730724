#pragma once

namespace kelvo::bus {

class Registry;

// query.diff, which rebuilds the versions it compares through the registry it runs in.
void register_diff_commands(Registry& registry);

}  // namespace kelvo::bus
