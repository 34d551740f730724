#pragma once
// What doc.set_visible and doc.set_opacity share: the `entities` list, read element by element and
// checked whole before anything is written.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

json display_entities_schema(std::string description);

struct DisplayListHints {
  MessageTemplate not_an_id;
  MessageTemplate named_twice;
};

// The ids of `entities` in order, or the first element's refusal. `check_kind` answers the refusal
// for an element of a kind the command does not take, or whose entity is missing.
std::optional<Outcome> read_display_entities(
    const json& entities, const DisplayListHints& hints,
    const std::function<std::optional<Outcome>(doc::EntityKind, const std::string&)>& check_kind,
    std::vector<std::string>& ids);

// "{id} is {kind}, which has no ... of its own." with the kind as a message object.
Outcome refuse_kind_without(const MessageTemplate& message, const MessageTemplate& hint, doc::EntityKind kind,
                            const std::string& text);

}  // namespace kelvo::bus
