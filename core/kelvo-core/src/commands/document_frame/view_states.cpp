/*
 * Turns the explode and section members of a command's arguments into the JSON that describes the
 * shown states, or into a refusal. Both members are read through one shared field set. An absent
 * member leaves the caller's output as it was passed in, a member that fails to resolve returns
 * its refusal, and nullopt means there is nothing to refuse. The explode half stands alone for
 * callers that want the record itself; the combined resolver calls it first and then handles the
 * section.
 */
#include "document_frame/view_states.hpp"

#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "document/assembly.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "document/organisation_records.hpp"

namespace kelvo::bus {

namespace view_states_detail {

constexpr Refusal explode_state_id{ErrorCode::invalid_argument, "render.explode_state_id",
                                   "\"{state}\" is not an explode state ID.",
                                   "An explode state is \"ex:<n>\", e.g. \"ex:1\". query.explode_states lists every "
                                   "one this document holds."};
constexpr Refusal section_state_id{ErrorCode::invalid_argument, "render.section_state_id",
                                   "\"{state}\" is not a section state ID.",
                                   "A section state is \"sx:<n>\", e.g. \"sx:1\". query.section_states lists every "
                                   "one this document holds."};

json xyz(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// A state id of another kind is named as an entity; a text that is no id is not.
struct ShownExplode : OfKind<doc::EntityKind::explode_state>, RecordLookup<doc::ExplodeState> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(explode_state_id, {{"state", text}}, id_entities(text, is_an_id));
  }
};
struct ShownSection : OfKind<doc::EntityKind::section_state>, RecordLookup<doc::SectionState> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(section_state_id, {{"state", text}}, id_entities(text, is_an_id));
  }
};

// The two members as every command that shows a state declares them, read through fields of the
// same names.
struct StateMembers {
  IdField<doc::ExplodeState, ShownExplode> explode{"explode", IdSchema{{{"type", "string"}}}};
  IdField<doc::SectionState, ShownSection> section{"section", IdSchema{{{"type", "string"}}}};
};

}  // namespace view_states_detail

json explode_offsets_json(const doc::Document& document, const doc::ExplodeState& state) {
  using namespace view_states_detail;
  // Starting from an explicit array makes the answer [] when the state has no offsets or all its
  // bodies are gone; a default json would be null.
  json offsets = json::array();
  for (const doc::ExplodeOffset& offset : state.offsets) {
    // A body deleted since the state was made has nothing left to pull apart.
    const doc::Body* body = document.find(offset.body);
    if (!body) continue;
    offsets.push_back({{"body", body->id}, {"offset", xyz(offset.offset)}});
  }
  return offsets;
}

// nullopt comes back both when the member is absent and when it resolves. Only the second case
// writes state, so set the pointer to null before the call to tell the two apart.
std::optional<Outcome> resolve_explode_state(const json& args, const DocumentSlot& slot,
                                             const doc::ExplodeState*& state) {
  using namespace view_states_detail;
  const StateMembers& members = argument_fields<StateMembers>();
  if (!members.explode.present(args)) return std::nullopt;
  const Found<doc::ExplodeState> found = members.explode.resolve(*slot.document, args);
  if (found.refusal) return found.refusal;
  state = found.record;
  return std::nullopt;
}

// Explode is settled before section, so if both ids are bad the caller hears of the explode one
// only. A section refusal can come back with explode already filled in, so use the two outputs
// only after nullopt.
std::optional<Outcome> resolve_view_states(const json& args, const DocumentSlot& slot, json& explode, json& section) {
  using namespace view_states_detail;
  const doc::Document& document = *slot.document;
  const StateMembers& members = argument_fields<StateMembers>();
  const doc::ExplodeState* shown = nullptr;
  if (std::optional<Outcome> refused = resolve_explode_state(args, slot, shown)) return refused;
  // Null here means the member was not sent, and explode stays untouched.
  if (shown) {
    explode = {{"explodeState", doc::id_text(*shown)}, {"offsets", explode_offsets_json(document, *shown)}};
  }
  if (members.section.present(args)) {
    const Found<doc::SectionState> found = members.section.resolve(document, args);
    if (found.refusal) return found.refusal;
    const doc::SectionState* state = found.record;
    section = {{"sectionState", id_text(*state)}, {"plane", {{"origin", xyz(state->origin)}, {"normal", xyz(state->normal)}}}};
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
