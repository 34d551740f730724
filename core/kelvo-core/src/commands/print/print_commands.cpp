#include "print_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_PRINT_COMMANDS(command) \
  command(query_fit_calibrations)     \
  command(core_set_fit_calibration)   \
  command(core_delete_fit_calibration) \
  command(query_fit_clearance)        \
  command(query_print_estimate)       \
  command(query_build_orientation)    \
  command(query_printers)             \
  command(core_set_printer)           \
  command(core_delete_printer)        \
  command(query_printer_reachable)    \
  command(query_printer_status)

namespace kelvo::bus {

KELVO_PRINT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_print_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_PRINT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_PRINT_COMMANDS
