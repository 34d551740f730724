// The dimension commands of the drawing family, in their registration order.
#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"
#include "drawing_commands.hpp"

namespace kelvo::bus {

CommandDef drawing_add_dimension();
CommandDef drawing_remove_dimension();
CommandDef drawing_set_dimension();

void register_drawing_dimension_commands(Registry& registry) {
  add_drawing_command(registry, drawing_add_dimension());
  add_drawing_command(registry, drawing_remove_dimension());
  add_drawing_command(registry, drawing_set_dimension());
}

}  // namespace kelvo::bus
