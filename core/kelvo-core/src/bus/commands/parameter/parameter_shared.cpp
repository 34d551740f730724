/*
 * Declares and registers the parameter commands from a single macro list, and builds the schema
 * fragments for a parameter's name and expression. The list is expanded twice, once into
 * declarations and once into the array the registration loop walks, so a name added there is both
 * declared and registered, at its place in the list.
 */
#include "commands/parameter/parameter_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

// The family's commands in registration order; each entry is a function
// `CommandDef <entry>(const Registry&)` defined in the file of that name beside this one.
#define KELVO_PARAMETER_COMMANDS(command) \
  command(param_create)                   \
  command(param_set)                      \
  command(param_delete)                   \
  command(query_parameters)               \
  command(param_set_many)                 \
  command(feature_configuration)          \
  command(query_configurations)

// The Registry parameter has to match the function pointer type in the loop below.
#define KELVO_DECLARE_PARAMETER_COMMAND(define) CommandDef define(const Registry& registry);

namespace kelvo::bus {

KELVO_PARAMETER_COMMANDS(KELVO_DECLARE_PARAMETER_COMMAND)

void register_parameter_commands(Registry& registry) {
  for (CommandDef (*define)(const Registry&) : {KELVO_PARAMETER_COMMANDS(KELVO_LIST_COMMAND)}) {
    registry.add(define(registry));
  }
}

json parameter_name_schema(std::string description) {
  return {{"type", "string"}, {"description", std::move(description)}};
}

// The schema asks only for a string, so whether the expression can be read has to be decided after
// schema validation.
json expression_schema() {
  return {{"type", "string"},
          {"description",
           "The expression this parameter is worth, e.g. \"25.4\", \"width * 2\" or \"thickness + 2 * clearance\". "
           "Numbers, other parameters by name, the operators + - * / ^, brackets, and the functions query.parameters "
           "lists - mod is one of those functions, mod(a, b), and is not an infix operator. Angles are in DEGREES both "
           "ways, so sin(30) is a half. It must evaluate against the rest of the document's parameters, and an "
           "expression that cannot be read is refused rather than stored."}};
}

}  // namespace kelvo::bus

#undef KELVO_DECLARE_PARAMETER_COMMAND
#undef KELVO_PARAMETER_COMMANDS
