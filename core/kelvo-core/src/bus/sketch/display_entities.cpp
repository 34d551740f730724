/*
 * Describes the `entities` list to clients, reads it into ids and words the refusals that go with
 * it. The reader stops at the first element that fails and leaves the choice of acceptable kinds
 * to its caller's check_kind.
 */
#include "sketch/display_entities.hpp"

#include <algorithm>

#include "entity_kind_phrases.hpp"

namespace kelvo::bus {

namespace {

constexpr MessageTemplate display_not_an_id{"sketch.entities_contains_entity_id",
                                            "`entities` contains {text}, which is not an entity ID."};
constexpr MessageTemplate display_named_twice{"sketch.entities_names_twice", "`entities` names {text} twice."};

Outcome refuse_display_text(const MessageTemplate& message, const MessageTemplate& hint, const std::string& text) {
  return Outcome::failure(make_error_with_entities("INVALID_ARGUMENT", message, hint, {{"text", text}}, {text}));
}

}  // namespace

json display_entities_schema(std::string description) {
  return {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"minItems", 1},
          {"maxItems", 1000},
          {"description", std::move(description)}};
}

std::optional<Outcome> read_display_entities(
    const json& entities, const DisplayListHints& hints,
    const std::function<std::optional<Outcome>(doc::EntityKind, const std::string&)>& check_kind,
    std::vector<std::string>& ids) {
  // No value here means no refusal, so anything but an array passes with `ids` left as it was.
  if (!entities.is_array()) return std::nullopt;
  for (const json& element : entities) {
    // An element that is not a string is read as empty text and goes through the same parse as the
    // others.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    if (!id) return refuse_display_text(display_not_an_id, hints.not_an_id, text);
    if (std::optional<Outcome> refusal = check_kind(id->kind, text)) return refusal;
    // Compares with everything already in `ids`, so the caller should pass an empty vector. After
    // a refusal the vector still holds the elements read before it, and is of use only when
    // nothing was refused.
    if (std::find(ids.begin(), ids.end(), text) != ids.end()) {
      return refuse_display_text(display_named_twice, hints.named_twice, text);
    }
    ids.push_back(text);
  }
  return std::nullopt;
}

Outcome refuse_kind_without(const MessageTemplate& message, const MessageTemplate& hint, doc::EntityKind kind,
                            const std::string& text) {
  return Outcome::failure(make_error_with_entities("INVALID_ARGUMENT", message, hint,
                                                   {{"id", text}, {"kind", kind_noun_payload(kind)}}, {text}));
}

}  // namespace kelvo::bus
