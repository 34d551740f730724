/*
 * Adds the one provenance command to the registry it is given.
 */
#include "commands/provenance/provenance_commands.hpp"

#include "bus/registry.hpp"

namespace kelvo::bus {

CommandDef query_provenance();

void register_provenance_command(Registry& registry) { registry.add(query_provenance()); }

}  // namespace kelvo::bus
