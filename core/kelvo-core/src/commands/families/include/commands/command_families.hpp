#pragma once
// Every command family of the core, registered in one call; and the one command no family holds.
namespace kelvo::bus {

class Registry;

// Every command family; core.shutdown is not among them.
void register_command_families(Registry& registry);
// core.shutdown, only with --allow-remote-shutdown: it stops the core through the session's
// stop_core.
void register_shutdown_command(Registry& registry);

}  // namespace kelvo::bus
