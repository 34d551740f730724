// core.duplicate_document: a copy of the caller's document in a new tab, made exactly as saving it
// and opening the file would make it, without a file.
#include <algorithm>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "replay/replay_failures.hpp"
#include "document_frame/document_file.hpp"
#include "kelvo/messages.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace core_duplicate_document_detail {

// Answers a failure to parse the serialised text; {reason} is itself a message payload, so it can
// be worded separately.
constexpr Refusal copy_not_made{
    ErrorCode::document_unreadable, "tab_copy.not_made",
    "The copy could not be made: {reason}",
    "Nothing was opened. Save the document and open the file instead to see what fails."};
// The select adds the failure after a colon when hasFailure is "yes" and otherwise ends the
// sentence with a full stop.
constexpr Refusal copy_produced_nothing{
    ErrorCode::document_unreadable, "core.duplicate_document.produced_nothing",
    "The copy could not be made: this document's own recorded steps produced nothing{hasFailure, select, yes {: "
    "{failure}.} other {.}}",
    "Nothing was opened, and the document you are on is unchanged."};

struct DuplicateDocumentArguments {
  TextField name{"name", "Name of the copy. Defaults to the original's name followed by \" (copy)\"."};
};

// The message of a failed read, its id kept only while its text is still that template's.
json document_file_error_payload(const DocumentFileContents& file) {
  // Rendering the template again shows whether the text still says what the id stands for. If it
  // differs, sending the id would let a client show another sentence than the one reported, so the
  // payload goes out without one.
  const bool identified = !file.error_id.empty() && render_message(file.error_template, file.error_args) == file.error_text;
  return message_payload(file.error_text, identified ? std::string_view(file.error_id) : std::string_view(), file.error_args);
}

// Works in three stages: write the source out as file text, parse and replay that text into a
// scratch session, then move the result into a new slot. Both refusals come before the slot is
// added, so a failed copy leaves no empty tab and does not move the connection.
Outcome duplicate_document(Context& context) {
  const Registry& registry = *context.registry;
  Session& session = *context.session;
  const std::size_t source_index = session.slot_index_for(context.connection->client_id());
  const DocumentSlot& source = session.documents[source_index];
  // `source` refers into session.documents, which grows further down and may then relocate its
  // elements. Id, name, camera and path are therefore copied out here, and `source` must not be
  // used after emplace_back.
  const std::string source_id = source.document->id();
  const std::optional<std::string> given_name = argument_fields<DuplicateDocumentArguments>().name.find(context.args);
  const std::string name = given_name ? *given_name : source.document->name() + " (copy)";
  const doc::ViewCamera camera = source.camera;
  const std::filesystem::path source_file = source.lock.document_path();

  // The text stays in memory. The rollback marker and the parameters travel in it, so the copy can
  // be put at the same place in its timeline.
  const std::string text = serialise_document_file(recipe_with_rollback_marker(source), utc_timestamp_now(),
                                                   "kelvo-core " + session.settings().build.id, "", nullptr,
                                                   recipe_parameters(source));
  DocumentFileContents file = parse_document_file(text);
  if (file.failed()) {
    return Outcome::failure(copy_not_made, {{"reason", document_file_error_payload(file)}});
  }
  // The copy's name is given once its records replayed as the original's: what builds the same
  // takes the states the original's replays kept.
  LoadedRecipe loaded =
      load_recipe(file.operations, registry, session, source_file, file.parameters ? &*file.parameters : nullptr);
  const journal::ReplayResult& replay = loaded.replay;
  // A reference to the optional inside the scratch session; `loaded` has to outlive it, and the
  // document is moved out of it below.
  std::optional<doc::Document>& replayed = loaded.scratch->documents.front().document;
  if (!replayed) {
    return Outcome::failure(copy_produced_nothing, replay_failure_arguments(replay));
  }

  // The name goes into both the doc.new record and the document built from it, so a later replay
  // of the records does not bring the original's name back. The empty test guards front().
  if (!file.operations.empty() && file.operations.front().command == "doc.new") {
    file.operations.front().args["name"] = name;
    replayed->keep_name(name);
  }

  // From here on the session changes. The new slot is the last one, which is why the connection is
  // moved to size() - 1.
  DocumentSlot& slot = session.documents.emplace_back();
  slot.camera = camera;
  slot.put_document(std::move(*replayed));
  session.move_to(context.connection->client_id(), session.documents.size() - 1);
  // Must run while file.operations still holds the records, because the next statement moves them
  // into the timeline.
  backfill_from_replay(file.operations, replay);
  slot.timeline = shared_records(std::move(file.operations));
  // Acts on the finished slot, so it follows both the document and the timeline being put in
  // place.
  apply_rollback_marker(session, slot, registry);
  const std::string& rebuild_failure = loaded.rebuild_failure;
  slot.raise_counters_over_branches();

  const doc::Document& copy = *slot.document;
  json result = {{"documentId", copy.id()},
                 {"name", copy.name()},
                 {"units", copy.units()},
                 {"sourceDocumentId", source_id},
                 {"operations", slot.timeline.size()}};
  // Subtracting the smaller of the two keeps the difference from dropping below zero. With 12
  // replayed and 9 reused the first count is 3; if reused were the larger, it would be 0.
  write_rebuild_counts(result, replay.replayed - std::min(replay.replayed, replay.reused), replay.reused);
  // A refused step takes precedence over a failed rebuild, and at most one of them is reported as
  // firstFailure. Either way the copy stays open and the command succeeds.
  if (replay.refused != 0 && !replay.firstFailure.empty()) {
    result["firstFailure"] = replay.firstFailure;
  } else if (!rebuild_failure.empty()) {
    result["firstFailure"] =
        "RESULT_INVALID - the copy was made but could not be rebuilt from its own parameters: " + rebuild_failure;
  }
  add_failed_steps(result, copy);
  // Two events, since the caller's current document and the list of open documents have both
  // changed.
  return Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", copy.id()}}},
                                              Event{"document.list_changed", json::object()}});
}

}  // namespace core_duplicate_document_detail

// The schema takes its field from the same argument struct the handler reads, so the two cannot
// name the argument differently.
CommandDef core_duplicate_document() {
  using namespace core_duplicate_document_detail;
  return {
      .name = "core.duplicate_document",
      .summary = "Open a copy of the current document in a new tab and move this connection to it, leaving the "
                 "original open and untouched. The copy is exactly what saving the document and opening the file "
                 "would give, without a file: its recorded steps are replayed, so it has the same timeline and the "
                 "same entity IDs, and the steps it was made from belong to nobody in this launch - undoing one asks "
                 "for confirmation, as it does in a reopened file. It has never been saved, holds no file, is not "
                 "read-only, and looks from where the original's tab was looking. Nothing is copied back: close it "
                 "with doc.close to discard it, or save it with doc.save to keep it. firstFailure is present when a "
                 "step did not replay, and failedSteps and warning name the steps kept failed, exactly as doc.open "
                 "reports them. Other connections stay where they are.",
      .schema = object_schema({argument_fields<DuplicateDocumentArguments>().name}),
      .readOnly = false,
      .handler = duplicate_document,
      .command_class = CommandClass::other,
      .needs_document = true,
      .copies_document = true,
      .builds_document = true,
  };
}

}  // namespace kelvo::bus
