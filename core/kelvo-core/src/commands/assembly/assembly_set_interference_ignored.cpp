// assembly.set_interference_ignored: a pair of bodies whose overlap is wanted, left out of
// interference reports, or checked again. The list is part of the model: one undo step a change.
#include <array>

#include "assembly/interference_report.hpp"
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
namespace assembly_set_interference_ignored_detail {

constexpr Refusal both_required{
    ErrorCode::invalid_argument, "assembly_edit.bodies_ignored_both_required", "bodies and ignored are both required.",
    "Name the two bodies and say which way, e.g. {example}. query.interference reports both bodies of every pair it "
    "finds."};
constexpr Refusal not_two{
    ErrorCode::invalid_argument, "assembly_edit.bodies_must_name_exactly", "bodies must name exactly two bodies.",
    "An ignore is about one pair, e.g. {example}. Send one call per pair - suppressing three designed clashes is three "
    "calls, and each is its own undo."};
constexpr Refusal named_twice{ErrorCode::invalid_argument, "assembly_edit.named_twice_body_clash",
                              "{id} is named twice - a body cannot clash with itself.",
                              "Name the two different bodies whose overlap you want left out of the report."};

// The limits of exactly two items live in the schema, and set_ignored tests the same size again
// before it indexes the list, so the two have to be changed together.
struct IgnoreArguments {
  TextListField bodies{"bodies",
                       "The two bodies whose overlap to ignore or report, e.g. [\"bd:3\", \"bd:7\"]: exactly two, and "
                       "they must differ. One call per pair: three designed clashes is three calls, and each is its "
                       "own undo.",
                       true, {.min_items = 2, .max_items = 2}};
  BoolField ignored{"ignored",
                    "True to leave this pair out of query.interference's report, false to have it checked again. There "
                    "is no toggle - send the state you want.",
                    std::nullopt, true};
};

// Resolves both bodies before the document is asked to change, so a refusal for the second one
// leaves the ignore list untouched. The wanted state is passed through as sent; whether it differs
// from the present one is answered by doc::set_interference_ignored.
Outcome set_ignored(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const IgnoreArguments& fields = argument_fields<IgnoreArguments>();
  const json* listed = fields.bodies.find(args);
  // `ignored` must be seen to be present before is_true reads it, because is_true gives false for
  // a missing member. Without this, leaving it out would quietly put the pair back into the
  // report.
  if (!listed || !fields.ignored.present(args)) {
    return Outcome::failure(both_required, {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"], \"ignored\": true}"}});
  }
  // The loop below reads entries 0 and 1 and the array has two slots, so this test is what keeps
  // both in range. One body, three bodies and a value that is not an array all end here with the
  // same refusal.
  if (!listed->is_array() || listed->size() != 2) {
    return Outcome::failure(not_two, {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"]}"}});
  }
  const bool ignored = is_true(fields.ignored, args);
  std::array<const doc::Body*, 2> bodies{};
  for (std::size_t i = 0; i < 2; ++i) {
    // A non-string entry becomes an empty string and is left to the body lookup, so no type test
    // is needed here.
    const std::string text = entry_text((*listed)[i]);
    const Found<doc::Body> found = find_record<doc::Body, NamedBody>(document, text);
    if (found.refusal) return std::move(*found.refusal);
    bodies[i] = found.record;
    // Compares the records found rather than the texts, and only on the second pass, when both
    // slots are filled. For ["bd:3", "bd:3"] both lookups give the same record and the call is
    // refused, naming bd:3.
    if (i == 1 && bodies[1] == bodies[0]) return Outcome::failure(named_twice, {{"id", text}}, {text});
  }
  // The numbers go over in the order they were sent; nothing here sorts them. Unlike grounding,
  // which counts placements, the answer is a plain yes or no, because one call concerns one pair.
  // The step label follows the direction asked for.
  const bool changed =
      doc::set_interference_ignored(document, bodies[0]->number, bodies[1]->number, ignored,
                                    context.step<doc::StepOptions>(ignored ? "Ignore interference" : "Report interference"));
  std::vector<Event> events;
  // Raised only for a real change, so a repeated call does not make listeners refresh for nothing.
  if (changed) events.push_back(Event{"component.changed", json::object()});
  Outcome outcome = Outcome::success({{"changed", changed}}, std::move(events));
  // Nothing changed, so nothing joins the timeline: replayed after the step that made a body it
  // names was undone and discarded, the record would name a body no longer there.
  outcome.unrecorded = !changed;
  return outcome;
}

}  // namespace assembly_set_interference_ignored_detail

CommandDef assembly_set_interference_ignored() {
  using namespace assembly_set_interference_ignored_detail;
  const IgnoreArguments& fields = argument_fields<IgnoreArguments>();
  return {
      .name = "assembly.set_interference_ignored",
      .summary = "Tell this document that two bodies overlap on purpose - a press fit, a moulded-in boss, a weld bead "
                 "- so query.interference stops reporting them and lists the pair under `ignored` instead; or take "
                 "that back. The pair is two BODIES rather than two placements, because that is what shares the "
                 "material. Order does not matter, and ignoring a pair that is already ignored is not an error - it "
                 "simply reports changed: false. This IS part of the model rather than a way of looking at it, so it "
                 "is undoable and it is saved with the file.",
      .schema = object_schema({fields.bodies, fields.ignored}),
      .handler = set_ignored,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
