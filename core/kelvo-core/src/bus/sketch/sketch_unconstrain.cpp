// sketch.unconstrain: constraints removed from a sketch and nothing else - no solve, no curve
// moves; what a removal buys is a degree of freedom, not the shape the curves were drawn with.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bus/command_def.hpp"
#include "bus/context.hpp"
#include "bus/session.hpp"
#include "document/document.hpp"
#include "entity_lookups.hpp"
#include "refusals.hpp"
#include "sketch/constraint_edit_support.hpp"

namespace kelvo::bus {
namespace {

// Edits a copy of the sketch and hands it over only in the last statement, so each refusal on the
// way leaves the document as it was.
Outcome remove_constraints(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  const std::string sketch_id = context.args.value("sketchId", std::string());
  std::optional<sketch::Sketch> working = slot.document->copy_sketch(sketch_id);
  // Asked again through lookup_sketch for the Outcome to return, since copy_sketch gives only an
  // empty optional.
  if (!working) return lookup_sketch(sketch_id);
  sketch::Sketch& sketch = *working;

  // at() throws when the key is absent, so the handler relies on arguments that fit the schema,
  // where `constraints` is required.
  const json& entries = context.args.at("constraints");
  std::vector<std::uint64_t> numbers;
  json texts = json::array();
  for (const json& entry : entries) {
    // An entry that is not a string becomes empty text and is left to read_constraint_id, which
    // reports either a number or a refusal.
    const std::string text = entry.is_string() ? entry.get<std::string>() : std::string();
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_constraint_id(sketch, text, number, refusal)) return refusal;
    // Duplicates are found by the parsed number, not the text. Without this test a repeated id
    // would reach delete_constraints twice.
    if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) return constraint_named_twice_refusal(text);
    numbers.push_back(number);
    texts.push_back(text);
  }
  // Runs only after every entry has been read and checked, which is what makes the removal all or
  // nothing.
  const std::size_t removed = sketch.delete_constraints(numbers);

  // The result and the label both read the sketch, so they have to be built before it is moved
  // into store_constraint_edit. With one constraint removed the label reads "Remove 1 constraint
  // from " and the sketch's name; with two it says "constraints".
  json result = {{"sketchId", sketch::sketch_id_text(sketch)}, {"constraintIds", std::move(texts)}, {"constraintCount", removed}};
  std::string label = "Remove " + std::to_string(removed) + (removed == 1 ? " constraint from " : " constraints from ") +
                      sketch.name;
  return store_constraint_edit(context, std::move(sketch), "sketch.unconstrain", std::move(label), sketch_id,
                               std::move(result));
}

// The limits of 1 and 1000 entries are declared here alone; the handler does not count them, and
// its duplicate search grows with the square of the list.
json sketch_unconstrain_schema() {
  return {{"type", "object"},
          {"properties",
           {{"sketchId", {{"type", "string"}, {"description", "Sketch entity ID, e.g. \"sk:1\"."}}},
            {"constraints",
             {{"type", "array"},
              {"minItems", 1},
              {"maxItems", 1000},
              {"items", {{"type", "string"}, {"description", "Sketch constraint entity ID, e.g. \"cn:1.0\"."}}},
              {"description",
               "The constraints to remove, e.g. [\"cn:1.0\"]. Either every one goes or none does. Name each constraint "
               "at most once."}}},
            {"group", group_schema()}}},
          {"required", {"sketchId", "constraints"}},
          {"additionalProperties", false}};
}

}  // namespace

CommandDef sketch_unconstrain() {
  return {
      .name = "sketch.unconstrain",
      .summary =
          "Remove constraints from a sketch. Nothing else changes: every curve a removed constraint named keeps its "
          "id, its position and its other constraints, and the geometry does not spring back to where it was drawn, "
          "since what a removal buys is a degree of freedom, not a previous shape. This is how geometry that "
          "inference or a shape constrained is relaxed (removing a rectangle's constraints is how it becomes a "
          "trapezoid). Constraint ids are minted and never reused, so a removed one resolves to nothing afterwards; "
          "undo restores the constraints with the identical ids. The sketch is not re-solved, so query.sketch reports "
          "`dof` and `fullyConstrained` as null until something solves it.",
      .schema = sketch_unconstrain_schema(),
      .handler = remove_constraints,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
