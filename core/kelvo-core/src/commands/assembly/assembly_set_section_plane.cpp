// assembly.set_section_plane: the whole plane of a saved section state, replaced; the same plane
// again changes nothing and says so.
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace assembly_set_section_plane_detail {

constexpr Refusal state_required{
    ErrorCode::invalid_argument, "section.sectionstate_required_name_state",
    "`sectionState` is required - name the state to move.",
    "A section state is \"sx:<n>\", e.g. \"sx:1\". query.section_states lists every one this document holds, and "
    "assembly.create_section_state makes one."};

// The required marks go into the published schema; set_section_plane still looks at the members
// itself, so a missing one gets a worded refusal.
struct SetPlaneArguments {
  TextField section_state{"sectionState",
                          "The section state to move, e.g. \"sx:1\". query.section_states lists every one this document "
                          "holds and where each cuts; assembly.create_section_state makes one.",
                          {.required = true}};
  SchemaField origin{"origin",
                     point3_schema_described(
                         "A point the cutting plane passes through, in millimetres along the document's own axes. "
                         "Required even when only the normal changed: the plane travels whole, so a retry is safe and "
                         "a forgotten field is a sentence rather than a half-moved cut."),
                     true};
  SchemaField normal{
      "normal",
      point3_schema_described(
          "The direction pointing at the material to REMOVE - what is on this side of the plane is cut away, so the "
          "exposed face of what remains looks at a viewer standing in the removed half. Stored unit length whatever "
          "length you send. Negating it flips the cut; a zero vector is refused, because it names no side."),
      true};
};

// Replaces the plane in place and passes no step options, unlike the grounding and joint commands,
// so no undo label is made here. The state and the plane are both read in full before the document
// is touched, so a bad normal cannot leave a new origin behind.
Outcome set_section_plane(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const SetPlaneArguments& fields = argument_fields<SetPlaneArguments>();
  const json* id_value = member_of(fields.section_state, args);
  // A null pointer means the key is absent. A member sent as JSON null is not caught here; it goes
  // on to read_shown_state.
  if (!id_value) return Outcome::failure(state_required);
  doc::SectionStateNumber state;
  // Fills `state` when it accepts the value and returns a refusal otherwise, so `state` may be
  // used only below this line.
  if (std::optional<Outcome> refusal = read_shown_state(document, *id_value, false, state)) return std::move(*refusal);
  // The ID in the answer and the event is written from the number that was read, not echoed from
  // the argument.
  const std::string id = doc::id_text(state);
  // A missing origin or normal is passed on as a null pointer, which leaves the refusal and its
  // wording to read_section_plane. The result holds either that refusal or the finished pair of
  // point and direction.
  auto plane = read_section_plane(member_of(fields.origin, args), member_of(fields.normal, args), true);
  if (Outcome* refusal = std::get_if<Outcome>(&plane)) return std::move(*refusal);
  // std::get would throw if the variant still held the refusal, so the early return above has to
  // stay in front of it.
  const auto [origin, normal] = std::get<std::pair<Vec3, Vec3>>(plane);
  // False means the stored plane already matched. The call still succeeds, with `changed` false
  // and no event.
  const bool changed = document.set_section_plane(state.value, origin, normal);
  std::vector<Event> events;
  if (changed) events.push_back(Event{"section.changed", {{"sectionStateId", id}}});
  // The normal is read back from the document instead of repeating the argument, so the caller
  // sees what was stored: sending (0, 0, 5) answers (0, 0, 1), because the plane keeps a unit
  // normal. Reading it before the change would give the old direction.
  return Outcome::success(
      {{"sectionState", id}, {"normal", vec3_json(document.find(state)->normal)}, {"changed", changed}},
      std::move(events));
}

}  // namespace assembly_set_section_plane_detail

// The field objects used for the schema are the same ones the handler reads with, so the published
// names cannot drift from the names it looks up.
CommandDef assembly_set_section_plane() {
  using namespace assembly_set_section_plane_detail;
  const SetPlaneArguments& fields = argument_fields<SetPlaneArguments>();
  return {
      .name = "assembly.set_section_plane",
      .summary =
          "Move a saved cutting plane - aim an existing section state somewhere else. Name the state and give the "
          "whole plane, a point on it and a normal - millimetres in the document's own axes - and the stored plane is "
          "replaced wholesale. The plane is absolute and not a nudge: it says where the cut now is, not how much "
          "further to move it, so sending the same call twice cuts in the same place and a retry is safe. Material on "
          "the side the normal points to is cut away; negating the normal flips the cut, and there is no flip flag. "
          "Both fields are required even when only one changed - the plane travels whole, so a forgotten field is a "
          "refusal rather than a half-moved cut - and there is no null here: a state cannot be emptied of its plane, "
          "because a section state with no plane would draw nothing and mean nothing. Nothing about the model "
          "changes: query.measure, query.tessellate and every export keep answering the whole part. Saved with the "
          "file. Not undoable and not in the timeline, for the same reason the state itself is not: a plane dragged "
          "twenty times must not become twenty features.",
      .schema = object_schema({fields.section_state, fields.origin, fields.normal}),
      .handler = set_section_plane,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
