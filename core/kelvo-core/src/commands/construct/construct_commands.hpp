#pragma once
// The construction geometry (planes, axes, points and coordinate systems, and their queries), and
// the name, visibility and opacity every entity of the model carries.
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// Sentences several of the family's commands answer, each declared once so that an id names one text.
inline constexpr MessageTemplate entity_gone_hint{"entity.unknown_entity.hint", "Re-query the tree (query.tree)."};
inline constexpr MessageTemplate unknown_placement_message{"entity.unknown_component_placement",
                                                           "No component placement {id} exists in this document."};

class Registry;

void register_construct_commands(Registry& registry);

}  // namespace kelvo::bus
