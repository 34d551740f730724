/*
 * Decides whether one command with its arguments may stand as a recipe step, and words the refusal
 * when it may not. check_recipe_step looks the command up, rules out whole kinds of command, and
 * then validates the arguments against the command's schema. Arguments driven by expressions have
 * no value yet, so fill_expression_slots first puts a 0 in each such place, and violations at
 * exactly those places are ignored afterwards. The RecipeUse passed in changes only the hint of a
 * refusal, not the verdict.
 */
#include "recipe_step_check.hpp"

#include <algorithm>
#include <map>

#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace recipe_step_check_detail {

// A step filed from a document's history is judged by the build that recorded it, not by the
// person filing it, so every refusal of such a step says the same thing.
#define KELVO_RECIPE_HISTORY_STEP_HINT                                                                           \
  "This step is in the document's history as it was recorded, and this build would not run it today - the "   \
  "document was opened from a file a different build wrote. A recipe of the whole document is refused rather " \
  "than written with a step that cannot be replayed; pass steps instead to file the part you want."

// The keys of the `use` select must match the strings recipe_use_name returns. `document` has no
// branch of its own and falls to `other`, here and in the three refusals below.
constexpr Refusal recipe_no_command{
    ErrorCode::invalid_argument, "recipe_step.no_command",
    "This core has no command called {command}.",
    "{use, select, write {query.commands lists every command this build registers. A recipe is checked against the "
    "core writing it, so a step it cannot run is refused rather than stored.} read {query.commands lists every "
    "command this build registers. A recipe is checked against the core reading it, so one this build could not "
    "finish is refused whole rather than handed back to be run half-way. Update Kelvo, or ask whoever sent you this "
    "recipe which build wrote it.} other {" KELVO_RECIPE_HISTORY_STEP_HINT "}}"};
constexpr Refusal recipe_read_only{
    ErrorCode::invalid_argument, "recipe_step.read_only",
    "{command} only reads, so it cannot be a step in a recipe.",
    "{use, select, write {A recipe is replayed to build something, and a read changes nothing when it is. Leave the "
    "step out - and note that an export step would re-run every replay, which is why they are refused here rather "
    "than skipped later.} read {A recipe is replayed to build something, and a read changes nothing when it is. "
    "export.recipe refuses to write such a step, so this file was hand-edited or came from somewhere else; open it "
    "in a text editor and take the step out.} other {" KELVO_RECIPE_HISTORY_STEP_HINT "}}"};
constexpr Refusal recipe_core_lifecycle{
    ErrorCode::invalid_argument, "recipe_step.core_lifecycle",
    "{command} acts on the running core rather than on the model, so it cannot be a step in a recipe.",
    "{use, select, write {A recipe is replayed to build something, and core.* is process lifecycle rather than "
    "document state - a step that shut down or paused the core replaying it would stop the recipe part-way "
    "through. Leave the step out.} read {A recipe is replayed to build something, and core.* is process lifecycle "
    "rather than document state - a step that shut down or paused the core replaying it would stop the recipe "
    "part-way through. export.recipe refuses to write such a step, so this file was hand-edited or came from "
    "somewhere else.} other {" KELVO_RECIPE_HISTORY_STEP_HINT "}}"};
// `reason` is either why an expression's path could not be filled or the text of the schema
// violations, never both.
constexpr Refusal recipe_arguments_refused{
    ErrorCode::invalid_argument, "recipe_step.arguments_refused",
    "{command} would refuse these arguments: {reason}.",
    "{use, select, write {Fix the step's arguments and save again. They are checked here so that a recipe on disk "
    "is always a plan this build could run.} read {Fix the step's arguments in the file, or get a recipe written "
    "for this build. They are checked here so that a recipe this build hands back is always a plan it could run.} "
    "other {" KELVO_RECIPE_HISTORY_STEP_HINT "}}"};

#undef KELVO_RECIPE_HISTORY_STEP_HINT

bool is_digits_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An `expressions` key (edges.0.radius) in the notation the schema validator names places with
// (edges[0].radius).
std::string recipe_slot_path(std::string_view key) {
  std::string path;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string_view component = key.substr(start, dot == std::string_view::npos ? key.npos : dot - start);
    // An index is written in brackets with no dot before it, so 0.radius becomes [0].radius and
    // edges.0.radius becomes edges[0].radius.
    if (is_digits_only(component)) {
      path += "[";
      path += component;
      path += "]";
    } else {
      if (!path.empty()) path += ".";
      path += component;
    }
    // The last component has no dot after it; it must be added to the path before this return.
    if (dot == std::string_view::npos) return path;
    start = dot + 1;
  }
}

// A slot may hold anything in the file: only the step that runs evaluates its expression.
void drop_slot_violations(ViolationList& violations, const std::vector<std::string>& slots) {
  // Only a violation at exactly a slot's path is dropped. With the slot edges[0].radius, a
  // violation reported at edges[0] still refuses the step.
  std::erase_if(violations.kept, [&slots](const SchemaViolation& violation) {
    return std::find(slots.begin(), slots.end(), violation.path) != slots.end();
  });
}

// Gives each refusal the `command` and `use` its template selects on. A key in `extra` replaces
// one of the same name.
Outcome recipe_step_use_refusal(std::uint64_t index, std::string_view command, RecipeUse use, const Refusal& refusal,
                                json extra = {}) {
  json arguments = {{"command", std::string(command)}, {"use", std::string(recipe_use_name(use))}};
  // The default `extra` is null, and the JSON library's update throws when handed anything but an
  // object.
  if (extra.is_object()) arguments.update(extra);
  return recipe_step_refusal(index, command, refusal, std::move(arguments));
}

}  // namespace recipe_step_check_detail

// These strings are select keys in the refusal templates above, so renaming one here alone would
// silently send its hint to the `other` wording.
std::string_view recipe_use_name(RecipeUse use) {
  switch (use) {
    case RecipeUse::write:
      return "write";
    case RecipeUse::read:
      return "read";
    case RecipeUse::document:
      break;
  }
  return "document";
}

// Works on a copy. For an `expressions` entry of edges.0.radius holding width/2, the copy gets 0
// at that place and `slots` gets edges[0].radius. The early returns give the arguments back as
// they came, with no slots and no error, which leaves a malformed `expressions` for the validator
// to judge.
ExpressionSlots fill_expression_slots(const json& arguments) {
  using namespace recipe_step_check_detail;
  ExpressionSlots filled{arguments, {}, std::nullopt};
  if (!arguments.is_object()) return filled;
  auto expressions = arguments.find("expressions");
  if (expressions == arguments.end() || !expressions->is_object()) return filled;
  json placeholders = json::object();
  for (const auto& [key, value] : expressions->items()) {
    // One value that is not a string gives up on all of them, so no argument is filled while
    // another is not.
    if (!value.is_string()) return filled;
    // The real expression is replaced by a constant because it may name parameters that exist only
    // in the document the recipe will run in.
    placeholders[key] = "0";
  }
  const expr::Lookup knows_no_name = [](std::string_view) -> std::optional<double> { return std::nullopt; };
  ExpressionApplication placed = apply_expressions(arguments, placeholders, knows_no_name);
  if (!placed.ok) {
    filled.error = placed.message;
    // The arguments are still unfilled here; check_recipe_step sees the error and skips
    // validation.
    return filled;
  }
  filled.arguments = std::move(placed.args);
  // Slots are listed only once every placeholder is in place, so a listed slot always has its 0 in
  // `arguments`.
  for (const auto& item : placeholders.items()) filled.slots.push_back(recipe_slot_path(item.key()));
  return filled;
}

std::optional<Outcome> check_recipe_step(const Registry& registry, RecipeUse use, std::uint64_t index,
                                         std::string_view command, const json& arguments) {
  using namespace recipe_step_check_detail;
  // The lookup must come first, since the tests below read the definition it finds.
  const CommandDef* found = registry.find(command);
  if (!found) return recipe_step_use_refusal(index, command, use, recipe_no_command);
  if (found->readOnly) return recipe_step_use_refusal(index, command, use, recipe_read_only);
  // Matched by prefix rather than by flag: core.shutdown, for one, does not set readOnly in its
  // definition.
  if (command.starts_with("core.")) {
    return recipe_step_use_refusal(index, command, use, recipe_core_lifecycle);
  }
  ExpressionSlots filled = fill_expression_slots(arguments);
  std::string reason;
  if (filled.error) {
    reason = *filled.error;
  } else {
    // Defaults are added to the filled copy only, so the caller's step keeps just the arguments it
    // was given.
    ViolationList violations =
        schema::validate_command_arguments(schema::with_command_defaults(filled.arguments, *found), *found);
    // The 0 is not the value the step will run with. Where a schema asks for at least 1, it would
    // be reported although the expression may well give 5.
    drop_slot_violations(violations, filled.slots);
    if (violations.total() == 0) return std::nullopt;
    reason = violations_text(violations);
  }
  return recipe_step_use_refusal(index, command, use, recipe_arguments_refused,
                                 {{"reason", message_payload(reason, "", json::object())}});
}

// The messages above name only the command, so the details are what tells a caller which step
// failed when the same command occurs several times.
Outcome recipe_step_refusal(std::uint64_t index, std::string_view command, const Refusal& refusal, json arguments) {
  return Outcome::failure(with_details(make_error(refusal, std::move(arguments)),
                                       {{"step", {{"index", index}, {"command", std::string(command)}}}}));
}

}  // namespace kelvo::bus
