#pragma once
// The catalogue of undo-step labels: every label a step builds from a template, with the template
// it came from. Steps render their default labels from it, and the history reads labels back into
// an id and arguments through the same rows, so the order of the rows is part of the table: the
// more specific "Create ..." rows come before the generic one.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::doc {

std::span<const MessageTemplate> step_labels();

// The row with this label id; an id the catalogue lacks is a programming error and throws
// std::invalid_argument.
const MessageTemplate& step_label(std::string_view id);

// The row's English template rendered with {"name": name}.
std::string label_with_name(const MessageTemplate& entry, std::string_view name);

// A label read back into the row it was rendered from: the row's id and the arguments that render
// it to exactly this label ("count" as a number, every other placeholder as text).
struct LabelIdentity {
  std::string_view id;
  json args = json::object();
};
// The first row that renders back to exactly this label; none when no row does.
std::optional<LabelIdentity> label_identity(std::string_view label);
// Sets "labelId" and "labelArgs" on the object when the label has an identity.
void add_label_identity(json& object, std::string_view label);

}  // namespace kelvo::doc
