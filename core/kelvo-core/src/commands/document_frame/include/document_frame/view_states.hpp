#pragma once
// The explode and section states an output draws the model through, named by id in its arguments.
#include <optional>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct ExplodeState;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct DocumentSlot;

// Checks `explode` and `section` (explode first) against the slot's document and writes each named
// state, resolved into what it is drawn from, to its output; an absent argument leaves its output
// alone. The refusal when an id is malformed or names no state of the document.
std::optional<Outcome> resolve_view_states(const json& args, const DocumentSlot& slot, json& explode, json& section);
// `explode` alone, as the state it names (left alone when the argument is absent), or the refusal
// resolve_view_states answers for it.
std::optional<Outcome> resolve_explode_state(const json& args, const DocumentSlot& slot,
                                             const doc::ExplodeState*& state);
// {body, offset} of each body the state moves that is still in the document, in the state's order.
json explode_offsets_json(const doc::Document& document, const doc::ExplodeState& state);

}  // namespace kelvo::bus
