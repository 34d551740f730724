#pragma once
// The explode and section states an output draws the model through, named by id in its arguments.
#include <optional>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct DocumentSlot;

// Checks `explode` and `section` (explode first) against the slot's document and writes each named
// state, resolved into what it is drawn from, to its output; an absent argument leaves its output
// alone. The refusal when an id is malformed or names no state of the document.
std::optional<Outcome> resolve_view_states(const json& args, const DocumentSlot& slot, json& explode, json& section);

}  // namespace kelvo::bus
