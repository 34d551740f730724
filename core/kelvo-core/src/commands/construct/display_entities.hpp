#pragma once
// What doc.set_visible and doc.set_opacity share: the `entities` list, read element by element and
// checked whole before anything is written.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The required `entities` argument, in the command's own words. Each command refuses an entry that
// is no id with a hint of its own.
using DisplayEntitiesField = IdsField<TextListField, AnyKind>;
DisplayEntitiesField display_entities_field(std::string description);

struct DisplayListHints {
  MessageTemplate not_an_id;
  MessageTemplate named_twice;
};

using DisplayKindCheck = std::function<std::optional<Outcome>(const doc::Document&, doc::EntityKind, const std::string&)>;

// One display value for every entity of `entities`, checked whole before anything is written:
// `check_kind` refuses an element of a kind the command does not take, or whose entity is missing;
// `write` sets one entity and says whether its value was different before. The result echoes
// `value` under `value_key`; `event_type` carries the ids and the value, whether or not anything
// changed.
struct DisplaySetting {
  DisplayListHints hints;
  DisplayKindCheck check_kind;
  std::string value_key;
  json value;
  std::string event_type;
  std::function<bool(doc::Document&, const std::string&)> write;
};
Outcome set_display_values(Context& context, const DisplaySetting& setting);

// "{id} is {kind}, which has no ... of its own." with the kind as a message object.
Outcome refuse_kind_without(const Refusal& refusal, doc::EntityKind kind, const std::string& text);

}  // namespace kelvo::bus
