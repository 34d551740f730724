#include "replay/rollback.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "document/naming.hpp"
#include "kelvo/entity_id.hpp"
#include "pipeline/arg_expressions.hpp"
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

struct PositionRebuild {
  RebuildResult result;
  std::unique_ptr<Session> scratch;
};

// The built records replayed in a scratch session; a recipe driven by expressions is rebuilt once
// more against the parameters the first rebuild produced.
PositionRebuild rebuild_built_records(const Session& live, const DocumentSlot& slot, const Registry& registry,
                                      const std::vector<journal::Record>& built) {
  PositionRebuild rebuild;
  rebuild.scratch = make_scratch_session(live);
  rebuild.result = rebuild_with_edits(built, registry, *rebuild.scratch, {}, {}, {}, slot.file_path, {},
                                      parameters_of(*slot.document));
  if (!rebuild.result.ok || !timeline_uses_expressions(shared_records(built))) return rebuild;
  std::unique_ptr<Session> second = make_scratch_session(live);
  RebuildResult again = rebuild_with_edits(built, registry, *second, {}, {}, {}, slot.file_path, {},
                                           parameters_of(*rebuild.scratch->documents.front().document));
  if (again.ok) {
    rebuild.result = std::move(again);
    rebuild.scratch = std::move(second);
  }
  return rebuild;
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
  while (index < records.size() && records[index].feature == 0) ++index;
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
  const std::vector<journal::Record> full = full_recipe(slot);
  const std::optional<std::size_t> split = split_position(full, position);
  if (!split) {
    report.set_message(no_record_made, {{"id", position}});
    return;
  }
  const std::vector<journal::Record> built(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(*split));
  std::vector<journal::Record> held(full.begin() + static_cast<std::ptrdiff_t>(*split), full.end());
  doc::Document& old = *slot.document;
  const std::uint64_t edit_steps = old.applied_edit_steps();

  // The rebuild steps that stay applied, keyed by the number of edit steps before them over the
  // full recipe: the held ones count from the marker.
  std::vector<doc::SavedRebuildStep> carried;
  std::vector<doc::SavedRebuildStep> saved = old.save_rebuild_steps();
  if (move == RollbackMove::undo) {
    const auto undone = std::find_if(saved.rbegin(), saved.rend(),
                                     [](const doc::SavedRebuildStep& s) { return s.before_current; });
    if (undone != saved.rend()) saved.erase(std::next(undone).base());
  }
  for (doc::SavedRebuildStep& entry : saved) {
    if (entry.before_current) carried.push_back(std::move(entry));
  }
  if (slot.rolled_back) {
    for (doc::SavedRebuildStep entry : slot.rolled_back->held_rebuild_steps) {
      entry.position += edit_steps;
      carried.push_back(std::move(entry));
    }
  }
  std::stable_sort(carried.begin(), carried.end(),
                   [](const doc::SavedRebuildStep& a, const doc::SavedRebuildStep& b) { return a.position < b.position; });
  std::vector<doc::SavedStepText> texts = old.save_undo_step_texts();
  texts.resize(std::min<std::size_t>(texts.size(), edit_steps));
  if (slot.rolled_back) {
    for (const doc::SavedStepText& text : slot.rolled_back->held_step_texts) texts.push_back(text);
  }

  PositionRebuild rebuild = rebuild_built_records(*context.session, slot, registry, built);
  if (!rebuild.result.ok) {
    report.take_failure(rebuild.result);
    return;
  }

  doc::Document rebuilt = std::move(*rebuild.scratch->documents.front().document);
  rebuilt.drop_redo_steps();
  const std::uint64_t rebuilt_edit_steps = rebuilt.applied_edit_steps();
  std::vector<doc::SavedStepText> held_texts;
  if (texts.size() > rebuilt_edit_steps) {
    held_texts.assign(texts.begin() + static_cast<std::ptrdiff_t>(rebuilt_edit_steps), texts.end());
  }
  rebuilt.restore_undo_step_texts(std::move(texts));
  std::vector<doc::SavedRebuildStep> kept;
  std::vector<doc::SavedRebuildStep> held_steps;
  for (doc::SavedRebuildStep& entry : carried) {
    entry.before_current = true;
    if (entry.position <= rebuilt_edit_steps) {
      kept.push_back(std::move(entry));
    } else {
      entry.position -= rebuilt_edit_steps;
      held_steps.push_back(std::move(entry));
    }
  }
  if (step && move != RollbackMove::set) {
    if (const doc::undo::Rebuild* crossed = step->rebuild_record()) {
      kept.push_back({rebuilt_edit_steps, move == RollbackMove::undo, *crossed, step->command, step->label,
                      step->client_id, step->at});
    }
  }
  rebuilt.reinsert_rebuild_steps(std::move(kept));
  const auto [feature_mark, body_mark] = highest_made(full);
  rebuilt.raise_number_marks(doc::FeatureNumber{feature_mark}, doc::BodyNumber{body_mark});
  std::vector<HeldFeature> held_features = held_features_after_move(held, old, slot.rolled_back);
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
                                     shared_list_of(std::move(held_steps)), shared_list_of(std::move(held_texts))};
  }
  ++slot.generation;
  slot.raise_counters_over_branches();
  report.ok = true;
  report.replayed = rebuild.result.replay.replayed;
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
  const std::vector<doc::DocumentParameter> parameters = parameters_of(*slot.document);
  const auto replay_apart = [&](const std::vector<journal::Record>& records) {
    std::unique_ptr<Session> scratch = make_scratch_session(live);
    journal::replay(journal::resolve_recipe_paths(records, slot.file_path), registry, *scratch, parameters);
    return scratch;
  };
  std::unique_ptr<Session> whole = replay_apart(everything);
  const std::optional<doc::Document>& replayed = whole->documents.front().document;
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
    older = replay_apart(before_newer);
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
      entry.feature.arguments = record.args.is_object() ? record.args : json::object();
    }
    features.push_back(std::move(entry));
  }
  const auto [feature_mark, body_mark] = highest_made(everything);
  slot.document->raise_number_marks(doc::FeatureNumber{feature_mark}, doc::BodyNumber{body_mark});
  slot.rolled_back = RollbackState{shared_records(std::move(held)), shared_list_of(std::move(features)), {}, {}};
}

}  // namespace kelvo::bus
