// export.recipe: a list of steps, or the open document's whole history, filed as a recipe - but only
// a plan this build could run, so every step is tested first and a history is replayed first.
#include <filesystem>

#include "base/files.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "recipe_commands.hpp"
#include "recipe_file.hpp"
#include "recipe_step_check.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace export_recipe_detail {

namespace fs = std::filesystem;

// Builds a recipe from one of two sources, a list of steps sent by the client or the open
// document's timeline, and writes it to disk in one atomic write. write_recipe checks path, name
// and source, gathers the steps, and touches the target file last, so a refusal along the way
// leaves no recipe behind. The history arm goes through recipe_steps_from_history, which replays
// the bare commands in a scratch session and compares what each one made with what the timeline
// recorded. A difference in numbering refuses the recipe just as a failing step does.
constexpr MessageTemplate export_recipe_one_arm_hint{
    "export.recipe_one_arm.hint",
    "Pass steps to file a list of commands you choose - an accepted AI proposal - or source: \"document\" to file "
    "the open document's whole history. Exactly one of the two."};
// Shares its hint with the message below, as the way out is the same whether both sources came or
// neither.
constexpr MessageTemplate export_recipe_both_arms{"export.recipe_both_arms",
                                                  "export.recipe was given both steps and source."};
constexpr MessageTemplate export_recipe_no_arm{"export.recipe_no_arm",
                                               "export.recipe needs steps or source, and was given neither."};
constexpr Refusal recipe_no_history{
    ErrorCode::invalid_argument, "recipe.no_history",
    "This document has no recorded history to file as a recipe.",
    "A recipe is the commands that built a document, and nothing has been recorded for this one. Build something "
    "first, or pass steps to file a list of your own."};
// For a replay that stopped on a refused step. {failure} takes the step's own structured error
// when there is one, else its plain message.
constexpr Refusal history_does_not_replay{
    ErrorCode::invalid_argument, "export.recipe.history_does_not_replay",
    "This document's history does not replay as plain commands: its {command} step fails ({failure}), so a recipe "
    "of it could not be finished.",
    "A recipe is refused rather than written with a step that cannot run. Pass steps to file the part of the "
    "history that does, or fix that step in the document first."};
// For a replay in which no step was refused but a step made something under other numbers than the
// history holds. Later steps name things by those numbers, so they could land on the wrong element
// without any error.
constexpr Refusal history_renumbers{
    ErrorCode::invalid_argument, "export.recipe.history_renumbers",
    "This document's history no longer replays as plain commands from its {command} step on: sent one after "
    "another, they would number what they make differently from the document you have, so a recipe of it would "
    "build something else.",
    "A recipe carries commands and nothing else, so the numbering a reorder or a suppression reserved in the "
    "history cannot travel with it. Undo the reorder or unsuppress the feature and save the recipe again, or pass "
    "steps to file the part you choose."};

// What the replay made for record `j`; past the end of its lists it made nothing.
bool replay_matches_record(const journal::ReplayResult& replay, std::size_t j, const journal::Record& record) {
  // Feature 0 stands for "made none", the same value a record without a feature carries. A command
  // that makes nothing therefore matches even where the replay's lists are shorter than the
  // timeline.
  const std::uint64_t feature = j < replay.features.size() ? replay.features[j] : 0;
  // Static empties let the references below bind to a lasting object, without copying a list for
  // each record.
  static const std::vector<std::uint64_t> no_bodies;
  static const std::map<std::string, std::string> no_refs;
  const auto& bodies = j < replay.createdBodies.size() ? replay.createdBodies[j] : no_bodies;
  const auto& refs = j < replay.references.size() ? replay.references[j].refs : no_refs;
  // All three must agree: the feature number, the bodies made and the reference keys of the ids in
  // the arguments. If the history gave a step feature 5 and the plain replay gives it 4, the step
  // fails here although it ran without error.
  return feature == record.feature && bodies == record.bodies && refs == record.refs;
}

// write_recipe indexes "command" and "arguments" and takes the command as a string without
// testing, so it leans on both being required here and on their types.
json recipe_step_schema() {
  return {
      {"type", "object"},
      {"properties",
       {{"command",
         {{"type", "string"},
          {"description", "The command to run, exactly as query.commands names it - for example feature.extrude."}}},
        {"arguments",
         {{"type", "object"},
          {"description",
           "The arguments to send it, exactly as they would be sent on the wire. They are checked against this "
           "command's own schema before anything is written, and stored as you sent them rather than with this "
           "build's defaults filled in."}}}}},
      {"required", json::array({"command", "arguments"})},
      {"additionalProperties", false}};
}

// path and name are marked required, steps and source are not. That exactly one of the two must
// come is a rule write_recipe enforces by itself.
struct ExportRecipeArguments {
  TextField path{"path",
                 "Absolute path to write, conventionally ending .kelvorecipe. Parent directories must already exist.",
                 {.required = true}};
  TextField name{"name",
                 "What to call this recipe - a person's name for it, stored in the file. Blank is refused: a shared "
                 "artifact with no name is one nobody can choose from a list.",
                 {.required = true}};
  // minItems keeps an empty list out, so a recipe filed from given steps holds at least one.
  SchemaField steps{"steps",
                    {{"type", "array"},
                     {"minItems", 1},
                     {"items", recipe_step_schema()},
                     {"description",
                      "The commands to run, in order. At least one, and each must be a command this core registers "
                      "that changes the MODEL - a read has nothing to replay, and a core.* step would act on the "
                      "program rather than on what it is building. Exactly one of steps and source."}}};
  // With a single choice allowed, being present is the whole message. The handler tests that
  // source was sent and doesn't read its value.
  TextField source{"source",
                   "Where the steps come from instead of steps: \"document\" files the open document's whole history, "
                   "from its doc.new on - the recipe that rebuilds this part from nothing. Its arguments are written "
                   "as the history holds them. Exactly one of steps and source.",
                   {.choices = {"document"}}};
};

Outcome write_recipe(Context& context) {
  const Registry& registry = *context.registry;
  const ExportRecipeArguments& fields = argument_fields<ExportRecipeArguments>();
  const json& args = context.args;
  const std::string path_text = fields.path.find(args).value_or("");
  // Path and folder are judged before any step, so a mistyped path is told at once and not after a
  // long replay.
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvorecipe")) return std::move(*refused);
  if (std::optional<Outcome> refused = refuse_missing_output_folder(path_text, "recipe")) return std::move(*refused);
  const std::string name = fields.name.find(args).value_or("");
  if (is_blank_text(name)) {
    return invalid_argument_text_refusal(
        "`name` is blank.",
        "Give the recipe a name somebody could pick out of a list - the file name it is being saved under is usually "
        "the right one.");
  }
  const bool has_steps = fields.steps.present(args);
  // The two flags are equal when both arms were sent or when neither was, and both cases are
  // refused. has_steps then tells them apart: true means both, false means none.
  if (has_steps == fields.source.present(args)) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument,
                                       has_steps ? export_recipe_both_arms : export_recipe_no_arm,
                                       export_recipe_one_arm_hint, json::object()));
  }

  json steps = json::array();
  // Stays null when the steps come from the client, since no document was built whose parameters
  // could serve as inputs.
  json inputs = nullptr;
  if (has_steps) {
    const json& given = *fields.steps.find(args);
    for (std::size_t index = 0; index < given.size(); ++index) {
      const std::string& command = given[index]["command"].get_ref<const std::string&>();
      const json& arguments = given[index]["arguments"];
      // The first step that fails ends the command, and index, counted from 0, lets the refusal
      // say which one it was. RecipeUse::write marks a step the client sent, where the history arm
      // passes RecipeUse::document.
      if (std::optional<Outcome> refused = check_recipe_step(registry, RecipeUse::write, index, command, arguments)) {
        return std::move(*refused);
      }
      // Stores the arguments as sent. The check takes them for testing, and nothing it may work
      // out from them is written back.
      steps.push_back({{"command", command}, {"arguments", arguments}});
    }
  } else {
    // Tested here because the command runs without an open document when steps are given, so its
    // definition can't demand one.
    if (!context.document_slot().document) return refuse_no_document();
    HistoryRecipe history = recipe_steps_from_history(registry, context);
    // The refusal has to be looked at before steps, which may be partly filled when a later step
    // was refused.
    if (history.refusal) return std::move(*history.refusal);
    steps = std::move(history.steps);
    inputs = std::move(history.inputs);
  }

  // Counted before the steps are moved into recipe_text, because a moved-from array can't be
  // relied on for its size.
  const std::size_t step_count = steps.size();
  const std::string text = recipe_text(name, std::move(steps), std::move(inputs));
  // Allows up to six attempts, with 20 ms before the first retry, so that a short-lived hold on
  // the target file need not fail the export.
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(fs::path(path_text), text, options);
  // Just the failed status becomes a refusal. Any other outcome is a success, and a message that
  // came with it is passed on to the client.
  if (written.status == files::AtomicWriteResult::failed) return write_failure_refusal(written, "sync", "recipe");
  // The path is the one the writer reports, which need not be the one asked for, so a client
  // should use the reply's path from here on. bytes is the length of the recipe text.
  json result = {{"path", path_to_utf8(written.path)}, {"bytes", text.size()}, {"steps", step_count}};
  if (!written.message.empty()) result["message"] = written.message;
  return Outcome::success(std::move(result));
}

json export_recipe_schema() {
  const ExportRecipeArguments& fields = argument_fields<ExportRecipeArguments>();
  return object_schema({fields.path, fields.name, fields.steps, fields.source});
}

}  // namespace export_recipe_detail

// Hands back either a refusal or the steps and inputs of a history shown to rebuild the same
// numbering. It works in three passes: check each command against the registry, replay them all as
// bare commands, then compare each result with its record. The open document is left alone, as the
// replay has a session of its own.
HistoryRecipe recipe_steps_from_history(const Registry& registry, const Context& context) {
  using namespace export_recipe_detail;
  HistoryRecipe recipe;
  const DocumentSlot& slot = context.document_slot();
  // Step numbers in refusals from here on are positions in this list, which need not be positions
  // in the slot's own timeline.
  const std::vector<journal::Record> timeline = plain_records(slot.timeline);
  if (timeline.empty()) {
    recipe.refusal = Outcome::failure(recipe_no_history);
    return recipe;
  }
  for (std::size_t index = 0; index < timeline.size(); ++index) {
    const journal::Record& record = timeline[index];
    // Done for the whole list before the replay, so a step that doesn't belong in a recipe is
    // named without running anything.
    if (auto refused = check_recipe_step(registry, RecipeUse::document, index, record.command, record.args)) {
      recipe.refusal = std::move(*refused);
      return recipe;
    }
  }
  // The commands alone, as a client would send them: none of the numbering the history reserved.
  std::vector<journal::Record> plain;
  // Each record is built afresh instead of being copied, which leaves its feature, bodies and refs
  // at their defaults. Copying them would hand the replay the recorded numbering, and the
  // comparison below would prove nothing.
  plain.reserve(timeline.size());
  for (std::size_t index = 0; index < timeline.size(); ++index) {
    journal::Record record;
    // Numbering from 1 without gaps ties a sequence number to its place in timeline. The step at
    // index 2 gets 3, and a failure reported for 3 leads back to index 2.
    record.seq = index + 1;
    record.clientId = "recipe";
    record.command = timeline[index].command;
    record.args = timeline[index].args;
    plain.push_back(std::move(record));
  }
  std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
  const journal::ReplayResult replay = journal::replay(plain, registry, *scratch);
  if (replay.refused > 0) {
    // Undoes the +1 above. A reported sequence of 0 falls back to the first step, as subtracting 1
    // from an unsigned 0 would wrap to a huge index.
    const std::size_t index = replay.firstFailureSeq > 0 ? replay.firstFailureSeq - 1 : 0;
    const std::string command = index < timeline.size() ? timeline[index].command : std::string();
    // Prefers the structured error. When there is none, the plain text is wrapped in an object so
    // that {failure} has the same outer shape either way.
    const json failure = replay.firstFailurePayload.is_object() ? replay.firstFailurePayload
                                                                : json{{"message", replay.firstFailure}};
    recipe.refusal =
        recipe_step_refusal(index, command, history_does_not_replay, {{"command", command}, {"failure", failure}});
    return recipe;
  }
  // Reached when no step was refused, and still needed, since commands can all succeed and build
  // other numbers. The first mismatch is the one named.
  for (std::size_t index = 0; index < timeline.size(); ++index) {
    const journal::Record& record = timeline[index];
    if (!replay_matches_record(replay, index, record)) {
      recipe.refusal = recipe_step_refusal(index, record.command, history_renumbers, {{"command", record.command}});
      return recipe;
    }
    recipe.steps.push_back({{"command", record.command}, {"arguments", record.args}});
  }
  // Inputs are read from the document the replay built, so they are the parameters the recipe
  // itself produces. If the replay left no document, inputs keep their initial value and the
  // recipe is still returned.
  if (const std::optional<doc::Document>& built = scratch->documents.front().document) {
    for (const doc::DocumentParameter& parameter : built->parameters()) {
      // The expression is kept, not its computed value, so an input defined as "width * 2" goes on
      // following width.
      recipe.inputs.push_back({{"name", parameter.name},
                               {"expression", parameter.expression},
                               {"kind", std::string(doc::parameter_kind_name(parameter.kind))}});
    }
  }
  return recipe;
}

CommandDef export_recipe() {
  using namespace export_recipe_detail;
  // readOnly is about the model: the handler does write a file, but the open document stays as it
  // was. needs_document is left out because the steps arm works with nothing open.
  return {
      .name = "export.recipe",
      .summary =
          "Write an ordered list of commands to a recipe file - the plan an AI proposed and you accepted, or with "
          "source: \"document\" the whole history of the open document - kept as something you can name, file and "
          "send to somebody. Pass exactly one of steps and source. Every step is checked against this core's own "
          "registry first: an unknown command, an argument its schema refuses, a step that only reads, or one that "
          "acts on the running core rather than on the model is refused whole, naming the step by index, so a "
          "recipe on disk is always a plan this build could actually run. A whole document is also replayed as "
          "plain commands first and refused, naming the step, if that would not rebuild the document you have - a "
          "reordered or suppressed history keeps numbering a recipe cannot carry. With steps it needs no open "
          "document; it changes nothing and cannot be undone; read path back from the reply for where the bytes "
          "landed.",
      .schema = export_recipe_schema(),
      .readOnly = true,
      .handler = write_recipe,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
