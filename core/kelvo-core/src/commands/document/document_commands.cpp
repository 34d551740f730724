#include "document_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_DOCUMENT_COMMANDS(command) \
  command(doc_new)                       \
  command(doc_save)                      \
  command(doc_open)                      \
  command(query_backups)                 \
  command(query_recent)                  \
  command(query_templates)               \
  command(core_set_thumbnail)            \
  command(query_thumbnails)              \
  command(query_recovery)                \
  command(doc_recover)                   \
  command(core_discard_recovery)         \
  command(doc_set_units)                 \
  command(query_tree)                    \
  command(doc_set_metadata)              \
  command(query_metadata)                \
  command(query_bom)

namespace kelvo::bus {

KELVO_DOCUMENT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_document_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_DOCUMENT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_DOCUMENT_COMMANDS
