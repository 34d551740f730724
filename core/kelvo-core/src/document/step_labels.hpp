#pragma once
// The catalogue of undo-step labels: every label a step builds from a template, with the template
// it came from. Steps render their default labels from it, and the history reads labels back into
// an id and arguments through the same rows, so the order of the rows is part of the table: the
// more specific "Create ..." rows come before the generic one.
#include <span>
#include <string>
#include <string_view>

#include "kelvo/messages.hpp"

namespace kelvo::doc {

std::span<const MessageTemplate> step_labels();

// The row with this label id; an id the catalogue lacks is a programming error and throws
// std::invalid_argument.
const MessageTemplate& step_label(std::string_view id);

// The row's English template rendered with {"name": name}.
std::string label_with_name(const MessageTemplate& entry, std::string_view name);

}  // namespace kelvo::doc
