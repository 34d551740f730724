// select.set: the shared selection of the caller's document, replaced, added to or taken from,
// all or nothing.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace select_set_detail {

// Used both when entityIds is missing and when it is some other JSON type, so leaving the field
// out is not a way to clear the selection; that takes an explicit [].
constexpr Refusal not_array{
    ErrorCode::invalid_argument, "session.selection_not_array",
    "`entityIds` must be an array of entity IDs.",
    "For example [\"bd:1\", \"cu:2.3\"]. Send [] to clear the selection."};
constexpr Refusal not_strings{
    ErrorCode::invalid_argument, "session.selection_not_strings",
    "`entityIds` must contain strings, and one entry is not.",
    "Each entry is an entity ID such as \"bd:1\" or \"cu:2.3\"."};
// The {id} placeholder is filled by refuse_selected_kind, as it is in document_selected.
constexpr Refusal canvas_selected{
    ErrorCode::invalid_argument, "session.canvas_selected", "{id} is a canvas, which cannot be selected.",
    "A canvas is an image you trace over rather than an operand: hide or rename it with doc.set_visible and "
    "doc.rename, and read it with query.canvas."};
constexpr Refusal document_selected{
    ErrorCode::invalid_argument, "session.document_selected", "{id} is the document, which cannot be selected.",
    "A selection is of what a document holds \u2014 bodies, faces, edges, sketches, curves, construction geometry. "
    "query.tree lists them under that id."};
// Paired with the shared no_entity_called message when a document is open; with none open,
// nothing_open is sent instead.
constexpr MessageTemplate selection_none_called_hint{
    "select.unknown_entity.hint",
    "query.tree lists what exists. A folder node such as \"doc:1/bodies\" is structure rather than an entity and "
    "cannot be selected."};
constexpr MessageTemplate nothing_open{"select.nothing_open", "Nothing is open, so there is nothing to select."};

// Read through argument_fields by both the handler and the schema in select_set(), so the
// advertised names, choices and fallback are the ones the handler reads.
struct SelectArguments {
  IdsField<TextListField, AnyKind> entity_ids{
      "entityIds",
      "Entity IDs to select, in the order they should be held. Order is preserved and is "
      "contract: commands that answer index-for-index with what they were given read it. "
      "Duplicates are dropped, keeping the first.",
      true};
  TextField mode{"mode",
                 "replace swaps the whole selection; add appends what is not already there; remove takes these out and "
                 "leaves the rest in order. Use add or remove rather than reading and replacing: another client may be "
                 "selecting at the same moment.",
                 {.fallback = "replace", .choices = {"replace", "add", "remove"}}};
};

// Puts the id in twice: once to fill the message, once in the entity list, so a client can act on
// it without parsing the sentence.
Outcome refuse_selected_kind(const Refusal& refusal, const std::string& id) {
  return Outcome::failure(refusal, {{"id", id}}, {id});
}

// Works in two phases. The loop and the unknown check only read the slot and may return an error;
// the slot is written after both have passed. Any new check belongs before that write, or a
// refused call could leave a half-made selection.
Outcome set_selection(Context& context) {
  const SelectArguments& arguments = argument_fields<SelectArguments>();
  const json* given = arguments.entity_ids.find(context.args);
  if (!given || !given->is_array()) {
    return Outcome::failure(not_array);
  }
  DocumentSlot& slot = context.document_slot();
  const std::optional<doc::Document>& document = slot.document;
  std::vector<std::string> named;
  std::vector<SentId> unknown;
  named.reserve(given->size());
  // A wrong type or a refused kind ends the call at the first such entry, while unknown ids are
  // gathered and reported together. So ["bd:99", 5] is refused for the 5, even if bd:99 does not
  // exist.
  for (const json& entry : *given) {
    if (!entry.is_string()) {
      return Outcome::failure(not_strings);
    }
    SentId sent = arguments.entity_ids.read_entry(entry);
    const std::string& id = sent.text;
    // With no document open this is false for every entry, so any id ends up in unknown, while an
    // empty list passes straight through and clears the selection.
    const bool exists = document && document->has_entity(id);
    const std::optional<doc::EntityId>& parsed = sent.id;
    // A canvas is only refused as one when it is there: a missing one is as unknown as any id.
    if (exists && parsed && parsed->kind == doc::EntityKind::canvas) {
      return refuse_selected_kind(canvas_selected, id);
    }
    // Unlike the canvas test, this one looks at the kind alone, so a document id is refused as
    // such whether or not it exists or anything is open.
    if (parsed && parsed->kind == doc::EntityKind::document) {
      return refuse_selected_kind(document_selected, id);
    }
    // The copy must come before the move on the next line, because id is a reference into sent and
    // moving sent may empty it.
    named.push_back(id);
    if (!exists) unknown.push_back(std::move(sent));
  }
  // Applies in every mode, remove included: an id that is not in the document fails the call even
  // when it is still in the selection.
  if (!unknown.empty()) {
    std::vector<std::string> entities;
    std::string listed;
    for (const SentId& sent : unknown) {
      const std::string& id = sent.text;
      // The message lists every unknown entry as it was sent, but the entity list takes just those
      // that parsed as ids. If bd:9 parses and foo does not, the text says "bd:9, foo" and the
      // list holds bd:9.
      if (sent.id) entities.push_back(id);
      listed += listed.empty() ? id : ", " + id;
    }
    if (!document) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, nothing_open, no_document_hint,
                                                       json::object(), entities));
    }
    return Outcome::failure(
        make_error_with_entities(ErrorCode::unknown_entity, no_entity_called, selection_none_called_hint,
                                 {{"id", listed}}, entities));
  }
  // As mode describes it, with bd:1 and bd:2 held, add of [bd:2, bd:3] gives bd:1, bd:2, bd:3, and
  // remove of [bd:1] leaves bd:2.
  std::vector<std::string> selection = merge_selection(slot.selection, named, arguments.mode.read(context.args));
  // Has to be worked out before the move below. The comparison is by position, so the same ids in
  // another order count as a change and raise the event.
  const bool changed = selection != slot.selection;
  slot.selection = std::move(selection);
  std::vector<Event> events;
  if (changed) events.push_back(selection_changed_event(slot.selection));
  return Outcome::success({{"entityIds", slot.selection}}, std::move(events));
}

}  // namespace select_set_detail

// Leaves readOnly unset, unlike the queries of this family, and declares sets_selection because
// the handler writes the slot's selection.
CommandDef select_set() {
  using namespace select_set_detail;
  const SelectArguments& arguments = argument_fields<SelectArguments>();
  return {
      .name = "select.set",
      .summary = "Set the shared selection \u2014 the one list the human and every connected AI point at together in "
                 "the document this connection is on. Each open document has its own, so switching between them "
                 "changes what is selected without selecting anything. Atomic: a call naming an entity that does not "
                 "exist changes nothing at all. Send an empty list to clear it.",
      .schema = object_schema({arguments.entity_ids, arguments.mode}),
      .handler = set_selection,
      .command_class = CommandClass::other,
      .representations = Representations::any,
      .sets_selection = true,
      .road = Road::view,
  };
}

}  // namespace kelvo::bus
