#pragma once
// Sentences about a document's entities that the domains and the commands both answer, each with
// a hint of its own where it is answered but the few shared whole; declared once, so that an id
// names one text wherever it is answered.
#include "kelvo/message_template.hpp"

namespace kelvo::doc {

inline constexpr MessageTemplate unknown_body_message{"entity.unknown_body", "No body {id} exists in this document."};
inline constexpr MessageTemplate unknown_body_hint{"entity.unknown_body.hint",
                                                   "Call query.tree for the bodies that do."};
inline constexpr MessageTemplate unknown_face_message{"entity.unknown_face", "No face {id} exists in this document."};
inline constexpr MessageTemplate not_face_id{"id_text.not_face", "\"{text}\" is not a face ID."};

inline constexpr MessageTemplate bodies_named_twice{"named_twice.bodies", "{id} is named twice in `bodies`."};
inline constexpr MessageTemplate bodies_named_twice_hint{"named_twice.bodies.hint", "Name each body once."};

inline constexpr MessageTemplate placement_not_found{"placement.not_found",
                                                     "There is no component placement {id} in this document."};
inline constexpr MessageTemplate placement_not_found_hint{"placement.not_found.hint",
                                                          "query.tree lists every placement in the Placements folder."};

// A body asked for its flat pattern that has no sheet-metal rule to develop it with.
inline constexpr MessageTemplate no_sheet_metal_rule{
    "flat_pattern.body_carries_sheet_metal",
    "Body {id} carries no sheet-metal rule, so there is no K-factor to develop its bends with and no flat pattern to "
    "draw."};
inline constexpr MessageTemplate no_sheet_metal_rule_hint{
    "flat_pattern.body_carries_sheet_metal.hint",
    "Give it one with doc.set_sheet_metal_rule, or build it with feature.base_flange, which sets one. query.bends "
    "answers without a rule: it measures, where this develops."};

// The hint of a failure to copy bodies into a new part, whoever copies them.
inline constexpr MessageTemplate bodies_valid_hint{
    "assembly.bodies_valid.hint",
    "Check the bodies are valid solids; query.measure reports a volume only for one that is."};

}  // namespace kelvo::doc
