#pragma once
// The drawings of a document and their sheets: making and deleting drawings, adding, removing,
// resizing, turning, rescaling and reordering sheets, and the listing of every drawing.

namespace kelvo::bus {

class Registry;
struct CommandDef;

void register_drawing_commands(Registry& registry);
// drawing.add_dimension, drawing.remove_dimension and drawing.set_dimension, in that order; called by
// register_drawing_commands.
void register_drawing_dimension_commands(Registry& registry);
// Adds one of the family's commands, whose edits all replay their references leniently.
void add_drawing_command(Registry& registry, CommandDef command);

}  // namespace kelvo::bus
