// assembly.set_grounded: fixes placements in space or frees them. It sets rather than toggles, so
// a repeat changes nothing, records nothing and says so with a count of 0.
#include <set>

#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace assembly_set_grounded_detail {

constexpr Refusal both_required{
    ErrorCode::invalid_argument, "assembly_edit.occurrences_grounded_both_required",
    "occurrences and grounded are both required.",
    "Name the placements to fix or free, e.g. {example}. query.tree lists every placement in the Placements folder."};
constexpr Refusal not_placement{
    ErrorCode::invalid_argument, "assembly_edit.placement_id", "\"{text}\" is not a placement ID.",
    "A placement is \"oc:<n>\", e.g. \"oc:1\" - query.tree reports one per row in the Placements folder. A cp: is the "
    "component itself and is refused here: grounding is a fact about one placement, so two copies of a part can "
    "differ."};
constexpr Refusal unknown_placement{
    ErrorCode::unknown_entity, "entity.unknown_placement", "No placement {id} exists in this document.",
    "Call query.tree for the placements this document holds; each row in the Placements folder is one."};
constexpr Refusal named_twice{ErrorCode::invalid_argument, "assembly_edit.named_twice_occurrences",
                              "{id} is named twice in `occurrences`.", "Name each placement once."};
constexpr Refusal none_named{ErrorCode::invalid_argument, "assembly_edit.occurrences_empty", "occurrences is empty.",
                             "Name at least one placement to fix or free."};

constexpr const char* example = "{\"occurrences\": [\"oc:1\"], \"grounded\": true}";

// Refusal wording plugged into KindLookup for placements. `wrong` quotes the text as sent and
// attaches the entities the lookup hands it; `unknown` lists the ID itself as the entity. The two
// carry different error codes, so a caller can tell them apart without reading the message.
struct PlacementWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_placement, {{"text", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) {
    return Outcome::failure(unknown_placement, {{"id", text}}, {text});
  }
};
using Grounded = KindLookup<doc::Occurrence, doc::EntityKind::occurrence, PlacementWords>;

// Used at both ends of the command: set_grounded reads the call through these fields and
// assembly_set_grounded builds the schema from them, so a change to a field here reaches both
// together.
struct GroundArguments {
  TextListField occurrences{"occurrences",
                            "The placements to fix or free, each an oc: id, e.g. [\"oc:1\", \"oc:3\"]. Name placements, "
                            "not components: two copies of one part can differ. Each at most once.",
                            true, {.min_items = 1, .max_items = 1000}};
  BoolField grounded{"grounded",
                     "true fixes every placement named in space, false frees them all. Setting, not toggling: a "
                     "placement already in that state is left alone and not counted.",
                     std::nullopt, true};
};

// Works in two phases: the list is first resolved to placement numbers, then doc::set_grounded
// gets them in one call. An entry refused late in the list therefore leaves the document as it
// was.
Outcome set_grounded(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const GroundArguments& fields = argument_fields<GroundArguments>();
  const json* listed = fields.occurrences.find(args);
  // Presence of `grounded` has to be tested here because is_true answers false for a missing
  // member just as for a real false. Without the test, a call that left it out would free the
  // placements it names.
  if (!listed || !fields.grounded.present(args)) return Outcome::failure(both_required, {{"example", example}});
  const bool grounded = is_true(fields.grounded, args);

  std::vector<std::uint64_t> numbers;
  // Holds record numbers rather than texts, so a repeat is judged by the placement an entry
  // resolves to.
  std::set<std::uint64_t> named;
  // entry_texts turns a non-string entry into an empty string instead of dropping it, so the
  // lookup still meets it.
  for (const std::string& text : entry_texts(listed)) {
    const Found<doc::Occurrence> found = find_record<doc::Occurrence, Grounded>(document, text);
    if (found.refusal) return std::move(*found.refusal);
    // insert reports false in `second` when the number was already there: for ["oc:1", "oc:3",
    // "oc:1"] the third pass is refused, naming oc:1.
    if (!named.insert(found.record->number).second) return Outcome::failure(named_twice, {{"id", text}}, {text});
    numbers.push_back(found.record->number);
  }
  // Reached with an empty list and also with a value that is not an array, since entry_texts gives
  // no entries for either.
  if (numbers.empty()) return Outcome::failure(none_named);

  doc::StepOptions options = context.step<doc::StepOptions>(grounded ? "Ground" : "Unground");
  // Drops any group token context.step may have filled in, so the step goes out without one; the
  // schema offers no group argument.
  options.group.clear();
  // The answer is a count: naming oc:1 and oc:3 to be fixed when oc:1 already is gives 1.
  // `numbers` and `options` are moved from here and must not be read afterwards.
  const std::uint64_t changed = doc::set_grounded(document, std::move(numbers), grounded, std::move(options));
  std::vector<Event> events;
  if (changed > 0) events.push_back(Event{"component.changed", json::object()});
  Outcome outcome = Outcome::success({{"changed", changed}}, std::move(events));
  // Nothing changed, so nothing joins the timeline: replayed after the step that made a placement
  // it names was undone and discarded, the record would name a placement no longer there.
  outcome.unrecorded = changed == 0;
  return outcome;
}

}  // namespace assembly_set_grounded_detail

CommandDef assembly_set_grounded() {
  using namespace assembly_set_grounded_detail;
  const GroundArguments& fields = argument_fields<GroundArguments>();
  return {
      .name = "assembly.set_grounded",
      .summary = "Fix component placements in space, or free them again. A grounded placement is one that must not "
                 "move: joints refuse to carry it, driving a joint refuses to move it, and it is the fixed reference "
                 "an assembly is built against. Everything nested inside a grounded placement is held with it. Name "
                 "placements (oc: ids), never components, since two copies of one part can differ. It sets rather "
                 "than toggles and answers how many placements actually changed; one undo step (\"Ground\" or "
                 "\"Unground\") when any did, nothing when none did.",
      .schema = object_schema({fields.occurrences, fields.grounded}),
      .handler = set_grounded,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
