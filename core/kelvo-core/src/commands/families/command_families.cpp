/*
 * Fills a registry with the commands of each listed family, driven by one macro list of names. The
 * list is expanded twice, first into declarations and then into an array of function addresses
 * that is walked in list order. Adding a family means adding its name here and defining the
 * matching function. finish_registration closes the sequence, so a family registered after it
 * would miss that step.
 */
#include "commands/command_families.hpp"

#include "bus/schema/registry.hpp"

// Every command family: an entry names a function `void register_<entry>_commands(Registry&)`,
// defined in <entry>/<entry>_commands.cpp beside this folder. The registry's own family comes first
// and apart, told what the core allows; the commands made from others' definitions are completed
// last.
#define KELVO_COMMAND_FAMILIES(family) \
  family(document)                     \
  family(history)                      \
  family(tabs)                         \
  family(branch)                       \
  family(recipe)                       \
  family(diff)                         \
  family(parameter)                    \
  family(timeline)                     \
  family(geometry)                     \
  family(sketch)                       \
  family(construct)                    \
  family(solid)                        \
  family(sheet_metal)                  \
  family(direct_edit)                  \
  family(joinery)                      \
  family(measure)                      \
  family(provenance)                   \
  family(catalogs)                     \
  family(session)                      \
  family(preferences)                  \
  family(shortcuts)                    \
  family(mcp_setup)                    \
  family(export)                       \
  family(mesh)                         \
  family(canvas)                       \
  family(import)                       \
  family(clipboard)                    \
  family(subdiv)                       \
  family(generated)                    \
  family(render)                       \
  family(analysis)                     \
  family(print)                        \
  family(fabrication)                  \
  family(assembly)                     \
  family(drawing)
// `document` becomes a declaration of register_document_commands, so a listed name without a
// definition fails at link time.
#define KELVO_DECLARE_FAMILY(family) void register_##family##_commands(Registry& registry);
// The trailing comma separates the array's entries, and a braced list allows the one left after
// the last.
#define KELVO_LIST_FAMILY(family) &register_##family##_commands,

namespace kelvo::bus {

// Expanded inside the namespace so that the declarations match functions defined in kelvo::bus.
KELVO_COMMAND_FAMILIES(KELVO_DECLARE_FAMILY)
void register_registry_commands(Registry& registry, bool allow_remote_shutdown);

void register_command_families(Registry& registry, const CommandFamilyOptions& options) {
  register_registry_commands(registry, options.allow_remote_shutdown);
  for (void (*register_family)(Registry&) : {KELVO_COMMAND_FAMILIES(KELVO_LIST_FAMILY)}) register_family(registry);
  // Has to follow the loop: a command that copies another family's schema needs that family
  // registered, wherever it stands in the list.
  registry.finish_registration();
}

}  // namespace kelvo::bus

#undef KELVO_LIST_FAMILY
#undef KELVO_DECLARE_FAMILY
#undef KELVO_COMMAND_FAMILIES
