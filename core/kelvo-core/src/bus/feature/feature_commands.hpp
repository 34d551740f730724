#pragma once
// The timeline commands: the features listed with who made them, and the edits of a feature's or
// a construction plane's arguments that rebuild the part from its own recipe.
namespace kelvo::bus {

class Registry;

// query.features.
void register_feature_commands(Registry& registry);
// feature.edit and construct.edit rebuild through the registry they are registered in, which
// outlives them.
void register_feature_edit_command(Registry& registry);
void register_construct_edit_command(Registry& registry);

}  // namespace kelvo::bus
