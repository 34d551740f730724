/*
 * Reads a list of body ids for commands that assign something to bodies, and builds the refusals
 * they share. A command declares its argument with the field, then has the list checked before it
 * changes anything. It keeps the body-left refusal for the case where applying the change fails
 * after the check passed.
 */
#include "assigned_bodies.hpp"

#include <algorithm>

#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_kind_phrases.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace assigned_bodies_detail {

constexpr MessageTemplate body_left{"named_here_left.body", "A body named here left the document."};

}  // namespace assigned_bodies_detail

TextListField assigned_bodies_field(std::string description) {
  return TextListField("entities", std::move(description), true, {.min_items = 1, .max_items = 1000});
}

std::optional<Outcome> read_assigned_bodies(const json& entities, const doc::Document& document,
                                            const AssignedBodyRefusals& refusals, std::vector<std::string>& ids) {
  using namespace assigned_bodies_detail;
  // Returns with ids untouched, which a caller cannot tell from an accepted empty list.
  if (!entities.is_array()) return std::nullopt;
  for (const json& element : entities) {
    // get<std::string> throws on another type, so such an element is read as empty text and judged
    // by the parser.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    if (!id) {
      return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, entities_not_id,
                                                       entities_not_id_hint, {{"text", text}}, {text}));
    }
    // Checked before the lookup, which reads the text as a body number.
    if (id->kind != doc::EntityKind::body) {
      return Outcome::failure(refusals.not_a_body, {{"id", text}, {"kind", kind_noun_payload(id->kind)}}, {text});
    }
    if (!document.find(doc::parse_number<doc::BodyNumber>(text))) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                       unknown_body_requery_hint, {{"id", text}}, {text}));
    }
    // Compares with what ids already holds, so the caller must pass it in empty.
    if (std::find(ids.begin(), ids.end(), text) != ids.end()) {
      return Outcome::failure(refusals.named_twice, {{"id", text}}, {text});
    }
    ids.push_back(text);
  }
  return std::nullopt;
}

Outcome refuse_body_left() {
  using namespace assigned_bodies_detail;
  return Outcome::failure(make_error(ErrorCode::unknown_entity, body_left, named_here_left_hint, json::object()));
}

}  // namespace kelvo::bus
