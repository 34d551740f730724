#include "bus/registry/registry_commands.hpp"

#include "bus/registry.hpp"

namespace kelvo::bus {

// Both read what the core has (the registry itself, the stop switch), so they are built with it.
void register_registry_commands(Registry& registry) { registry.add(query_commands(registry)); }

void register_shutdown_command(Registry& registry, std::function<void()> stop) {
  registry.add(core_shutdown(std::move(stop)));
}

}  // namespace kelvo::bus
