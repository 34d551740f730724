#include "replay/history_move.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "bus/command/context.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace history_move_detail {

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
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

// The rebuilt document's own copy of the step, moved over; null when the rebuild lost it.
const doc::UndoStep* move_position(doc::Document& document, HistoryDirection direction) {
  return direction == HistoryDirection::undo ? document.undo_step() : document.redo_step();
}

// The parameter table the step leaves going that way: before its first parameter record for an
// undo, after its last for a redo.
std::vector<doc::DocumentParameter> parameters_across(const doc::UndoStep& step, HistoryDirection direction) {
  const doc::undo::Parameters* first = nullptr;
  const doc::undo::Parameters* last = nullptr;
  for (const doc::UndoRecord& record : step.records) {
    if (const auto* parameters = record.as<doc::undo::Parameters>()) {
      if (!first) first = parameters;
      last = parameters;
    }
  }
  if (!first) return {};
  const doc::ParameterList& restored = direction == HistoryDirection::undo ? first->parameters_before
                                                                           : last->parameters_after;
  return {restored.begin(), restored.end()};
}

// The recipe changes that stand for the crossed timeline edits, folded into one rebuild.
struct JumpRebuild {
  std::vector<FeatureEdit> edits;
  std::vector<LinkRetarget> link_paths;
  std::vector<ParameterRename> renames;
  std::vector<doc::DocumentParameter> parameters;
  bool relinks = false;
  // A crossed parameter change the geometry follows (see needs_parameter_rebuild), as undo and
  // redo of that step rebuild.
  bool parameters_drive_geometry = false;

  bool needed() const {
    return !edits.empty() || !link_paths.empty() || !renames.empty() || parameters_drive_geometry;
  }
};

// `steps` oldest first. Going back the oldest before-state of each edited feature wins; going
// forward the newest after-state. `rebuilds_parameters` tells a parameter step that needs a rebuild.
JumpRebuild fold_crossed_edits(const std::vector<const doc::UndoStep*>& steps, HistoryDirection direction,
                               const std::function<bool(const doc::UndoStep&)>& rebuilds_parameters) {
  const bool back = direction == HistoryDirection::undo;
  JumpRebuild rebuild;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> edit_of;
  for (const doc::UndoStep* step : steps) {
    const doc::undo::Rebuild* record = step->rebuild_record();
    if (!record || record->moves_feature || record->relinks || record->moves_rollback) continue;
    const auto key = std::make_pair(record->rebuild_feature, record->rebuild_plane);
    const json& arguments = doc::recorded_json(back ? record->arguments_before : record->arguments_after);
    const std::string& command = back ? record->command_before : record->command_after;
    const auto [at, first] = edit_of.emplace(key, rebuild.edits.size());
    if (first) {
      rebuild.edits.push_back(FeatureEdit{record->rebuild_feature, arguments, command, record->rebuild_plane});
    } else if (!back) {
      rebuild.edits[at->second].arguments = arguments;
      rebuild.edits[at->second].command = command;
    }
  }
  // Relinks and renames take effect in the order the walk crosses them.
  std::vector<const doc::UndoStep*> walk = steps;
  if (back) std::reverse(walk.begin(), walk.end());
  const doc::UndoStep* setting = nullptr;
  for (const doc::UndoStep* step : walk) {
    if (const doc::undo::Rebuild* record = step->rebuild_record(); record && record->relinks) {
      rebuild.relinks = true;
      rebuild.link_paths.push_back(back ? LinkRetarget{record->link_after, record->link_before}
                                        : LinkRetarget{record->link_before, record->link_after});
    }
    std::vector<ParameterRename> renames = parameter_renames(*step, direction);
    if (step->touches_parameters()) setting = step;
    rebuild.parameters_drive_geometry = rebuild.parameters_drive_geometry || rebuilds_parameters(*step);
    rebuild.renames.insert(rebuild.renames.end(), renames.begin(), renames.end());
  }
  // Whatever the rebuild is for, it builds the part as it stands at the target: with the
  // parameters as the last parameter step the walk crosses leaves them, the oldest going back, the
  // newest going forward.
  if (setting) {
    const doc::undo::Parameters* chosen = nullptr;
    for (const doc::UndoRecord& record : setting->records) {
      if (const auto* parameters = record.as<doc::undo::Parameters>()) {
        if (!back || !chosen) chosen = parameters;
      }
    }
    const doc::ParameterList& list = back ? chosen->parameters_before : chosen->parameters_after;
    rebuild.parameters.assign(list.begin(), list.end());
  }
  return rebuild;
}

}  // namespace history_move_detail

void rebuild_across_record(RebuildReport& report, Context& context, const Registry& registry,
                           const doc::UndoStep& step, HistoryDirection direction, std::vector<std::string>& about) {
  using namespace history_move_detail;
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
        FeatureEdit{0, doc::recorded_json(undo ? record.arguments_before : record.arguments_after), "",
                    record.rebuild_plane});
    rebuild_with_edits_list(report, context, registry, std::move(edits), RedoTail::kept);
  } else {
    about.push_back(entity_text(doc::EntityKind::feature, record.rebuild_feature));
    rebuild_with_feature_edit(report, context, registry, record.rebuild_feature,
                              doc::recorded_json(undo ? record.arguments_before : record.arguments_after),
                              undo ? record.command_before : record.command_after, RedoTail::kept);
  }
}

std::vector<ParameterRename> parameter_renames(const doc::UndoStep& step, HistoryDirection direction) {
  std::vector<ParameterRename> renames;
  for (const doc::UndoRecord& record : step.records) {
    const auto* parameters = record.as<doc::undo::Parameters>();
    if (!parameters || parameters->old_parameter_name.empty()) continue;
    if (direction == HistoryDirection::redo) {
      renames.push_back({parameters->old_parameter_name, parameters->new_parameter_name});
    } else {
      renames.push_back({parameters->new_parameter_name, parameters->old_parameter_name});
    }
  }
  if (direction == HistoryDirection::undo) std::reverse(renames.begin(), renames.end());
  return renames;
}

bool needs_parameter_rebuild(const DocumentSlot& slot, const doc::UndoStep& step, bool replaying) {
  if (!step.touches_parameters() || replaying) return false;
  if (timeline_uses_expressions(slot.timeline)) return true;
  return !parameter_renames(step, HistoryDirection::redo).empty() && timeline_uses_parameters(slot.timeline);
}

HistoryMove move_across_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                             HistoryDirection direction) {
  using namespace history_move_detail;
  HistoryMove move;
  DocumentSlot& slot = context.document_slot();
  const std::uint64_t number = step.step;
  const bool undo = direction == HistoryDirection::undo;
  if (const doc::undo::Rebuild* record = step.rebuild_record()) {
    move.rebuild_record = true;
    move.relinks = record->relinks;
    // A state the slot stood in before is put back as it was, unless the move is the marker's,
    // which brings back held records as well, or a reorder's, whose rebuild writes the recipe anew
    // (its moves left out, one jump at the end) where a kept state holds the recipe it stood with.
    const bool keeps = !record->moves_rollback && !record->moves_feature;
    if (keeps && rebuild_from_kept_world(move.rebuild, context, number, undo)) {
      move.road = MoveRoad::kept_state;
    } else {
      move.road = MoveRoad::replay;
      rebuild_across_record(move.rebuild, context, registry, step, direction, move.about);
    }
    if (!move.rebuild.ok) return move;
    move.moved = move_position(*slot.document, direction);
    if (move.moved && keeps) keep_worlds_of_move(context, move.rebuild, number, undo, RedoTail::kept);
  } else if (needs_parameter_rebuild(slot, step, context.replaying_recipe())) {
    move.parameters = true;
    if (rebuild_from_kept_parameters(move.rebuild, context, number, undo)) {
      move.road = MoveRoad::kept_state;
    } else {
      move.road = MoveRoad::replay;
      rebuild_current_document(move.rebuild, context, registry, {}, {}, parameters_across(step, direction), {},
                               parameter_renames(step, direction), RedoTail::kept);
    }
    if (!move.rebuild.ok) return move;
    move.moved = move_position(*slot.document, direction);
    if (move.moved) keep_parameter_move(context, move.rebuild, number, undo);
  } else {
    move.moved = move_position(*slot.document, direction);
    return move;
  }
  move.reused = move.rebuild.reused;
  move.ran = move.rebuild.ran;
  return move;
}

HistoryMove move_across_steps(Context& context, const Registry& registry, std::uint64_t to,
                              HistoryDirection direction) {
  using namespace history_move_detail;
  DocumentSlot& slot = context.document_slot();
  const bool undo = direction == HistoryDirection::undo;
  const std::uint64_t from = slot.document->undo_position();
  std::vector<const doc::UndoStep*> crossed;  // oldest first
  for (std::uint64_t i = std::min(to, from); i < std::max(to, from); ++i) crossed.push_back(&slot.document->undo_steps()[i]);
  const bool replaying = context.replaying_recipe();
  const auto rebuilds = [&](const doc::UndoStep* step) {
    return step->rebuild_record() != nullptr || needs_parameter_rebuild(slot, *step, replaying);
  };
  HistoryMove run;
  // The step the walk crosses first: a rebuild there replays the recipe as it stands, where one
  // after a move of the position would replay a recipe that does not hold that move yet.
  const doc::UndoStep* first = crossed.empty() ? nullptr : undo ? crossed.back() : crossed.front();
  const auto rebuilding = std::count_if(crossed.begin(), crossed.end(), rebuilds);
  if (rebuilding == 0 || (rebuilding == 1 && rebuilds(first))) {
    // No rebuild, or one where the walk starts: the steps are crossed one by one as undo and redo
    // cross them, so a state kept on the far side of that one stands in for its replay. A failure
    // leaves the run as found.
    // One step's move leaves the slot as found when it fails; only moves before it need undoing.
    std::optional<SlotState> before;
    if (crossed.size() > 1 && rebuilding > 0) before = slot;
    while (slot.document->undo_position() != to) {
      const std::uint64_t at = slot.document->undo_position();
      if (undo ? at == 0 : at >= slot.document->undo_steps().size()) break;
      HistoryMove move = move_across_step(context, registry, slot.document->undo_steps()[undo ? at - 1 : at], direction);
      if (move.failed()) {
        if (before) static_cast<SlotState&>(slot) = std::move(*before);
        return move;
      }
      if (move.road != MoveRoad::position) {
        run.road = move.road;
        run.rebuild_record = run.rebuild_record || move.rebuild_record;
        run.parameters = run.parameters || move.parameters;
        run.rebuild = std::move(move.rebuild);
      }
      run.ran += move.ran;
      run.reused += move.reused;
      run.moved = move.moved;
      if (!move.moved) break;
    }
    return run;
  }
  // Several: their changes folded into one rebuild before the position is walked, so a long jump
  // costs one replay, not one per edit.
  JumpRebuild rebuild =
      fold_crossed_edits(crossed, direction, [&slot](const doc::UndoStep& step) { return needs_parameter_rebuild(slot, step, false); });
  run.road = MoveRoad::replay;
  run.rebuild_record = true;
  run.relinks = rebuild.relinks;
  rebuild_current_document(run.rebuild, context, registry, std::move(rebuild.edits), {}, std::move(rebuild.parameters),
                           std::move(rebuild.link_paths), std::move(rebuild.renames), RedoTail::kept, to);
  if (!run.rebuild.ok) return run;
  doc::Document& document = *slot.document;
  while (document.undo_position() > to && document.undo_step()) {
  }
  while (document.undo_position() < to && document.redo_step()) {
  }
  run.moved = document.last_done_step();
  run.ran = run.rebuild.ran;
  run.reused = run.rebuild.reused;
  return run;
}

}  // namespace kelvo::bus
