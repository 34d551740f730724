/*
 * Applies one display value to a list of entities, with the caller's DisplaySetting supplying the
 * kind check, the hints, the write and the event type. set_display_values gathers the ids through
 * read_display_entities, which stops at the first bad element, so a refusal ends the call before
 * the first write. From then on a write only says whether the value was different.
 * refuse_kind_without is separate wording for a kind a command does not take, and
 * doc.move_to_folder uses it too.
 */
#include "display_entities.hpp"

#include <algorithm>

#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/entity_kind_phrases.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {

namespace display_entities_detail {


Outcome refuse_display_text(const MessageTemplate& message, const MessageTemplate& hint, const std::string& text) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, {{"text", text}}, {text}));
}

// The ids in order, or the first element's refusal: checks run parse, kind and existence, then
// duplicate, so a duplicate of an unknown id is refused as unknown.
std::optional<Outcome> read_display_entities(const DisplayEntitiesField& field, const json& entities,
                                             const doc::Document& document, const DisplaySetting& setting,
                                             std::vector<std::string>& ids) {
  if (!entities.is_array()) return std::nullopt;
  for (const json& element : entities) {
    const SentId sent = field.read_entry(element);
    const std::string& text = sent.text;
    if (!sent.id) return refuse_display_text(entities_not_id, setting.hints.not_an_id, text);
    // Must follow the id test above, since it reads sent.id->kind.
    if (std::optional<Outcome> refusal = setting.check_kind(document, sent.id->kind, text)) return refusal;
    if (std::find(ids.begin(), ids.end(), text) != ids.end()) {
      return refuse_display_text(entities_named_twice, setting.hints.named_twice, text);
    }
    ids.push_back(text);
  }
  return std::nullopt;
}

}  // namespace display_entities_detail

DisplayEntitiesField display_entities_field(std::string description) {
  return DisplayEntitiesField("entities", std::move(description), true, {.min_items = 1, .max_items = 1000});
}

Outcome set_display_values(Context& context, const DisplaySetting& setting) {
  using namespace display_entities_detail;
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  std::vector<std::string> ids;
  // Static, so the field is built on the first call and reused by later ones.
  static const DisplayEntitiesField entities_field = display_entities_field("");
  if (const json* entities = entities_field.find(context.args)) {
    if (std::optional<Outcome> refusal = read_display_entities(entities_field, *entities, document, setting, ids)) {
      return std::move(*refusal);
    }
  }
  json changed = json::array();
  for (const std::string& id : ids) {
    // With bd:1 already at the value and bd:2 not, `changed` holds only bd:2, while `entities` and
    // the event still list both.
    if (setting.write(document, id)) changed.push_back(id);
  }
  return Outcome::success({{"entities", ids}, {setting.value_key, setting.value}, {"changed", std::move(changed)}},
                          {Event{setting.event_type, {{"entityIds", ids}, {setting.value_key, setting.value}}}});
}

Outcome refuse_kind_without(const Refusal& refusal, doc::EntityKind kind, const std::string& text) {
  return Outcome::failure(refusal, {{"id", text}, {"kind", kind_noun_payload(kind)}}, {text});
}

}  // namespace kelvo::bus
