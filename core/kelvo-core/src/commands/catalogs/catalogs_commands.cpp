#include "catalogs_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_CATALOGS_COMMANDS(command) \
  command(query_hole_standards)          \
  command(query_sheet_sizes)             \
  command(query_design_rules)            \
  command(query_materials)               \
  command(doc_set_material)              \
  command(query_sheet_metal_rules)       \
  command(doc_set_sheet_metal_rule)      \
  command(query_fits)                    \
  command(query_tolerance_stack)

namespace kelvo::bus {

KELVO_CATALOGS_COMMANDS(KELVO_DECLARE_COMMAND)

void register_catalogs_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_CATALOGS_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_CATALOGS_COMMANDS
