#pragma once
// The process-wide preferences: reading what they are, what they ship as and what each accepts, and
// changing any of them at once. They belong to the running core, not to a document.
namespace kelvo::bus {

class Registry;

// query.preferences and core.set_preferences.
void register_preferences_commands(Registry& registry);

}  // namespace kelvo::bus
