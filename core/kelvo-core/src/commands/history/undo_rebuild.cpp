#include "undo_rebuild.hpp"

#include <algorithm>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/recipe_json.hpp"
#include "modelling/change_events.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace undo_rebuild_detail {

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

const char* direction_word(HistoryDirection direction) {
  return direction == HistoryDirection::undo ? "undo" : "redo";
}

const char* moved_member(HistoryDirection direction) {
  return direction == HistoryDirection::undo ? "undone" : "redone";
}

// The rebuilt document's own copy of the step, moved over; null when the rebuild lost it.
const doc::UndoStep* move_position(doc::Document& document, HistoryDirection direction) {
  return direction == HistoryDirection::undo ? document.undo_step() : document.redo_step();
}

Outcome refuse_lost_step(std::uint64_t step) {
  return Outcome::failure(with_details(
      make_error(timeline_lost_step, json::object()), {{"step", step}}));
}

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(make_entity_id(kind, number));
}

// The records behind the one that makes `feature` in the applied recipe that stay with it when a
// feature is moved behind it (those that make none, or joined its step): a reorder made again puts
// its feature behind exactly those, not behind records a step made since.
std::uint64_t records_staying_behind(const std::vector<journal::Record>& recipe, std::uint64_t feature) {
  const auto maker = std::find_if(recipe.begin(), recipe.end(),
                                  [feature](const journal::Record& record) { return record.feature == feature; });
  if (maker == recipe.end()) return 0;
  std::size_t at = static_cast<std::size_t>(maker - recipe.begin()) + 1;
  const std::size_t first = at;
  while (at < recipe.size() && (recipe[at].feature == 0 || joins_step_before(recipe, at))) ++at;
  return at - first;
}

}  // namespace undo_rebuild_detail

void rebuild_across_record(RebuildReport& report, Context& context, const Registry& registry,
                           const doc::UndoStep& step, HistoryDirection direction, std::vector<std::string>& about) {
  using namespace undo_rebuild_detail;
  // The rebuild replaces the document and its history, the step and its record with them.
  const doc::undo::Rebuild record = *step.rebuild_record();
  const bool undo = direction == HistoryDirection::undo;
  if (record.moves_rollback) {
    rebuild_to_position(report, context, registry, undo ? record.rollback_before : record.rollback_after,
                        undo ? RollbackMove::undo : RollbackMove::redo, &step, "");
  } else if (record.relinks) {
    rebuild_with_link_path(report, context, registry, undo ? record.link_after : record.link_before,
                           undo ? record.link_before : record.link_after, RedoTail::kept);
  } else if (record.moves_feature) {
    about.push_back(entity_text(doc::EntityKind::feature, record.rebuild_feature));
    const std::optional<std::uint64_t> behind =
        undo ? std::optional<std::uint64_t>(record.records_behind_before)
        : record.position_after == 0
            ? std::nullopt
            : std::optional<std::uint64_t>(records_staying_behind(
                  applied_recipe(context.document_slot(), registry), record.position_after));
    rebuild_with_reorder(report, context, registry, record.rebuild_feature,
                         undo ? record.position_before : record.position_after, behind, RedoTail::kept);
  } else if (record.rebuild_plane != 0) {
    about.push_back(entity_text(doc::EntityKind::construction_plane, record.rebuild_plane));
    std::vector<FeatureEdit> edits;
    edits.push_back(
      FeatureEdit{0,
          doc::recorded_json(undo ? record.arguments_before : record.arguments_after), "", record.rebuild_plane});
    rebuild_with_edits_list(report, context, registry, std::move(edits), RedoTail::kept);
  } else {
    about.push_back(entity_text(doc::EntityKind::feature, record.rebuild_feature));
    rebuild_with_feature_edit(report, context, registry, record.rebuild_feature,
                              doc::recorded_json(undo ? record.arguments_before : record.arguments_after),
                              undo ? record.command_before : record.command_after, RedoTail::kept);
  }
}

Outcome rebuild_across_edit(Context& context, const Registry& registry, const doc::UndoStep& step,
                            HistoryDirection direction) {
  using namespace undo_rebuild_detail;
  const std::uint64_t number = step.step;
  const doc::undo::Rebuild record = *step.rebuild_record();
  const bool undo = direction == HistoryDirection::undo;
  const bool relinks = record.relinks;
  DocumentSlot& slot = context.document_slot();
  RebuildReport report;
  std::vector<std::string> entities;
  // A state the slot stood in before is put back as it was, unless the move is the marker's, which
  // brings back held records as well, or a reorder's, whose rebuild writes the recipe anew (its
  // moves left out, one jump at the end) where a kept state holds the recipe it stood with.
  const bool kept = !record.moves_rollback && !record.moves_feature;
  if (!kept || !rebuild_from_kept_world(report, context, number, undo)) {
    rebuild_across_record(report, context, registry, step, direction, entities);
  }
  if (!report.ok) {
    RebuildRefusal refusal{cross_edit_failed, relinks ? cross_relink_failed_hint : cross_edit_failed_hint,
                           std::nullopt, false};
    refusal.args = {{"direction", direction_word(direction)}, {"kind", relinks ? "relink" : "edit"}};
    refusal.details = {{"step", number}};
    refusal.entities = std::move(entities);
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  doc::Document& document = *slot.document;
  const doc::UndoStep* moved = move_position(document, direction);
  if (!moved) return refuse_lost_step(number);
  json result = undo_result(*moved, document, moved_member(direction));
  result["replayed"] = report.replayed;
  result["reused"] = report.reused;
  if (kept) keep_worlds_of_move(context, report, number, undo, RedoTail::kept);
  Outcome outcome = Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document.id()}}}});
  // The rebuilt recipe already holds the change as it now stands.
  outcome.unrecorded = true;
  return outcome;
}

Outcome move_over_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                       HistoryDirection direction) {
  using namespace undo_rebuild_detail;
  // A replayed move crosses the step its record names, or none: the record that made that step
  // may have been refused, and the step below it (or above, for a redo) is another change.
  const std::uint64_t crossed = step.operation_number;
  if (context.replay && context.replay->replay_number != 0 && context.replay->replay_number != crossed) {
    return Outcome::failure(with_details(make_error(crossed_step_not_made, {{"direction", direction_word(direction)}}),
                                         {{"replayNumber", context.replay->replay_number}}));
  }
  Outcome outcome;
  if (step.rebuild_record()) {
    outcome = rebuild_across_edit(context, registry, step, direction);
  } else if (needs_parameter_rebuild(context.document_slot(), step, context.replaying_recipe())) {
    outcome = rebuild_across_parameters(context, registry, step, direction);
  } else {
    doc::Document& document = *context.document_slot().document;
    const doc::UndoStep& moved = *move_position(document, direction);
    outcome = Outcome::success(undo_result(moved, document, moved_member(direction)), step_change_events(moved, document));
  }
  if (outcome.ok && crossed != 0) outcome.recordedNumber = crossed;
  return outcome;
}

Outcome rebuild_across_parameters(Context& context, const Registry& registry, const doc::UndoStep& step,
                                  HistoryDirection direction) {
  using namespace undo_rebuild_detail;
  const std::uint64_t number = step.step;
  const bool undo = direction == HistoryDirection::undo;
  std::vector<doc::DocumentParameter> table;
  const doc::undo::Parameters* first = nullptr;
  const doc::undo::Parameters* last = nullptr;
  for (const doc::UndoRecord& record : step.records) {
    if (const auto* parameters = record.as<doc::undo::Parameters>()) {
      if (!first) first = parameters;
      last = parameters;
    }
  }
  if (first) {
    const doc::ParameterList& restored = undo ? first->parameters_before : last->parameters_after;
    table.assign(restored.begin(), restored.end());
  }
  DocumentSlot& slot = context.document_slot();
  RebuildReport report;
  rebuild_current_document(report, context, registry, {}, {}, std::move(table), {},
                           parameter_renames(step, direction), RedoTail::kept);
  if (!report.ok) {
    RebuildRefusal refusal{cross_parameter_failed, cross_parameter_failed_hint, std::nullopt, false};
    refusal.args = {{"direction", direction_word(direction)}};
    refusal.details = {{"step", number}};
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  doc::Document& document = *slot.document;
  const doc::UndoStep* moved = move_position(document, direction);
  if (!moved) return refuse_lost_step(number);

  std::vector<Event> events = rebuilt_part_events(document);
  json result = undo_result(*moved, document, moved_member(direction));
  // The reply lists what the events announce, read from them by kind so the two cannot drift.
  json sketches = json::array();
  for (const Event& event : events) {
    if (event.type == "geometry.changed") result["bodyIds"] = event.payload.at("bodyIds");
    if (event.type == "sketch.changed") sketches.push_back(event.payload.at("sketchId"));
  }
  result["sketchIds"] = std::move(sketches);
  events.push_back(parameters_changed_event(document.parameters()));
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace kelvo::bus
