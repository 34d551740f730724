#include "parameter_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_PARAMETER_COMMANDS(command) \
  command(param_create)                   \
  command(param_set)                      \
  command(param_delete)                   \
  command(query_parameters)               \
  command(param_set_many)                 \
  command(feature_configuration)          \
  command(query_configurations)                 \
  command(param_set_intent)

namespace kelvo::bus {

KELVO_PARAMETER_COMMANDS(KELVO_DECLARE_COMMAND)

void register_parameter_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_PARAMETER_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_PARAMETER_COMMANDS
