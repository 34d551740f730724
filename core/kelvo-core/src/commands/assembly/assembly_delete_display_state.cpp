// assembly.delete_display_state: deletes an explode state, a section state or a named view, for
// good. A state a named view still shows is refused by the view's name.
#include "assembly/organisation_rules.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace assembly_delete_display_state_detail {

using K = doc::EntityKind;

// Removes one saved display state, telling its kind from the text of the ID. The handler narrows
// step by step: an ID was sent, it is of one of the three kinds, the document holds it, and no
// named view shows it; only then is the state removed. Later steps lean on earlier ones, since the
// kind and the parsed ID are dereferenced without a further test. words_of supplies the message,
// event and reply key of each kind, which lets one handler serve all three.
constexpr Refusal state_required{
    ErrorCode::invalid_argument, "named_view.state_required_name_display",
    "`state` is required - name the display state to delete.",
    "An explode state (\"ex:1\"), a section state (\"sx:1\") or a named view (\"nv:1\"). The three query commands "
    "(query.explode_states, query.section_states, query.named_views) list every one this document holds."};
// The placeholder is filled with the text as it was sent: "abc" is answered with "abc" is not a
// display state ID.
constexpr Refusal not_display_state{
    ErrorCode::invalid_argument, "named_view.not_display_state_id", "\"{id}\" is not a display state ID.",
    "This command deletes explode states (\"ex:<n>\"), section states (\"sx:<n>\") and named views (\"nv:<n>\") - the "
    "three kinds of saved picture. doc.delete removes geometry and construction entities."};
// {holders} takes the joined text of all the views found, so one refusal can name several views at
// once.
constexpr Refusal held_by_view{
    ErrorCode::invalid_argument, "named_view.state_held_by_view", "{id} is recorded in named view {holders}.",
    "A saved view that names a deleted state would change what it shows without anybody being told. Update that view "
    "first (assembly.update_named_view with section/explode null), or delete it, then delete this state."};
// Goes with an ID of a proper kind that the document does not hold. The shorter hint below it is
// for a removal that itself reports failure.
constexpr MessageTemplate unknown_display_state_hint{
    "entity.unknown_display_state.hint",
    "query.explode_states, query.section_states and query.named_views list every display state this document holds."};
constexpr MessageTemplate unknown_entity_hint{"entity.unknown_entity.hint_display_states",
                                              "Re-query the display states."};

// What differs between the kinds when a state is missing or has been deleted. The two pointers
// refer to string literals, so they stay valid for the whole run.
struct KindWords {
  MessageTemplate unknown;
  const char* event;
  const char* payload_key;
};

// The default branch stands for named views, so this may be called only after the handler has
// ruled out other kinds; another kind would be announced as named_view.changed. A new kind of
// display state needs a case here as well as a place in the handler's kind test.
KindWords words_of(K kind) {
  switch (kind) {
    case K::explode_state:
      return {unknown_explode_state_message, "explode.changed", "explodeStateId"};
    case K::section_state:
      return {unknown_section_state_message, "section.changed", "sectionStateId"};
    default:
      return {unknown_named_view_message, "named_view.changed", "namedViewId"};
  }
}

struct DeleteStateArguments {
  TextField state{"state",
                  "The display state to delete: \"ex:<n>\", \"sx:<n>\" or \"nv:<n>\". query.explode_states, "
                  "query.section_states and query.named_views list every one this document holds.",
                  {.required = true}};
};

Outcome delete_display_state(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const DeleteStateArguments& fields = argument_fields<DeleteStateArguments>();
  // Absence is tested apart from the value, so a call without `state` gets the refusal that
  // explains the three ID forms rather than the one about a wrong ID.
  if (!fields.state.present(args)) return Outcome::failure(state_required);
  const std::string id = fields.state.find(args).value_or(std::string());
  // The kind comes from the text alone, without asking the document. An ID such as "sx:99"
  // therefore gets past the next test even when no such section state exists, and has_entity
  // catches it.
  const std::optional<doc::EntityKind> kind = id_kind(id, true);
  // An empty optional is unequal to all three kinds, so text with no recognisable kind is refused
  // here too. Past this point `kind` holds a value and can be dereferenced.
  if (kind != K::explode_state && kind != K::section_state && kind != K::named_view) {
    // The ID is passed on together with whether it parses as an entity ID at all, since arbitrary
    // text may arrive here.
    return Outcome::failure(not_display_state, {{"id", id}}, id_entities(id, doc::parse_entity_id(id).has_value()));
  }
  const KindWords words = words_of(*kind);
  // Asked before the search for holders, so that a missing state is reported as missing, in the
  // words of its own kind.
  if (!document.has_entity(id)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, words.unknown,
                                                     unknown_display_state_hint, {{"id", id}}, {id}));
  }
  // Views refer to explode and section states, so only those two are searched for holders; a named
  // view goes straight on to removal.
  if (kind != K::named_view) {
    // For "sx:3" the number is 3. The same number can occur in both kinds, so it is wrapped as a
    // SectionStateNumber or an ExplodeStateNumber to say which reference the views are searched
    // for.
    const std::uint64_t number = doc::parse_entity_id(id)->index;
    const std::vector<assembly::Holder> holders =
        *kind == K::section_state ? assembly::views_showing_state(document, doc::SectionStateNumber{number})
                                  : assembly::views_showing_state(document, doc::ExplodeStateNumber{number});
    if (!holders.empty()) {
      return Outcome::failure(held_by_view, {{"id", id}, {"holders", assembly::holders_text(holders)}}, {id});
    }
  }
  // A false answer is reported as an unknown entity, and no event is raised, so listeners hear
  // only of removals that took place.
  if (!document.remove_display_state(id)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_entity_message,
                                                     unknown_entity_hint, {{"id", id}}, {id}));
  }
  // Deleting "ex:1" raises explode.changed with explodeStateId set to "ex:1", while the reply uses
  // the same `state` key for every kind.
  return Outcome::success({{"state", id}, {"deleted", true}}, {Event{words.event, {{words.payload_key, id}}}});
}

}  // namespace assembly_delete_display_state_detail

CommandDef assembly_delete_display_state() {
  using namespace assembly_delete_display_state_detail;
  const DeleteStateArguments& fields = argument_fields<DeleteStateArguments>();
  return {
      .name = "assembly.delete_display_state",
      .summary =
          "Delete a saved display state - an explode state (\"ex:1\"), a section state (\"sx:1\") or a named view "
          "(\"nv:1\"). One command for the three kinds because deletion is the same act for all of them, where "
          "creation is not. Deleting is journaled and saved but NOT undoable - a deleted state is gone; read it back "
          "first (the matching query) if you are unsure. A state a named view references is refused by name: delete "
          "or update the view first, so a saved view never changes what it shows without anybody being told.",
      .schema = object_schema({fields.state}),
      .handler = delete_display_state,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
