#pragma once
// The assembly commands: joints between component placements, rigid groups, interference bodies
// and face alignment.
#include "bus/command/outcome.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// Sentences several of the family's commands answer, each declared once so that an id names one
// text; a hint of its own where each is answered but for the refusals shared whole.
inline constexpr MessageTemplate carry_failed_message{"assembly.carry_failed",
                                                      "Could not carry {moved} onto {onto}: {reason}"};
inline constexpr MessageTemplate not_two_bodies{"assembly_edit.bodies_must_name_exactly",
                                                "bodies must name exactly two bodies."};
inline constexpr MessageTemplate body_clashes_itself{"assembly_edit.named_twice_body_clash",
                                                     "{id} is named twice - a body cannot clash with itself."};
inline constexpr MessageTemplate not_a_placement_id{"assembly_edit.placement_id", "\"{text}\" is not a placement ID."};
inline constexpr MessageTemplate no_placements_named{"assembly_edit.occurrences_empty", "occurrences is empty."};
inline constexpr Refusal placement_named_twice{ErrorCode::invalid_argument, "assembly_edit.named_twice_occurrences",
                                               "{id} is named twice in `occurrences`.", "Name each placement once."};
inline constexpr Refusal not_explode_state_id{
    ErrorCode::invalid_argument, "explode.not_state_id", "\"{id}\" is not an explode state ID.",
    "An explode state is \"ex:<n>\", e.g. \"ex:1\". query.explode_states lists every one this document holds."};
inline constexpr MessageTemplate zero_explode_offset{
    "explode.offset_zero_would_draw",
    "`offset` is zero, which would draw every body you named exactly where it lives."};

class Registry;

void register_assembly_commands(Registry& registry);

}  // namespace kelvo::bus
