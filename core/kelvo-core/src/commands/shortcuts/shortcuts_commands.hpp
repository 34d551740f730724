#pragma once
// The keyboard shortcuts of the whole core: listing every action with its keys, and moving actions
// onto other keys. They belong to the running core, not to a document.
namespace kelvo::bus {

class Registry;

// query.shortcuts and core.set_shortcuts.
void register_shortcuts_commands(Registry& registry);

}  // namespace kelvo::bus
