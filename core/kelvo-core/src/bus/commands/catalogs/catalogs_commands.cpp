#include "commands/catalogs/catalogs_commands.hpp"

#include "bus/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_CATALOG_COMMANDS(command) \
  command(query_hole_standards)           \
  command(query_sheet_sizes)              \
  command(query_design_rules)

namespace kelvo::bus {

KELVO_CATALOG_COMMANDS(KELVO_DECLARE_COMMAND)

void register_hole_standards_command(Registry& registry) { registry.add(query_hole_standards()); }
void register_sheet_sizes_command(Registry& registry) { registry.add(query_sheet_sizes()); }
void register_design_rules_command(Registry& registry) { registry.add(query_design_rules()); }

}  // namespace kelvo::bus

#undef KELVO_CATALOG_COMMANDS
