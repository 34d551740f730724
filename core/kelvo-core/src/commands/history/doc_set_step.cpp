// doc.set_step: the document moved to the state just after a chosen step, however far back or
// forward, in one reply, over its steps by the road undo and redo take (replay/history_move.hpp): a
// marker move and a reorder are crossed one at a time, and each run of steps between them at once.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "modelling/change_events.hpp"
#include "step_descriptions.hpp"
#include "undo_rebuild.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace doc_set_step_detail {

constexpr Refusal step_not_on_timeline{
    ErrorCode::invalid_argument, "history_edit.step_not_on_timeline",
    "Step {step} is not on this document's timeline.",
    "Call query.history for the steps that are, and pass one of their step numbers — or 0 for the empty document. "
    "The newest is {highest}."};
constexpr Refusal jump_reverses_foreign{
    ErrorCode::undo_not_yours, "history_edit.jump_reverses_foreign",
    "Moving to step {target} would reverse {count, plural, one {# step} other {# steps}} made by another client, the "
    "nearest being step {nearest} ({label}).",
    "Read details for whose step it is and what it did, then pass confirm: true only if destroying that work is what "
    "you intend — otherwise move to a step at or after theirs."};
constexpr Refusal jump_reverses_file_steps{
    ErrorCode::undo_not_yours, "history_edit.jump_reverses_file_steps",
    "Moving to step {target} would reverse {count, plural, one {# step} other {# steps}} that came from the file this "
    "document was opened from, or from the journal it was recovered from, the nearest being step {nearest} ({label}).",
    "Steps read back from a file or a journal belong to the document, not to whoever opened or recovered it. Pass "
    "confirm: true to move there anyway - a file keeps the steps until the document is saved over it."};
constexpr MessageTemplate jump_rebuild_failed{
    "history.set_step.rebuild_failed",
    "Moving to step {step} failed to rebuild: {failure}{hasIntent, select, yes { {intent}} other {}}"};
constexpr MessageTemplate jump_rebuild_failed_hint{
    "history.set_step.rebuild_failed.hint",
    "The document has not changed. This is a bug — the arguments being restored built once already."};
constexpr MessageTemplate jump_relink_failed_hint{
    "history.set_step.rebuild_failed.hint_relink",
    "The document has not changed. A linked part this jump would point back at is no longer where the recipe "
    "expects it. Call query.links to see where each one now points."};

struct SetStepArguments {
  IntegerField step{"step",
                    "The step to end on, from query.history. The document ends in the state it was in immediately "
                    "after this step ran. 0 means before the first step.",
                    {.minimum = 0, .required = true}};
  BoolField confirm{"confirm",
                    "Move back past a step another client made. A human clicking a row in the history panel has "
                    "already confirmed by seeing what is listed; an AI has to say so. Moving forward never "
                    "needs it.",
                    false};
};

// A marker move changes which records are built, and a reorder where each stands: either is
// crossed by the rebuild that undo or redo of it makes, at its own place in the history, where the
// steps applied are those it was made on.
bool crossed_alone(const doc::UndoStep& step) {
  const doc::undo::Rebuild* record = step.rebuild_record();
  return record && (record->moves_rollback || record->moves_feature);
}

struct JumpFailure {
  RebuildReport report;
  bool relinks = false;
};

// The position just after the step of that number (or replay number), 0 for 0; none when the
// history holds no such step.
std::optional<std::uint64_t> target_position(const doc::Document& document, std::uint64_t number,
                                             bool by_replay_number) {
  if (number == 0) return 0;
  const auto& steps = document.undo_steps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if ((by_replay_number ? steps[i].operation_number : steps[i].step) == number) return i + 1;
  }
  return std::nullopt;
}

// The refusal of a jump back across steps another client made, naming the nearest; none when the
// caller made them all. `steps` oldest first.
std::optional<Outcome> refuse_foreign_steps(const Context& context, const std::vector<const doc::UndoStep*>& steps,
                                            std::uint64_t requested) {
  const doc::UndoStep* nearest = nullptr;
  std::uint64_t count = 0;
  bool all_from_file = true;
  std::vector<std::string> entities;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if ((*step)->client_id == context.connection->client_id()) continue;
    if (!nearest) nearest = *step;
    ++count;
    all_from_file = all_from_file && journal::is_file_client_id((*step)->client_id);
    append_missing(entities, step_entities(**step));
  }
  if (!nearest) return std::nullopt;
  json details = step_summary(*nearest);
  details["foreignSteps"] = count;
  // Another client's step among them is the one a caller must think about before confirming.
  const Refusal& refusal = all_from_file ? jump_reverses_file_steps : jump_reverses_foreign;
  return Outcome::failure(with_details(make_error_with_entities(refusal,
                                                                {{"target", std::to_string(requested)},
                                                                 {"count", count},
                                                                 {"nearest", std::to_string(nearest->step)},
                                                                 {"label", nearest->label}},
                                                                std::move(entities)),
                                       std::move(details)));
}

Outcome set_step(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const SetStepArguments& fields = argument_fields<SetStepArguments>();
  const auto requested = static_cast<std::uint64_t>(fields.step.read(context.args));
  const auto& steps = slot.document->undo_steps();
  // A recipe holds the jump under the replay number of its target (see the recording below).
  const std::optional<std::uint64_t> found = target_position(*slot.document, requested, context.replaying_recipe());
  if (!found) {
    const std::uint64_t highest = steps.size() == 0 ? 0 : steps[steps.size() - 1].step;
    return Outcome::failure(step_not_on_timeline,
                            {{"step", std::to_string(requested)}, {"highest", std::to_string(highest)}});
  }
  const std::uint64_t target = *found;
  const std::uint64_t current = slot.document->undo_position();
  const HistoryDirection direction = target < current ? HistoryDirection::undo : HistoryDirection::redo;
  std::vector<const doc::UndoStep*> crossed;
  for (std::uint64_t i = std::min(target, current); i < std::max(target, current); ++i) crossed.push_back(&steps[i]);

  const bool asks_before_reversing =
      direction == HistoryDirection::undo && !context.replay && !fields.confirm.read(context.args);
  if (asks_before_reversing) {
    if (std::optional<Outcome> refusal = refuse_foreign_steps(context, crossed, requested)) return std::move(*refusal);
  }

  // The reply is made of the crossed steps as they stand before each stage, a rebuild replacing
  // them, and lists their ids oldest first.
  std::vector<StepIdLists> stage_ids;
  bool touches_parameters = false;
  std::uint64_t moved = 0;
  const auto note_crossed = [&](std::uint64_t from, std::uint64_t to) {
    StepIdLists& ids = stage_ids.emplace_back();
    for (std::uint64_t i = std::min(from, to); i < std::max(from, to); ++i) {
      const doc::UndoStep& step = slot.document->undo_steps()[i];
      ids.append(step);
      touches_parameters = touches_parameters || step.touches_parameters();
      ++moved;
    }
  };
  std::vector<Event> events;
  // A jump goes stage by stage: to the next step crossed alone the way it goes, over it as undo or
  // redo go, and on. A marker move brings held steps back into the history or holds them, so the
  // target is found by its number again after each. A stage that fails leaves the document as the
  // jump found it.
  std::optional<SlotState> before;
  if (std::any_of(crossed.begin(), crossed.end(), [](const doc::UndoStep* step) { return crossed_alone(*step); })) {
    before = slot;
  }
  bool rebuilds = false;
  bool rebuilt_alone = false;  // the last stage crossed one edit by its rebuild
  std::optional<JumpFailure> failure;
  for (;;) {
    // Held by a marker move crossed so far, the target comes back with one still to cross.
    const std::optional<std::uint64_t> to = target_position(*slot.document, requested, context.replaying_recipe());
    const std::uint64_t position = slot.document->undo_position();
    if (to && position == *to) break;
    const auto& now = slot.document->undo_steps();
    const std::uint64_t bound = to ? *to : direction == HistoryDirection::undo ? 0 : now.size();
    std::optional<std::uint64_t> alone;  // the index of the next step crossed alone on the way
    if (direction == HistoryDirection::undo) {
      for (std::uint64_t i = position; i-- > bound;) {
        if (crossed_alone(now[i])) {
          alone = i;
          break;
        }
      }
    } else {
      for (std::uint64_t i = position; i < bound; ++i) {
        if (crossed_alone(now[i])) {
          alone = i;
          break;
        }
      }
    }
    if (!to && !alone) {
      RebuildReport lost;
      lost.set_message(rebuild_lost_history, json::object());
      failure = JumpFailure{std::move(lost), false};
      break;
    }
    const std::uint64_t stage = !alone ? *to : direction == HistoryDirection::undo ? *alone + 1 : *alone;
    // A marker move taken back brings back the steps it held, which were not asked about before.
    if (asks_before_reversing && position != current) {
      std::vector<const doc::UndoStep*> reversed;
      for (std::uint64_t i = stage; i < position; ++i) reversed.push_back(&now[i]);
      if (std::optional<Outcome> refusal = refuse_foreign_steps(context, reversed, requested)) {
        if (before) static_cast<SlotState&>(slot) = std::move(*before);
        return std::move(*refusal);
      }
    }
    note_crossed(position, stage);
    HistoryMove run = move_across_steps(context, registry, stage, direction);
    if (run.failed()) {
      failure = JumpFailure{std::move(run.rebuild), run.relinks};
      break;
    }
    rebuilds = rebuilds || run.road != MoveRoad::position;
    rebuilt_alone = run.rebuild_record && !run.parameters && run.road != MoveRoad::position;
    if (!alone || slot.document->undo_position() != stage) break;
    note_crossed(*alone, *alone + 1);
    HistoryMove over = move_across_step(context, registry, slot.document->undo_steps()[*alone], direction);
    if (over.failed()) {
      failure = JumpFailure{std::move(over.rebuild), false};
      break;
    }
    rebuilds = true;
    rebuilt_alone = false;
    if (!over.moved) break;
  }
  if (failure) {
    if (before) static_cast<SlotState&>(slot) = std::move(*before);
    RebuildRefusal refusal{jump_rebuild_failed, failure->relinks ? jump_relink_failed_hint : jump_rebuild_failed_hint,
                           std::nullopt, false};
    refusal.args = {{"step", requested}};
    refusal.details = {{"step", requested}};
    return refuse_failed_rebuild(slot, failure->report, std::move(refusal));
  }
  doc::Document& document = *slot.document;
  if (rebuilds) {
    events.push_back(Event{"document.changed", {{"documentId", document.id()}}});
    if (touches_parameters) events.push_back(parameters_changed_event(document.parameters()));
  } else {
    std::vector<const doc::UndoStep*> moved;
    for (std::uint64_t i = std::min(target, current); i < std::max(target, current); ++i) {
      moved.push_back(&document.undo_steps()[i]);
    }
    events = jump_change_events(moved, document);
  }

  const doc::UndoStep* last = document.last_done_step();
  json result = {{"step", last ? last->step : 0},
                 {"command", last ? last->command : ""},
                 {"label", last ? last->label : ""},
                 {"clientId", last ? last->client_id : ""},
                 {"moved", moved},
                 {"direction", moved == 0 ? "none" : direction == HistoryDirection::undo ? "undo" : "redo"}};
  StepIdLists ids;
  if (direction == HistoryDirection::undo) std::reverse(stage_ids.begin(), stage_ids.end());
  for (const StepIdLists& stage : stage_ids) ids.append(stage);
  ids.write(result);
  result["canUndo"] = document.undo_position() > 0;
  result["canRedo"] = document.undo_position() < document.undo_steps().size();
  Outcome outcome = Outcome::success(std::move(result), std::move(events));

  // A replay knows the steps by the numbers of the steps it makes again, which a step that is only
  // a timeline edit does not have, and opens them in the order of their first records: the jump
  // lands on the applied step whose first record stands last in the recipe, which leaves the same
  // steps applied (a reorder puts records out of the order of their steps, and may move one record
  // of a gesture away from the step it rejoins). A recipe's own jump already names its step so.
  if (context.replaying_recipe()) return outcome;
  // A jump over one edit alone rebuilt the recipe to hold the move, as an undo or a redo of it does.
  if (moved == 1 && rebuilt_alone) {
    outcome.unrecorded = true;
    return outcome;
  }
  const std::uint64_t recorded = jump_target(slot.timeline, document);
  if (recorded != requested) {
    json args = context.args;
    args["step"] = recorded;
    outcome.recordedArgs = std::move(args);
  }
  return outcome;
}

}  // namespace doc_set_step_detail

CommandDef doc_set_step() {
  using namespace doc_set_step_detail;
  const SetStepArguments& fields = argument_fields<SetStepArguments>();
  return {
      .name = "doc.set_step",
      .summary = "Move the document to the state it was in just after a chosen step. Steps after it become the redo "
                 "tail; step 0 is the empty document.",
      .schema = object_schema({fields.step, fields.confirm}),
      .handler = set_step,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .moves_through_history = true,
  };
}

}  // namespace kelvo::bus
