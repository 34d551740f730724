#pragma once

namespace kelvo::bus {

class Registry;

// doc.undo, doc.redo, doc.set_step and query.history.
void register_history_commands(Registry& registry);

}  // namespace kelvo::bus
