#include "document/document_commands.hpp"

#include "bus/registry.hpp"
#include "history/history_commands.hpp"

// The family's commands in registration order; each entry is a function `CommandDef <entry>()`
// defined in the file of that name beside this one.
#define KELVO_DOCUMENT_COMMANDS(command) \
  command(doc_new)                        \
  command(doc_set_units)                  \
  command(query_tree)

namespace kelvo::bus {

KELVO_DOCUMENT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_document_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_DOCUMENT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
  register_history_commands(registry);
}

TextField units_field(std::string description, std::optional<std::string> fallback, bool required) {
  return TextField("units", std::move(description),
                   {.fallback = std::move(fallback), .choices = {"mm", "cm", "m", "in", "ft"}, .required = required});
}

}  // namespace kelvo::bus

#undef KELVO_DOCUMENT_COMMANDS
