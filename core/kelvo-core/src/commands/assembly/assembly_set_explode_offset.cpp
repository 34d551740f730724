// assembly.set_explode_offset: where bodies are drawn in an explode state, or back home with a
// null offset. Absolute, so a repeat changes nothing; no undo step, kept in the recipe as sent.
#include <cmath>

#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "explode_arguments.hpp"

namespace kelvo::bus {
namespace assembly_set_explode_offset_detail {

// Kept apart from the wrong-id and unknown-id refusals in StateWords, so a caller who left the
// field out is told to add it rather than that some text is no id.
constexpr Refusal state_required{
    ErrorCode::invalid_argument, "explode.explodestate_required_name_state",
    "`explodeState` is required - name the state to edit.",
    "An explode state is \"ex:<n>\", e.g. \"ex:1\". query.explode_states lists every one this document holds, and "
    "assembly.create_explode_state makes one."};
// The placeholders {example}, {example2} and {example3} are filled by name from the pairs the
// handler passes to Outcome::failure, so renaming one here means renaming it there too.
constexpr Refusal nothing_named{
    ErrorCode::invalid_argument, "explode.you_named_bodies_set", "You named no bodies to set an offset on.",
    "Name the bodies or the component placements, e.g. {example} or {example2}. Naming nothing does not clear the "
    "state - query.explode_states says what is in it, and sending those bodies with {example3} puts them all back "
    "home."};
// Returned only when the `offset` key is absent. An explicit null is a valid request to clear and
// never reaches this refusal.
constexpr Refusal no_offset{
    ErrorCode::invalid_argument, "explode.you_named_bodies_but", "You named bodies but no `offset` to give them.",
    "Add the displacement, e.g. {example} - millimetres in the document's own axes. To put them back where they live, "
    "send {example2} - leaving the field out is not the same thing, so a forgotten offset cannot quietly erase a row."};
// Covers an `offset` of the wrong shape, such as 50 or [0, 0, 50], and an object with a bad
// coordinate, such as {"x": "5"}.
constexpr Refusal not_displacement{
    ErrorCode::invalid_argument, "explode.offset_neither_displacement_nor",
    "`offset` is neither a displacement nor null.",
    "Send {example} to draw them there, or null to draw them where they live."};
// Only the hint half of a refusal: the handler pairs it with zero_explode_offset through
// make_error_with_entities.
constexpr MessageTemplate zero_offset_hint{
    "explode.offset_zero_would_draw.hint_2",
    "Send {example} to put them back home - that removes the row rather than storing one that says nothing happened. "
    "Or give the displacement you meant, e.g. {example2}."};

// The bare value, without the "offset" key around it. Two refusals share it: it fills {example} in
// not_displacement and {example2} in zero_offset_hint.
constexpr const char* displacement_example = "{\"x\": 0, \"y\": 0, \"z\": 50}";

// Gives KindLookup this command's wording for its two ways to fail: text that is not an explode
// state id, and an id that matches no state in the document.
struct StateWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_explode_state_id, {{"id", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) {
    return unknown_record_refusal(doc::EntityKind::explode_state, text);
  }
};
using OffsetState = KindLookup<doc::ExplodeState, doc::EntityKind::explode_state, StateWords>;

// Both the handler and the command definition get these fields through argument_fields, so the
// published schema and the code that reads the arguments cannot drift apart.
struct SetArguments {
  IdField<doc::ExplodeState, OffsetState> explode_state{
      "explodeState",
      "The explode state to edit, e.g. \"ex:1\". query.explode_states lists every one this document holds and what "
      "is already in each; assembly.create_explode_state makes one."};
  // Neither list is required by itself, since either one is enough. The rule that at least one
  // must be there spans two fields and is checked in the handler.
  TextListField bodies{"bodies",
                       "Bodies to set the offset on, e.g. [\"bd:1\", \"bd:2\"]. Send this or `occurrences` or both - "
                       "what you name is unioned, so a body named directly and also inside a placement you named gets "
                       "one row. Naming nothing at all is refused: it would do nothing, and it does not mean \"clear "
                       "the state\".",
                       false, {.min_items = 1, .max_items = 1000}};
  TextListField occurrences{"occurrences",
                            "Component placements to set the offset on, e.g. [\"oc:1\"] - each one contributes every "
                            "body under it, nested sub-assemblies included, so a whole bracket moves as one. A \"cp:\" "
                            "is the component itself, which is a definition rather than a thing in space, and is "
                            "refused.",
                            false, {.min_items = 1, .max_items = 1000}};
  // The schema carries a description and no type, because the value may be an object or null. The
  // handler therefore checks the shape itself.
  SchemaField offset{
      "offset",
      {{"description",
        "Where to draw everything you named, as {\"x\": 0, \"y\": 0, \"z\": 50} - millimetres in the document's own "
        "axes - or null to draw them where they live. Required: leaving it out is refused rather than read as null, "
        "because a forgotten displacement must never erase a row. Zero is refused too - send null instead, which "
        "removes the row rather than storing one that says nothing happened. The vector IS the trail line an "
        "instruction sheet draws."}}};
};

// The object's x, y and z, each 0 when missing; false when one is present but no finite number.
bool read_displacement(const json& offset, Vec3& read) {
  // Each key is paired with the member it fills, so a missing key leaves that member at the value
  // the caller passed in: {"z": 50} changes z alone. Other keys are ignored.
  for (const auto& [key, slot] : {std::pair{"x", &read.x}, std::pair{"y", &read.y}, std::pair{"z", &read.z}}) {
    const auto found = offset.find(key);
    if (found == offset.end()) continue;
    // The type test must come first, because get<double>() throws on a string or null. A
    // coordinate sent as null is thus refused, while one left out is accepted.
    if (!found->is_number() || !std::isfinite(found->get<double>())) return false;
    *slot = found->get<double>();
  }
  return true;
}

// Every refusal is returned before the single call that writes to the document, so keep new checks
// above that call.
Outcome set_explode_offset(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const SetArguments& fields = argument_fields<SetArguments>();
  if (!fields.explode_state.present(args)) return Outcome::failure(state_required);
  const std::string text = fields.explode_state.text(args);
  // The record may be used only once the refusal has been ruled out.
  const Found<doc::ExplodeState> found = fields.explode_state.resolve(document, args);
  if (found.refusal) return std::move(*found.refusal);
  const doc::ExplodeState* state = found.record;
  if (!fields.bodies.present(args) && !fields.occurrences.present(args)) {
    return Outcome::failure(nothing_named, {{"example", "{\"bodies\": [\"bd:2\"]}"},
                                            {"example2", "{\"occurrences\": [\"oc:1\"]}"},
                                            {"example3", "{\"offset\": null}"}});
  }
  // A missing field gives a null pointer, while an explicit null gives a pointer to a JSON null.
  // The difference between "forgotten" and "clear" rests on this.
  const json* offset = fields.offset.find(args);
  if (!offset) {
    return Outcome::failure(no_offset, {{"example", "{\"offset\": {\"x\": 0, \"y\": 0, \"z\": 50}}"},
                                        {"example2", "{\"offset\": null}"}});
  }
  // A coordinate that is there but no number is no displacement either.
  Vec3 displacement;
  // The is_object test is needed before reading: find() on a number or array reports every key as
  // missing, so 50 would pass as a displacement with nothing set. For null the whole check is
  // skipped and `displacement` is not used.
  if (!offset->is_null() && (!offset->is_object() || !read_displacement(*offset, displacement))) {
    return Outcome::failure(not_displacement, {{"example", displacement_example}});
  }
  std::vector<std::uint64_t> numbers;
  // Both lists are turned into one set of body numbers, with placements expanded to the bodies
  // under them. The flag tells explode_bodies whether the call is a replay.
  if (auto refused = explode_bodies(document, body_names(fields.bodies, fields.occurrences, args), context.replay != nullptr,
                                      numbers)) {
    return std::move(*refused);
  }
  // Stays empty for a null offset, which is how the write below is told to remove rows instead of
  // setting them.
  std::optional<Vec3> wanted;
  if (!offset->is_null()) {
    // An exact comparison, so 0.001 on one axis is accepted, while {}, {"x": 0} and negative zero
    // are all refused.
    if (displacement.x == 0.0 && displacement.y == 0.0 && displacement.z == 0.0) {
      return Outcome::failure(make_error_with_entities(
          ErrorCode::invalid_argument, zero_explode_offset, zero_offset_hint,
          {{"example", "{\"offset\": null}"}, {"example2", displacement_example}}, {}));
    }
    wanted = displacement;
  }
  // Counted before the list is moved away below. It is the number of bodies resolved, not of names
  // sent, so one placement can count for several.
  const std::size_t named = numbers.size();
  const std::string id = doc::id_text(*state);
  const std::uint64_t changed = doc::set_explode_offset(document, state->number, std::move(numbers), wanted);
  std::vector<Event> events;
  // A call that changes nothing still succeeds but sends no event: repeating an offset on two
  // bodies reports bodies 2 and changed 0.
  if (changed != 0) events.push_back(Event{"explode.changed", {{"explodeStateId", id}}});
  return Outcome::success({{"explodeState", id}, {"bodies", named}, {"changed", changed}}, std::move(events));
}

}  // namespace assembly_set_explode_offset_detail

// Ties the name, schema and handler together for registration. Being recorded, the command can run
// again from the recipe, which is when the handler sees context.replay set.
CommandDef assembly_set_explode_offset() {
  using namespace assembly_set_explode_offset_detail;
  const SetArguments& fields = argument_fields<SetArguments>();
  return {
      .name = "assembly.set_explode_offset",
      .summary =
          "Change where bodies are drawn inside an explode state you already have - or put them back home. Name the "
          "state, name bodies or component placements (each contributing every body under it, nested sub-assemblies "
          "included), and give the offset to draw them at. A body that already has an offset in this state has it "
          "replaced, and a body that has none gets one, so this is how a part is nudged, re-aimed, or added to an "
          "arrangement one at a time. Send \"offset\": null to CLEAR - the body goes back to being drawn where it "
          "lives, which is the same thing as never having been offset. Leaving `offset` out entirely is refused rather "
          "than treated as null, so a forgotten field cannot quietly erase an arrangement. The offset is absolute and "
          "not a nudge: it says where the part is drawn, not how much further to move it, so sending the same call "
          "twice draws the part in the same place. Nothing about the model changes - the bodies stay exactly where "
          "they are, and query.measure, query.tessellate and every export keep answering the assembled part. Saved "
          "with the file. Not undoable and not in the timeline, for the same reason the state itself is not: "
          "arranging a picture is not a modelling step.",
      .schema = object_schema({fields.explode_state, fields.bodies, fields.occurrences, fields.offset}),
      .handler = set_explode_offset,
      .command_class = CommandClass::recorded,
      // Any body can be drawn pulled apart: a state moves pictures, not geometry.
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
