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

// The state's id when the text is one of that kind; else the refusal, naming the text as an entity
// only when it is an id of some other kind.
std::optional<Outcome> check_state_id(const json& given, doc::EntityKind kind, const Refusal& malformed, std::string& id) {
  id = given.is_string() ? given.get<std::string>() : std::string();
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (parsed && parsed->kind == kind) return std::nullopt;
  return Outcome::failure(malformed, {{"state", id}}, parsed ? std::vector<std::string>{id} : std::vector<std::string>{});
}

json resolved_explode(const doc::Document& document, const doc::ExplodeState& state) {
  json offsets = json::array();
  for (const doc::ExplodeOffset& offset : state.offsets) {
    // A body deleted since the state was made has nothing left to pull apart.
    const doc::Body* body = document.find(offset.body);
    if (!body) continue;
    offsets.push_back({{"body", body->id}, {"offset", xyz(offset.offset)}});
  }
  return {{"explodeState", state.id}, {"offsets", std::move(offsets)}};
}

// The two members as every command that shows a state declares them, read through fields of the
// same names.
struct StateMembers {
  SchemaField explode{"explode", {{"type", "string"}}};
  SchemaField section{"section", {{"type", "string"}}};
};

}  // namespace view_states_detail

std::optional<Outcome> resolve_view_states(const json& args, const DocumentSlot& slot, json& explode, json& section) {
  using namespace view_states_detail;
  const doc::Document& document = *slot.document;
  const StateMembers& members = argument_fields<StateMembers>();
  std::string id;
  if (const json* given = members.explode.find(args)) {
    if (auto refused = check_state_id(*given, doc::EntityKind::explode_state, explode_state_id, id)) return refused;
    const doc::ExplodeState* state = RecordLookup<doc::ExplodeState>::find(document, id);
    if (!state) return RecordLookup<doc::ExplodeState>::unknown(id);
    explode = resolved_explode(document, *state);
  }
  if (const json* given = members.section.find(args)) {
    if (auto refused = check_state_id(*given, doc::EntityKind::section_state, section_state_id, id)) return refused;
    const doc::SectionState* state = RecordLookup<doc::SectionState>::find(document, id);
    if (!state) return RecordLookup<doc::SectionState>::unknown(id);
    section = {{"sectionState", id_text(*state)}, {"plane", {{"origin", xyz(state->origin)}, {"normal", xyz(state->normal)}}}};
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
