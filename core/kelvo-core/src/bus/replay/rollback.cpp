#include "replay/rollback.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

namespace rollback_detail {

constexpr MessageTemplate no_record_made{"rebuild.no_record_made", "No record in this document's recipe made {id}."};

void renumber_records(std::vector<journal::Record>& records) {
  for (std::size_t i = 0; i < records.size(); ++i) records[i].seq = i + 1;
}

template <typename T>
doc::SharedList<T> shared_list_of(std::vector<T> values) {
  doc::SharedList<T> list;
  for (T& value : values) list.push_back(std::move(value));
  return list;
}

std::vector<doc::DocumentParameter> parameters_of(const doc::Document& document) {
  return {document.parameters().begin(), document.parameters().end()};
}

// The highest feature number and body number the records made.
std::pair<std::uint64_t, std::uint64_t> highest_made(const std::vector<journal::Record>& records) {
  std::pair<std::uint64_t, std::uint64_t> highest{0, 0};
  for (const journal::Record& record : records) {
    highest.first = std::max(highest.first, record.feature);
    for (std::uint64_t body : record.bodies) highest.second = std::max(highest.second, body);
  }
  return highest;
}

// The time of the last applied step that added the feature; empty when none did.
std::string minting_time(const doc::Document& document, std::uint64_t feature) {
  std::string at;
  const auto& steps = document.undo_steps();
  for (std::size_t i = 0; i < document.undo_position() && i < steps.size(); ++i) {
    for (const auto& added : steps[i].features) {
      if (added->number == feature) at = steps[i].at;
    }
  }
  return at;
}

// The held features after a marker move, from the live document and the held ones before it.
std::vector<HeldFeature> held_features_after_move(const std::vector<journal::Record>& held,
                                                  const doc::Document& live,
                                                  const std::optional<RollbackState>& old_state) {
  std::vector<HeldFeature> features;
  for (const journal::Record& record : held) {
    if (record.feature == 0) continue;
    if (const doc::Feature* built = live.find_feature(record.feature)) {
      std::string at = minting_time(live, record.feature);
      features.push_back({*built, record.clientId, at.empty() ? record.at : std::move(at)});
      continue;
    }
    if (!old_state) continue;
    for (const HeldFeature& kept : old_state->held_features) {
      if (kept.feature.number == record.feature) {
        features.push_back(kept);
        break;
      }
    }
  }
  return features;
}

// The steps of the held records as the replay of the whole recipe made them, numbered on from the
// document's own: the history a document that entered by that replay holds apart, as the session
// that made them held theirs when it rolled back, so that every move after reaches them as it
// reaches the steps it made. A step the document holds already (a gesture the marker cut) stays
// its own. What a step changed is left behind: the replay that brings it back makes it again.
doc::SharedList<doc::UndoStep> held_steps_of(const doc::Document& replayed, const std::vector<journal::Record>& held,
                                             const doc::Document& document) {
  std::set<std::uint64_t> operations;
  for (const journal::Record& record : held) {
    if (record.replayNumber != 0) operations.insert(record.replayNumber);
  }
  for (const doc::UndoStep& step : document.undo_steps()) operations.erase(step.operation_number);
  doc::SharedList<doc::UndoStep> steps;
  std::uint64_t number = document.step_counter();
  for (std::size_t i = 0; i < replayed.undo_position(); ++i) {
    if (operations.count(replayed.undo_steps()[i].operation_number) == 0) continue;
    doc::UndoStep step = replayed.undo_steps()[i];
    step.step = ++number;
    step.records.clear();
    steps.push_back(std::move(step));
  }
  return steps;
}

struct PositionRebuild {
  RebuildResult result;
  std::unique_ptr<Session> scratch;
};

// The built records replayed in a scratch session. A recipe driven by expressions is rebuilt once
// more against the parameters the part before the marker reads (rolled_back_parameters), as
// opening its file rebuilds it; when that fails, so does the move: the part would not stand with
// its own parameters.
PositionRebuild rebuild_built_records(const Session& live, const DocumentSlot& slot, const Registry& registry,
                                      const std::vector<journal::Record>& built,
                                      const std::vector<journal::Record>& held) {
  // A marker moves to where the document stood or might stand: a step that did not build there,
  // or at some point of its history, may stay so.
  FailingSteps still_failing = failed_steps(slot);
  add_seen_failing(still_failing, *slot.document);
  const auto rebuild_against = [&](const std::vector<doc::DocumentParameter>& parameters) {
    PositionRebuild rebuild;
    rebuild.scratch = make_scratch_session(live);
    rebuild.result = rebuild_with_edits(built, registry, *rebuild.scratch, {}, {}, {}, slot.file_path, {},
                                        parameters, still_failing);
    return rebuild;
  };
  PositionRebuild first = rebuild_against(parameters_of(*slot.document));
  if (!first.result.ok || !timeline_uses_expressions(shared_records(built))) return first;
  std::vector<doc::DocumentParameter> own = parameters_of(*first.scratch->documents.front().document);
  PositionRebuild again = rebuild_against(own);
  // A record that reads a parameter none of the built records makes reads it as the whole recipe
  // leaves it; only then is the whole recipe replayed for its parameters.
  if (!again.result.ok && !held.empty()) {
    std::vector<journal::Record> whole = built;
    whole.insert(whole.end(), held.begin(), held.end());
    again = rebuild_against(rolled_back_parameters(std::move(own),
                                                   journal::resolve_recipe_paths(whole, slot.file_path), registry, live));
  }
  return again;
}

// The history as it stands after a marker move: what the rebuilt document carries, and what is
// held with the records after the marker.
struct HistorySplit {
  doc::HistoryCarry carry;
  doc::SharedList<doc::UndoStep> held;
};

// The steps go in the order they were made, applied and held alike, as they stand with the
// timeline rolled to its end. A step with a replay number is built when the rebuilt document
// made it again, held when a held record carries its number. A timeline edit is held when it names
// a feature a held record makes (the one it edits, moves or moved it behind), since undoing it
// while rolled back would find no record to change; a marker move never is; any other (a plane
// edit, a relink) is held once a held step came before it, since it may name what that step made.
// A marker move of its own discards the redo tail, as any new step does; an undo or a redo of one
// keeps the crossed step and the `tail` above it (see steps_above), undone, last.
HistorySplit split_history(const doc::Document& old, const std::optional<RollbackState>& state, RollbackMove move,
                           const doc::UndoStep* step, std::vector<doc::Shared<doc::UndoStep>> tail,
                           const std::vector<journal::Record>& held_records, const doc::Document& rebuilt) {
  std::vector<doc::Shared<doc::UndoStep>> order;
  doc::Shared<doc::UndoStep> crossed;
  for (std::size_t i = 0; i < old.undo_steps().size(); ++i) {
    if (&old.undo_steps()[i] == step && move != RollbackMove::set) {
      crossed = old.undo_steps().share(i);
    } else if (i < old.undo_position()) {
      order.push_back(old.undo_steps().share(i));
    }
  }
  if (state) {
    for (std::size_t i = 0; i < state->held_steps.size(); ++i) {
      if (!crossed || state->held_steps[i].step < crossed->step) order.push_back(state->held_steps.share(i));
    }
  }
  // A history is in the order its steps were made, which is the order of their numbers; a reorder
  // may have left held steps older than applied ones, and they go back among them, not after.
  std::stable_sort(order.begin(), order.end(),
                   [](const doc::Shared<doc::UndoStep>& a, const doc::Shared<doc::UndoStep>& b) { return a->step < b->step; });
  std::set<std::uint64_t> built_operations;
  for (const doc::UndoStep& step : rebuilt.undo_steps()) built_operations.insert(step.operation_number);
  std::set<std::uint64_t> held_operations;
  for (const journal::Record& record : held_records) held_operations.insert(record.replayNumber);

  std::set<std::uint64_t> held_features;
  for (const journal::Record& record : held_records) {
    if (record.feature != 0) held_features.insert(record.feature);
  }
  bool behind_held = false;
  const auto edit_is_held = [&](const doc::UndoStep& edit) {
    const doc::undo::Rebuild* record = edit.rebuild_record();
    if (record && record->moves_rollback) return false;
    if (!record || (!record->moves_feature && record->rebuild_feature == 0)) return behind_held;
    const auto held = [&](std::uint64_t feature) { return held_features.count(feature) != 0; };
    return held(record->rebuild_feature) ||
           (record->moves_feature && (held(record->position_before) || held(record->position_after)));
  };

  HistorySplit split;
  for (doc::Shared<doc::UndoStep>& step : order) {
    const std::uint64_t operation = step->operation_number;
    if (operation != 0 && built_operations.count(operation) != 0) {
      split.carry.steps.push_back(std::move(step));
    } else if (operation != 0 ? held_operations.count(operation) != 0 : edit_is_held(*step)) {
      behind_held = true;
      split.held.push_back(std::move(step));
    } else if (operation == 0) {
      split.carry.steps.push_back(std::move(step));
    }
  }
  split.carry.applied = split.carry.steps.size();
  split.carry.new_steps_at = split.carry.steps.size();
  if (crossed) {
    split.carry.steps.push_back(std::move(crossed));
    if (move == RollbackMove::undo) ++split.carry.applied;
    for (doc::Shared<doc::UndoStep>& above : tail) split.carry.steps.push_back(std::move(above));
  }
  split.carry.step_counter = old.step_counter();
  split.carry.operation_counter = old.operation_counter();
  return split;
}

// A marker move rebuilds the recipe in two parts, what stands before the marker and what it holds,
// so a move through the history in either part would cross steps of the other, and a record whose
// step went with a redo tail would come back in the part before the marker as a new step, or be
// held against a model it was never made on. The live records are settled first: those of the
// steps the history holds applied (and of the tail the move takes along), and no moves. The held
// records were settled when they were held, and are the document's whatever its history knows of
// them: a document that entered by a replay of its recipe (an open, a copy, a branch switch) holds
// no step of a record it never replayed. What the dropped records made keeps its numbers: the
// document's marks stand above them.
struct SettledRecipe {
  std::vector<journal::Record> records;
  std::size_t live = 0;  // the first `live` records are the live ones, the rest held
};

SettledRecipe settled_recipe(const SlotState& slot, const doc::Document& old, const Registry& registry,
                             const std::set<std::uint64_t>& tail) {
  std::set<std::uint64_t> kept = applied_operations(old);
  kept.insert(tail.begin(), tail.end());
  SettledRecipe settled{settle_records(plain_records(slot.timeline), kept, registry), 0};
  settled.live = settled.records.size();
  if (slot.rolled_back) {
    const RecordList& held = slot.rolled_back->held_records;
    settled.records.insert(settled.records.end(), held.begin(), held.end());
  }
  renumber_records(settled.records);
  return settled;
}

// The redo tail of the marker move an undo or a redo crosses: every step made after it, undone,
// in the order they were made. Those the history lists stand above it; a held one made after it
// (a timeline edit held with the records after the marker) joins them, since it stands above the
// crossed step in the history too. Their records were made with the marker where the move leaves
// it or puts it back, after every record built there, so they stand last among the built records
// whichever way it goes, and are taken back there again: a redo of the move then finds them.
std::vector<doc::Shared<doc::UndoStep>> steps_above(const doc::Document& old, const std::optional<RollbackState>& state,
                                                     RollbackMove move, const doc::UndoStep* step) {
  std::vector<doc::Shared<doc::UndoStep>> above;
  if (move == RollbackMove::set || !step) return above;
  bool past = false;
  for (std::size_t i = 0; i < old.undo_steps().size(); ++i) {
    if (past) above.push_back(old.undo_steps().share(i));
    past = past || &old.undo_steps()[i] == step;
  }
  if (state) {
    for (std::size_t i = 0; i < state->held_steps.size(); ++i) {
      if (state->held_steps[i].step > step->step) above.push_back(state->held_steps.share(i));
    }
  }
  std::stable_sort(above.begin(), above.end(),
                   [](const doc::Shared<doc::UndoStep>& a, const doc::Shared<doc::UndoStep>& b) { return a->step < b->step; });
  return above;
}

std::set<std::uint64_t> tail_operations(const std::vector<doc::Shared<doc::UndoStep>>& tail) {
  std::set<std::uint64_t> numbers;
  for (const doc::Shared<doc::UndoStep>& step : tail) {
    if (step->operation_number != 0) numbers.insert(step->operation_number);
  }
  return numbers;
}

// The built records, then the tail's records in recipe order and one undo for each of its steps,
// newest first, numbered from 1.
std::vector<journal::Record> built_with_tail(std::vector<journal::Record> built, const std::vector<journal::Record>& tail) {
  std::vector<std::uint64_t> opened;
  std::vector<std::string> authors;
  for (const journal::Record& record : tail) {
    built.push_back(record);
    if (record.replayNumber != 0 && std::find(opened.begin(), opened.end(), record.replayNumber) == opened.end()) {
      opened.push_back(record.replayNumber);
      authors.push_back(record.clientId);
    }
  }
  for (std::size_t i = opened.size(); i-- > 0;) {
    journal::Record undo;
    undo.command = "doc.undo";
    undo.clientId = authors[i];
    undo.replayNumber = opened[i];
    built.push_back(std::move(undo));
  }
  renumber_records(built);
  return built;
}

}  // namespace rollback_detail

std::vector<journal::Record> full_recipe(const SlotState& slot) {
  using namespace rollback_detail;
  std::vector<journal::Record> records = plain_records(slot.timeline);
  if (slot.rolled_back) {
    for (const journal::Record& held : slot.rolled_back->held_records) records.push_back(held);
  }
  renumber_records(records);
  return records;
}

std::optional<std::size_t> split_position(const std::vector<journal::Record>& records, std::string_view position) {
  if (position == "end") return records.size();
  std::size_t index = 0;
  if (position != "start") {
    const std::uint64_t feature = doc::parse_feature_id(position);
    if (feature == 0 || records.empty()) return std::nullopt;
    const auto last = std::find_if(records.rbegin(), records.rend(),
                                   [feature](const journal::Record& r) { return r.feature == feature; });
    if (last == records.rend()) return std::nullopt;
    index = static_cast<std::size_t>(records.rend() - last);
  }
  // A record that joined the step of the one before it stays with it too: held apart, half a step
  // would leave the history moves after it meaning another.
  while (index < records.size() && (records[index].feature == 0 || joins_step_before(records, index))) ++index;
  return index;
}

std::string rollback_label(std::string_view position, const doc::Document& document,
                           const std::optional<RollbackState>& state) {
  if (position == "end") return "Roll to end";
  if (position == "start") return "Roll back to start";
  const std::uint64_t number = doc::parse_feature_id(position);
  if (const doc::Feature* feature = number == 0 ? nullptr : document.find_feature(number)) {
    return "Roll back to " + feature->label;
  }
  if (state && number != 0) {
    for (const HeldFeature& held : state->held_features) {
      if (held.feature.number == number) return "Roll back to " + held.feature.label;
    }
  }
  return "Roll back to " + std::string(position);
}

void rebuild_to_position(RebuildReport& report, Context& context, const Registry& registry,
                         const std::string& position, RollbackMove move, const doc::UndoStep* step,
                         const std::string& from) {
  using namespace rollback_detail;
  report = RebuildReport{};
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) {
    report.set_message(rebuild_no_open_document, json::object());
    return;
  }
  doc::Document& old = *slot.document;
  std::vector<doc::Shared<doc::UndoStep>> tail = steps_above(old, slot.rolled_back, move, step);
  std::vector<journal::Record> full;
  std::vector<journal::Record> held;
  PositionRebuild rebuild;
  for (;;) {
    const std::set<std::uint64_t> tail_numbers = tail_operations(tail);
    SettledRecipe settled = settled_recipe(slot, old, registry, tail_numbers);
    full = std::move(settled.records);
    std::vector<journal::Record> rest;
    std::vector<journal::Record> tail_records;
    // A live record of no step made after the tail began (one that changed nothing) may name what
    // the tail made: it goes with the tail.
    bool in_tail = false;
    for (std::size_t i = 0; i < full.size(); ++i) {
      const bool of_tail = tail_numbers.count(full[i].replayNumber) != 0;
      in_tail = in_tail || of_tail;
      const bool with_tail = of_tail || (in_tail && full[i].replayNumber == 0 && i < settled.live);
      (with_tail ? tail_records : rest).push_back(full[i]);
    }
    const std::optional<std::size_t> split = split_position(rest, position);
    if (!split) {
      report.set_message(no_record_made, {{"id", position}});
      return;
    }
    const auto at = rest.begin() + static_cast<std::ptrdiff_t>(*split);
    held.assign(at, rest.end());
    const std::vector<journal::Record> built = built_with_tail({rest.begin(), at}, tail_records);
    rebuild = rebuild_built_records(*context.session, slot, registry, built, held);
    if (rebuild.result.ok) break;
    // A tail step the other side of the marker cannot take (it stands on what the marker now
    // holds) leaves the redo tail, with every step above it, as a move through the history does.
    // A record of no step that refuses stands on the tail step recorded before it.
    std::uint64_t failed = 0;
    for (std::size_t i = rebuild.result.failedSeq; failed == 0 && i > *split && i <= built.size(); --i) {
      failed = built[i - 1].replayNumber;
    }
    const auto cut = std::find_if(tail.begin(), tail.end(), [failed](const doc::Shared<doc::UndoStep>& above) {
      return failed != 0 && above->operation_number == failed;
    });
    if (cut == tail.end()) {
      report.take_failure(rebuild.result);
      return;
    }
    tail.erase(cut, tail.end());
  }
  doc::Document rebuilt = std::move(*rebuild.scratch->documents.front().document);
  HistorySplit history = split_history(old, slot.rolled_back, move, step, std::move(tail), held, rebuilt);
  if (!rebuilt.carry_history(history.carry)) {
    report.set_message(rebuild_lost_history, json::object());
    return;
  }
  const auto [feature_mark, body_mark] = highest_made(full);
  rebuilt.raise_number_marks(doc::FeatureNumber{std::max(feature_mark, old.feature_number_mark())},
                             doc::BodyNumber{std::max(body_mark, old.body_number_mark())});
  std::vector<HeldFeature> held_features = held_features_after_move(held, old, slot.rolled_back);
  // The numbers the held records take stay theirs: the old document built those records, or held
  // them with their counters.
  std::map<std::string, std::uint64_t> held_counters = old.kind_counters();
  if (slot.rolled_back) {
    for (const auto& [prefix, counter] : slot.rolled_back->kind_counters) {
      held_counters[prefix] = std::max(held_counters[prefix], counter);
    }
  }
  // Before the marker move's own step, which must raise the revision past the old document's.
  rebuilt.take_identity_of(old);
  if (move == RollbackMove::set) {
    rebuilt.record_roll_back(from, position,
                             doc::StepTexts{"feature.set_rollback", rollback_label(position, old, slot.rolled_back),
                                            context.connection->client_id()});
  }
  context.session->add_mesh_cache_totals(old);
  slot.document.reset();
  slot.document.emplace(std::move(rebuilt));
  slot.timeline = shared_records(std::move(rebuild.result.timeline));
  if (held.empty()) {
    slot.rolled_back.reset();
  } else {
    slot.rolled_back = RollbackState{shared_records(std::move(held)), shared_list_of(std::move(held_features)),
                                     std::move(history.held), std::move(held_counters)};
  }
  ++slot.generation;
  slot.raise_counters_over_branches();
  report.ok = true;
  report.replayed = rebuild.result.replay.replayed;
  report.reused = rebuild.result.replay.reused;
  report.ran = report.replayed - std::min(report.replayed, report.reused);
}

json write_rollback_result(const DocumentSlot& slot, bool changed) {
  json after = nullptr;
  std::uint64_t held = 0;
  if (slot.rolled_back) {
    const auto& features = slot.document->features();
    if (features.size() != 0) after = naming::feature_id_of(features[features.size() - 1].number);
    held = slot.rolled_back->held_features.size();
  }
  return {{"rolledBack", slot.rolled_back.has_value()},
          {"after", std::move(after)},
          {"held", held},
          {"changed", changed},
          {"documentId", *slot.document_id()}};
}

journal::Record rollback_marker_record() {
  journal::Record marker;
  marker.command = std::string(rollback_marker_command);
  marker.args = json::object();
  return marker;
}

std::vector<journal::Record> recipe_with_rollback_marker(const SlotState& slot) {
  using namespace rollback_detail;
  std::vector<journal::Record> records = plain_records(slot.timeline);
  if (slot.rolled_back) {
    records.push_back(rollback_marker_record());
    for (const journal::Record& held : slot.rolled_back->held_records) records.push_back(held);
  }
  renumber_records(records);
  return records;
}

std::optional<std::vector<doc::DocumentParameter>> recipe_parameters(const SlotState& slot) {
  if (slot.rolled_back || !slot.document) return std::nullopt;
  return rollback_detail::parameters_of(*slot.document);
}

void apply_rollback_marker(const Session& live, DocumentSlot& slot, const Registry& registry) {
  using namespace rollback_detail;
  slot.rolled_back.reset();
  std::size_t marker = 0;
  while (marker < slot.timeline.size() && slot.timeline[marker].command != rollback_marker_command) ++marker;
  if (marker == slot.timeline.size() || !slot.document) return;
  std::vector<journal::Record> everything = plain_records(slot.timeline);
  std::vector<journal::Record> held(everything.begin() + static_cast<std::ptrdiff_t>(marker) + 1, everything.end());
  everything.erase(everything.begin() + static_cast<std::ptrdiff_t>(marker), everything.end());
  slot.timeline.truncate(marker);
  if (held.empty()) return;
  const std::vector<journal::Record> live_records = everything;
  everything.insert(everything.end(), held.begin(), held.end());
  std::vector<doc::DocumentParameter> parameters = parameters_of(*slot.document);
  journal::ReplayResult whole_replay;
  const auto replay_apart = [&](const std::vector<journal::Record>& records, journal::ReplayResult* result) {
    std::unique_ptr<Session> scratch = make_scratch_session(live);
    journal::ReplayResult replay =
        journal::replay(journal::resolve_recipe_paths(records, slot.file_path), registry, *scratch, parameters);
    if (result) *result = std::move(replay);
    return scratch;
  };
  std::unique_ptr<Session> whole = replay_apart(everything, &whole_replay);
  // A recipe driven by expressions reads the parameters the whole of it sets up, as rolling forward
  // reads them: a held record may stand before a parameter it reads (a reorder moved it there).
  if (whole->documents.front().document && timeline_uses_expressions(shared_records(everything))) {
    parameters = parameters_of(*whole->documents.front().document);
    whole = replay_apart(everything, &whole_replay);
  }
  // The held records are settled here, once, against the replay that ran them, as a marker move
  // settles those it holds: each takes the number its step had there, as the live records took
  // theirs from the replay of the live part; a move through the history and a record of a step
  // that replay leaves undone (a file written elsewhere may hold them) are no part of what the
  // marker holds. From here on they are the document's: no later settling asks its history.
  const auto [feature_mark, body_mark] = highest_made(everything);
  slot.document->raise_number_marks(doc::FeatureNumber{feature_mark}, doc::BodyNumber{body_mark});
  const std::optional<doc::Document>& replayed = whole->documents.front().document;
  const std::set<std::uint64_t> applied = replayed ? applied_operations(*replayed) : std::set<std::uint64_t>{};
  std::vector<journal::Record> settled;
  for (std::size_t i = 0; i < held.size(); ++i) {
    journal::Record& record = held[i];
    const CommandDef* command = registry.find(record.command);
    if (command && command->moves_through_history) continue;
    const std::size_t at = live_records.size() + i;
    const std::uint64_t step = at < whole_replay.operations.size() ? whole_replay.operations[at] : 0;
    if (step != 0) record.replayNumber = step;
    if (replayed && step != 0 && applied.count(step) == 0) continue;
    settled.push_back(std::move(record));
  }
  held = std::move(settled);
  if (held.empty()) return;
  std::uint64_t highest_held = 0;
  bool missing = false;
  for (const journal::Record& record : held) {
    highest_held = std::max(highest_held, record.feature);
    if (record.feature != 0 && (!replayed || !replayed->find_feature(record.feature))) missing = true;
  }
  // A feature made while rolled back can take the place of a held one it came after; replaying
  // without it brings the held one back.
  std::unique_ptr<Session> older;
  const auto newer = std::find_if(live_records.begin(), live_records.end(),
                                  [&](const journal::Record& r) { return r.feature > highest_held; });
  if (missing && newer != live_records.end()) {
    std::vector<journal::Record> before_newer(live_records.begin(), newer);
    before_newer.insert(before_newer.end(), held.begin(), held.end());
    older = replay_apart(before_newer, nullptr);
  }

  const auto& steps = slot.document->undo_steps();
  std::string default_time = steps.size() != 0 ? steps[steps.size() - 1].at : std::string();
  if (default_time.empty()) default_time = utc_timestamp_now();
  std::vector<HeldFeature> features;
  for (const journal::Record& record : held) {
    if (record.feature == 0) continue;
    HeldFeature entry;
    entry.author = record.fromFile ? journal::file_client_id(record.clientId) : record.clientId;
    entry.at = record.fromFile || record.at.empty() ? default_time : record.at;
    const doc::Feature* found = replayed ? replayed->find_feature(record.feature) : nullptr;
    if (!found && older && older->documents.front().document) {
      found = older->documents.front().document->find_feature(record.feature);
    }
    if (found) {
      entry.feature = *found;
    } else {
      entry.feature.number = record.feature;
      entry.feature.command = record.command;
      entry.feature.label = record.command;
      entry.feature.arguments = doc::recorded(record.args.is_object() ? record.args : json::object());
    }
    features.push_back(std::move(entry));
  }
  doc::SharedList<doc::UndoStep> held_steps =
      replayed ? held_steps_of(*replayed, held, *slot.document) : doc::SharedList<doc::UndoStep>{};
  std::map<std::string, std::uint64_t> held_counters =
      replayed ? replayed->kind_counters() : std::map<std::string, std::uint64_t>{};
  slot.rolled_back = RollbackState{shared_records(std::move(held)), shared_list_of(std::move(features)),
                                   std::move(held_steps), std::move(held_counters)};
  slot.raise_counters_over_branches();
}

}  // namespace kelvo::bus
