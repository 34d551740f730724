// Which part-metadata record a command names: a component definition by its id, or the
// document's own when `entity` is left out.
#include "bus/command/context.hpp"
#include "bus/command/record_lookups.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"
#include "document_commands.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_kind_phrases.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace metadata_target_detail {

// Only the hint is particular to metadata; the refusal below takes its main sentence from the
// shared entity_argument_not_id.
constexpr MessageTemplate entity_not_entity_id_hint{
    "metadata.entity_not_entity_id.hint",
    "Name a component definition by ID (\"cp:1\"), or leave entity out to mean the document itself. query.tree lists "
    "every component this document holds."};
constexpr Refusal entity_not_entity_id =
    Refusal::of(ErrorCode::invalid_argument, entity_argument_not_id, entity_not_entity_id_hint);
constexpr MessageTemplate none_called_hint{
    "entity.none_called.hint_metadata",
    "query.tree lists what exists. Metadata lives on a component definition (\"cp:1\") or on the document itself - "
    "leave entity out to mean the document."};
// {id} and {kind} are filled by name from the payload at the end of resolve_metadata_entity, so
// the placeholders and those keys must stay in step.
constexpr Refusal kind_no_record{
    ErrorCode::invalid_argument, "metadata.kind_no_record", "{id} is {kind}, which carries no metadata record of its own.",
    "Metadata lives on a component definition (\"cp:1\") or on the document itself - leave entity out to mean the "
    "document. A placement reads its definition's record, and a body's part is the definition or document that owns "
    "it."};

}  // namespace metadata_target_detail

Outcome MetadataEntity::malformed(const std::string& text, bool) {
  return Outcome::failure(metadata_target_detail::entity_not_entity_id, {{"id", text}}, {text});
}

// The final false makes the field optional, which is what lets a missing entity stand for the
// document.
MetadataEntityField metadata_entity_field() {
  return MetadataEntityField(
      "entity",
      "The component definition whose record this is, e.g. \"cp:1\". Leave it out to mean the document itself - the "
      "way every document-level command already names it. A component placement (\"oc:1\") or a body (\"bd:1\") is "
      "refused: a placement reads its definition's record, and a body's part is the definition or document that owns "
      "it.",
      false);
}

// Three outcomes: an empty target for the document, an id with its owner for a component, or a
// refusal. Refused targets also have no owner, the same as the document's, so a caller must test
// refusal before using owner.
MetadataTarget resolve_metadata_entity(const doc::Document& document, const Context& context) {
  using namespace metadata_target_detail;
  // Built on the first call and reused afterwards; it comes from the same function as the schema's
  // field, so both agree on name and rules.
  static const MetadataEntityField entity = metadata_entity_field();
  if (!entity.present(context.args)) return {};
  SentId sent = entity.read(context.args);
  const std::string& text = sent.text;
  // This must come before sent.id is used: the code below dereferences the id without a test,
  // counting on a value whenever there is no refusal.
  if (sent.refusal) return {text, std::nullopt, std::move(sent.refusal)};
  const std::optional<doc::EntityId>& id = sent.id;
  // With "cp:7" sent, owner becomes component 7 if the document has it; otherwise the caller gets
  // the unknown-component refusal.
  if (id->kind == doc::EntityKind::component) {
    const doc::ComponentNumber component(id->index);
    if (!document.find(component)) return {text, std::nullopt, unknown_component_refusal(text)};
    return {text, component, std::nullopt};
  }
  // Existence is settled before kind, so a body that does not exist is reported as unknown, while
  // one that does exist falls through to kind_no_record. An id of the document kind skips the
  // lookup and is refused for its kind as well: the document is named by leaving entity out.
  if (id->kind != doc::EntityKind::document && !document.has_entity(text)) {
    return {text, std::nullopt,
            Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, no_entity_called, none_called_hint,
                                                      {{"id", text}}, {text}))};
  }
  return {text, std::nullopt,
          Outcome::failure(kind_no_record, {{"id", text}, {"kind", kind_noun_payload(id->kind)}}, {text})};
}

Outcome unknown_component_refusal(const std::string& id) {
  return unknown_record_refusal(doc::EntityKind::component, id);
}

// The empty id is what resolve_metadata_entity returns when entity was left out, so the reply
// shows null exactly for the document's own record.
json metadata_entity_json(const std::string& id) { return id.empty() ? json(nullptr) : json(id); }

}  // namespace kelvo::bus
