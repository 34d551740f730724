// query.history: the document's undo steps for the history panel and AI clients, with who made
// each and whether it is undone, so a client knows in advance which undos need confirming.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/session.hpp"
#include "step_descriptions.hpp"
#include "document/step_labels.hpp"
#include "replay/replay_failures.hpp"

namespace kelvo::bus {
namespace query_history_detail {

struct HistoryArguments {
  // The handler casts this value to an unsigned count, so the minimum of 1 matters: a negative
  // limit let through would become a huge one and return the whole timeline.
  IntegerField limit{"limit",
                     "How many of the most recent steps to return. The counts always describe the whole timeline, "
                     "whatever this is set to.",
                     {.minimum = 1, .maximum = 200, .fallback = 50}};
};

// Builds the reply's object for one step. The caller passes `undone`, because it follows from the
// step's index against the undo position and not from the step itself. The context supplies the
// session, where the author is looked up, and the connection that "mine" is compared with.
json history_entry(const doc::UndoStep& step, bool undone, const Context& context) {
  // The lookup can come back empty. The entry then still carries authorKind and authorName, both
  // null, and an author with an empty name also gets a null authorName, so a client can count on
  // the keys being present.
  const std::optional<ClientIdentity> author = lookup_author(*context.session, step.client_id);
  json entry = {{"step", step.step},
                {"command", step.command},
                {"label", step.label},
                {"at", step.at},
                {"clientId", step.client_id},
                {"mine", step.client_id == context.connection->client_id()},
                {"authorKind", author ? json(author->kind) : json(nullptr)},
                {"authorName", author && !author->name.empty() ? json(author->name) : json(nullptr)},
                {"undone", undone},
                {"commands", step.commands},
                {"entities", step_entities(step)},
                {"featureIds", step_feature_ids(step)}};
  doc::add_label_identity(entry, step.label);
  // A step whose record did not build stands where it was made, with why: its feature says so, or,
  // for a record that makes none, the step itself.
  const doc::StepRefusal* refusal = step.refusal ? &*step.refusal : nullptr;
  // A feature's refusal replaces the step's own, and the first refused feature in the step's order
  // wins. If features two and three both carry a refusal, the entry reports the second feature's.
  // The pointer reaches into the step, so it must not outlive it.
  for (const doc::Shared<doc::Feature>& feature : step.features) {
    if (feature->refusal) {
      refusal = &*feature->refusal;
      break;
    }
  }
  // Both keys appear only on a step that did not build. A client has to test whether "failed" is
  // present, since it is not written as false.
  if (refusal) {
    entry["failed"] = true;
    entry["refusal"] = step_refusal_json(*refusal);
  }
  return entry;
}

// Picks the window of newest steps, then describes each one oldest first. The counts come from the
// document rather than from the window, so they stay the same whatever limit is sent.
Outcome query_history_handler(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  const auto& steps = document.undo_steps();
  const std::uint64_t total = steps.size();
  const auto limit = static_cast<std::uint64_t>(argument_fields<HistoryArguments>().limit.read(context.args));
  // With 120 steps and a limit of 50, first is 70 and steps 70 to 119 are returned. With 30 steps
  // it is 0. The comparison comes before the subtraction because these are unsigned, and 30 - 50
  // would wrap to a huge index.
  const std::uint64_t first = total > limit ? total - limit : 0;
  json entries = json::array();
  for (std::uint64_t i = first; i < total; ++i) {
    // The undo position counts the steps that are done, so it is also the index of the first
    // undone one. With 5 steps and a position of 3, indexes 3 and 4 are marked undone, which
    // agrees with an undoCount of 3 and a redoCount of 2.
    entries.push_back(history_entry(steps[i], i >= document.undo_position(), context));
  }
  return Outcome::success({{"documentId", document.id()},
                           {"steps", std::move(entries)},
                           {"undoCount", document.undo_position()},
                           {"redoCount", total - document.undo_position()},
                           {"totalSteps", total},
                           {"truncated", first > 0}});
}

}  // namespace query_history_detail

CommandDef query_history() {
  using namespace query_history_detail;
  // The handler dereferences the slot's document without testing it, so it depends on
  // needs_document staying set here.
  return {
      .name = "query.history",
      .summary =
          "The undo timeline, oldest first. Steps flagged undone are the redo tail. Returns the most recent 50 by "
          "default. Each step says what made it (command, label), when the core recorded it (at), who made it "
          "(clientId, mine, authorKind, authorName), commands (how many commands joined it under a group token), "
          "entities (everything it created or changed) and featureIds (the timeline features it added); a step "
          "whose record did not build when the recipe was last built (a file of an older build, a file it imports "
          "gone or no longer read) stands where it was made with failed true and its refusal, whatever it made (a "
          "feature, a mesh, a picture, a drawing), and builds nothing until it is edited. Step "
          "numbers are minted once and never reused, so after a new command discards an undone tail the numbering "
          "skips; totalSteps counts steps, not numbers. at is when the core recorded the step: on a document opened "
          "from a file every step is stamped as the log replays, so it is the open time rather than the authoring "
          "time.",
      .schema = object_schema({argument_fields<HistoryArguments>().limit}),
      .readOnly = true,
      .handler = query_history_handler,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
