/*
 * Carries an undo or redo across one step and turns what happened into a reply or a refusal.
 * move_over_step first checks that a replay is crossing the step its record names, then lets
 * move_across_step do the move. A move by position is answered from the step's own changes, while
 * a rebuild is answered from the rebuilt document. A rebuild that failed, or that no longer holds
 * the step, becomes a refusal. The small helpers keep the direction's wording the same across
 * these answers.
 */
#include "undo_rebuild.hpp"

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "modelling/change_events.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/history_move.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace undo_rebuild_detail {

// With direction "undo" and kind "relink" this reads "Undoing that relink failed to rebuild: ...".
// A direction other than "undo" reads as redoing and a kind other than "relink" as an edit, so the
// words passed in must match these keys exactly.
constexpr MessageTemplate cross_edit_failed{
    "history.cross_edit.rebuild_failed",
    "{direction, select, undo {Undoing} other {Redoing}} that {kind, select, relink {relink} other {edit}} failed to "
    "rebuild: {failure}{hasIntent, select, yes { {intent}} other {}}"};
constexpr MessageTemplate cross_edit_failed_hint{
    "history.cross_edit.rebuild_failed.hint",
    "The document has not changed. This is a bug — the arguments being restored built once already."};
constexpr MessageTemplate cross_relink_failed_hint{
    "history.cross_edit.rebuild_failed.hint_relink",
    "The document has not changed. The file this would point back at is no longer where the recipe expects it. Call "
    "query.links to see where each linked part now points, and assembly.relink to send it somewhere else."};
constexpr MessageTemplate cross_parameter_failed{
    "history.cross_parameter.rebuild_failed",
    "{direction, select, undo {Undoing} other {Redoing}} that parameter change failed to rebuild: "
    "{failure}{hasIntent, select, yes { {intent}} other {}}"};
constexpr MessageTemplate cross_parameter_failed_hint{
    "history.cross_parameter.rebuild_failed.hint",
    "The document has not changed. Set the parameter to a value the features that stand on it can be built at."};
constexpr Refusal crossed_step_not_made{
    ErrorCode::result_invalid, "history_edit.crossed_step_not_made",
    "The step this {direction} crossed when it first ran was not made again in this replay.",
    "A record before it was refused: the replay's first failure names it. Crossing whichever step stands there "
    "instead would take back or bring back another change."};
constexpr Refusal timeline_lost_step{
    ErrorCode::result_invalid, "history_edit.timeline_lost_step",
    "The rebuilt timeline lost the step being crossed.",
    "Reload the document."};

// The word is both a select key in the message templates and plain text in crossed_step_not_made,
// so changing it here changes which branch those templates take.
const char* direction_word(HistoryDirection direction) {
  return direction == HistoryDirection::undo ? "undo" : "redo";
}

const char* moved_member(HistoryDirection direction) {
  return direction == HistoryDirection::undo ? "undone" : "redone";
}

// Takes the number rather than the step, because it is called when the rebuilt history has no such
// step left to describe.
Outcome refuse_lost_step(std::uint64_t step) {
  return Outcome::failure(with_details(
      make_error(timeline_lost_step, json::object()), {{"step", step}}));
}

// Words a failed rebuild by what was being crossed. A parameter change has its own message and
// hint, and names no kind and no entities. Any other move is called a relink or an edit and
// carries the entities the move was about.
Outcome refuse_move(DocumentSlot& slot, const HistoryMove& move, std::uint64_t step, HistoryDirection direction) {
  if (move.parameters) {
    RebuildRefusal refusal{cross_parameter_failed, cross_parameter_failed_hint, std::nullopt, false};
    refusal.args = {{"direction", direction_word(direction)}};
    refusal.details = {{"step", step}};
    return refuse_failed_rebuild(slot, move.rebuild, std::move(refusal));
  }
  // The hint depends on the cause: restored arguments have built before, but a relink points back
  // at a file that may have gone since, which the caller can act on.
  RebuildRefusal refusal{cross_edit_failed, move.relinks ? cross_relink_failed_hint : cross_edit_failed_hint,
                         std::nullopt, false};
  refusal.args = {{"direction", direction_word(direction)}, {"kind", move.relinks ? "relink" : "edit"}};
  refusal.details = {{"step", step}};
  refusal.entities = move.about;
  return refuse_failed_rebuild(slot, move.rebuild, std::move(refusal));
}

// The reply and events of a move that rebuilt the document, from the kept state or a replay.
Outcome rebuilt_move_answer(const HistoryMove& move, doc::Document& document, HistoryDirection direction) {
  // Dereferences move.moved, so the caller must already have ruled out a failed rebuild and a lost
  // step.
  json result = undo_result(*move.moved, document, moved_member(direction));
  result["replayed"] = move.ran;
  result["reused"] = move.reused;
  if (!move.parameters) {
    Outcome outcome = Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document.id()}}}});
    // The rebuilt recipe already holds the change as it now stands.
    outcome.unrecorded = true;
    return outcome;
  }
  // A parameter change is announced part by part, unlike the single document.changed above, and
  // its outcome is not marked unrecorded.
  std::vector<Event> events = rebuilt_part_events(document);
  // The reply lists what the events announce, read from them by kind so the two cannot drift.
  json sketches = json::array();
  // A geometry event holds a whole list of bodies, so it is assigned, while a sketch event holds
  // one id, so those are gathered. sketchIds is written even when it stays empty, replacing any
  // list undo_result put there.
  for (const Event& event : events) {
    if (event.type == "geometry.changed") result["bodyIds"] = event.payload.at("bodyIds");
    if (event.type == "sketch.changed") sketches.push_back(event.payload.at("sketchId"));
  }
  result["sketchIds"] = std::move(sketches);
  events.push_back(parameters_changed_event(document.parameters()));
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace undo_rebuild_detail

Outcome move_over_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                       HistoryDirection direction) {
  using namespace undo_rebuild_detail;
  // A replayed move crosses the step its record names, or none: the record that made that step
  // may have been refused, and the step below it (or above, for a redo) is another change.
  const std::uint64_t crossed = step.operation_number;
  // If the record names operation 12 and the step standing here is operation 11, the move is
  // refused before anything changes. A replay number of 0 names no step, so the check is passed
  // over, as it is outside a replay.
  if (context.replay && context.replay->replay_number != 0 && context.replay->replay_number != crossed) {
    return Outcome::failure(with_details(make_error(crossed_step_not_made, {{"direction", direction_word(direction)}}),
                                         {{"replayNumber", context.replay->replay_number}}));
  }
  // Copied before the move, as `crossed` is. A rebuild can replace the history that `step` refers
  // into, so everything after the move uses these copies and move.moved instead.
  const std::uint64_t number = step.step;
  DocumentSlot& slot = context.document_slot();
  const HistoryMove move = move_across_step(context, registry, step, direction);
  Outcome outcome;
  // The order of these tests matters. The rebuild result is consulted only when the move did not
  // go by position, and a failed rebuild is reported as such before a missing step is taken to
  // mean the timeline lost it.
  if (move.road == MoveRoad::position) {
    doc::Document& document = *slot.document;
    outcome = Outcome::success(undo_result(*move.moved, document, moved_member(direction)),
                               step_change_events(*move.moved, document));
  } else if (!move.rebuild.ok) {
    return refuse_move(slot, move, number, direction);
  } else if (!move.moved) {
    return refuse_lost_step(number);
  } else {
    outcome = rebuilt_move_answer(move, *slot.document, direction);
  }
  // Names the crossed step in the outcome, so that a replay can make the comparison at the top of
  // this function. A step with operation number 0 has nothing to name.
  if (outcome.ok && crossed != 0) outcome.recordedNumber = crossed;
  return outcome;
}

// True when the work may run beside and at least one crossed step needs a rebuild. The context is
// tested first, so the steps are not examined when that already rules it out. Null entries are
// skipped, and an empty list gives false.
bool move_worth_beside(const Context& context, const std::vector<const doc::UndoStep*>& crossed) {
  if (!beside_when_large(context)) return false;
  const DocumentSlot& slot = context.document_slot();
  for (const doc::UndoStep* step : crossed) {
    if (step && (step->rebuild_record() || needs_parameter_rebuild(slot, *step, false))) return true;
  }
  return false;
}

}  // namespace kelvo::bus
