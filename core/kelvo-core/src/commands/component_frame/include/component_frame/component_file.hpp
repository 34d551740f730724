#pragma once
// A .kelvo document file read as a component's recipe: the steps {command, args} that rebuild its
// part, in the order the document recorded them. Reading the text only: opening the file and
// building the part are the callers'.
#include <optional>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// Fills `steps` and answers nothing, or answers the refusal: DOCUMENT_UNREADABLE with the file
// reader's own sentence, or INVALID_ARGUMENT "assembly_edit.document_nothing_part_use" for a
// document that records nothing but its own creation. `steps` is not to be used after a refusal.
std::optional<Outcome> read_component_document(std::string_view text, json& steps);

}  // namespace kelvo::bus
