// The undo history of a document: recording a step, moving back and forward over steps, carrying
// the history across a rebuild, and the steps of changes to the timeline itself.
#include <algorithm>
#include <map>
#include <utility>

#include "base/build_info.hpp"
#include "document/document.hpp"

namespace kelvo::doc {
namespace {

bool is_rebuild_only(const std::vector<UndoRecord>& records) {
  return records.size() == 1 && records.front().kind() == undo_kind<undo::Rebuild>;
}

std::string label_or(std::string label, const char* fallback) { return label.empty() ? std::string(fallback) : label; }

// A step that stands in for a record that did not build: its feature, or the step, says why.
bool holds_failed_feature(const UndoStep& step) {
  return step.refusal || std::any_of(step.features.begin(), step.features.end(),
                                     [](const Shared<Feature>& feature) { return feature->refusal.has_value(); });
}

}  // namespace

void Document::record_step(std::vector<UndoRecord> records, std::string command, std::string label,
                           std::string client_id, std::string group, std::optional<Feature> feature) {
  drop_redo_steps();
  // The timeline and the step share the one feature.
  Shared<Feature> added;
  if (feature) {
    added = share_record(std::move(*feature));
    features_.push_back(added);
  }
  if (const std::optional<std::size_t> joined = step_to_join(group, client_id)) {
    UndoStep& step = undo_steps_.edit(*joined);
    std::move(records.begin(), records.end(), std::back_inserter(step.records));
    ++step.commands;
    if (added) step.features.push_back(std::move(added));
    reserved_operation_number_ = 0;
    undo_position_ = undo_steps_.size();
    return;
  }
  UndoStep step;
  step.step = ++step_counter_;
  step.operation_number = is_rebuild_only(records) ? 0 : take_operation_number();
  step.command = std::move(command);
  step.label = std::move(label);
  step.client_id = std::move(client_id);
  step.at = utc_timestamp_now();
  step.group = std::move(group);
  step.records = std::move(records);
  step.commands = 1;
  if (added) step.features.push_back(std::move(added));
  undo_steps_.push_back(std::move(step));
  undo_position_ = undo_steps_.size();
}

void Document::reassign_step_authors(const std::map<std::string, std::string, std::less<>>& authors) {
  for (std::size_t i = 0; i < undo_steps_.size(); ++i) {
    const auto author = authors.find(undo_steps_[i].client_id);
    if (author != authors.end() && author->second != author->first) undo_steps_.edit(i).client_id = author->second;
  }
}

void Document::record_step(UndoRecord record, std::string command, std::string label, std::string client_id,
                           std::string group, std::optional<Feature> feature) {
  std::vector<UndoRecord> records;
  records.push_back(std::move(record));
  record_step(std::move(records), std::move(command), std::move(label), std::move(client_id), std::move(group),
              std::move(feature));
}

void Document::record_model_step(UndoRecord record, StepOptions options, std::string default_label,
                                 bool raises_revision) {
  if (raises_revision) ++revision_;
  std::string label = options.label.empty() ? std::move(default_label) : std::move(options.label);
  record_step(std::move(record), std::move(options.command), std::move(label), std::move(options.client_id),
              std::move(options.group));
}

const UndoStep* Document::last_done_step() const {
  return undo_position_ == 0 ? nullptr : &undo_steps_[undo_position_ - 1];
}

const UndoStep* Document::next_redo_step() const {
  return undo_position_ < undo_steps_.size() ? &undo_steps_[undo_position_] : nullptr;
}

const UndoStep* Document::undo_step() {
  if (undo_position_ == 0) return nullptr;
  const UndoStep& step = undo_steps_[undo_position_ - 1];
  // Last change first: a later record may change what an earlier one added.
  for (auto record = step.records.rbegin(); record != step.records.rend(); ++record) undo_record(*record);
  for (const Shared<Feature>& feature : step.features) {
    if (const std::optional<std::size_t> at = features_.position_of(feature->number)) features_.erase(*at);
  }
  --undo_position_;
  ++revision_;
  return &step;
}

const UndoStep* Document::redo_step() {
  if (undo_position_ >= undo_steps_.size()) return nullptr;
  const UndoStep& step = undo_steps_[undo_position_];
  for (const UndoRecord& record : step.records) redo_record(record);
  // Before the first feature with a number at least as large, so the timeline stays in ascending
  // feature number.
  for (const Shared<Feature>& feature : step.features) {
    const auto later = std::find_if(features_.begin(), features_.end(),
                                    [&](const Feature& f) { return f.number >= feature->number; });
    features_.insert(static_cast<std::size_t>(later - features_.begin()), feature);
  }
  ++undo_position_;
  ++revision_;
  return &step;
}

std::optional<std::size_t> Document::step_to_join(const std::string& group, const std::string& client_id) const {
  if (group.empty() || undo_steps_.empty()) return std::nullopt;
  const auto same_gesture = [&](const UndoStep& step) { return step.group == group && step.client_id == client_id; };
  if (same_gesture(undo_steps_.back())) return undo_steps_.size() - 1;
  // A replayed record of a gesture whose step stands apart from it (a reorder moved one of the
  // gesture's features away from the others) joins the step its replay number names, so the
  // gesture stays one step wherever its records stand in the recipe. Opening a step of its own
  // would take a number some later record of the recipe holds, and every step after it would be
  // renumbered.
  if (reserved_operation_number_ == 0) return std::nullopt;
  for (std::size_t i = undo_steps_.size(); i-- > 0;) {
    if (undo_steps_[i].operation_number == reserved_operation_number_ && same_gesture(undo_steps_[i])) return i;
  }
  return std::nullopt;
}

std::uint64_t Document::take_operation_number() {
  const std::uint64_t reserved = std::exchange(reserved_operation_number_, 0);
  // No step holds a number above the counter, so a replay that asks for its numbers in order (as
  // every replay of a recipe not reordered does) never walks the history: one walk per record made
  // replays quadratic in their length.
  const bool held = reserved <= operation_counter_ &&
                    std::any_of(undo_steps_.begin(), undo_steps_.end(),
                                [reserved](const UndoStep& step) { return step.operation_number == reserved; });
  if (reserved == 0 || held) return ++operation_counter_;
  operation_counter_ = std::max(operation_counter_, reserved);
  return reserved;
}

bool Document::carry_history(const HistoryCarry& carry) {
  const std::size_t new_at = carry.new_steps_at.value_or(carry.applied);
  if (new_at > carry.applied || carry.applied > carry.steps.size()) return false;
  std::map<std::uint64_t, std::size_t> replayed;  // replay number to place in this history
  for (std::size_t i = 0; i < undo_steps_.size(); ++i) {
    if (undo_steps_[i].operation_number != 0) replayed.emplace(undo_steps_[i].operation_number, i);
  }
  // Each carried step's replayed counterpart, or none for a timeline edit's step.
  std::vector<std::optional<std::size_t>> counterpart(carry.steps.size());
  std::vector<bool> taken(undo_steps_.size(), false);
  for (std::size_t k = 0; k < carry.steps.size(); ++k) {
    const std::uint64_t operation = carry.steps[k]->operation_number;
    if (operation == 0) continue;
    const auto found = replayed.find(operation);
    if (found == replayed.end() || taken[found->second]) return false;
    if ((found->second < undo_position_) != (k < carry.applied)) return false;
    taken[found->second] = true;
    counterpart[k] = found->second;
  }
  // A timeline edit's own step (no replay number) is no step a replay makes: it is the carried
  // history's to hold, not this one's, as when a state kept from before brings one along.
  std::vector<std::size_t> new_steps;
  for (std::size_t i = 0; i < undo_position_; ++i) {
    if (!taken[i] && undo_steps_[i].operation_number != 0) new_steps.push_back(i);
  }
  if (!new_steps.empty() && !carry.new_steps_at) return false;

  SharedList<UndoStep> history;
  std::uint64_t step_counter = carry.step_counter;
  for (std::size_t k = 0; k <= carry.steps.size(); ++k) {
    if (k == new_at) {
      for (std::size_t i : new_steps) {
        UndoStep step = undo_steps_[i];
        step.step = ++step_counter;
        history.push_back(std::move(step));
      }
    }
    if (k == carry.steps.size()) break;
    if (!counterpart[k]) {
      history.push_back(carry.steps[k]);
      continue;
    }
    UndoStep step = *carry.steps[k];
    const UndoStep& replayed_step = undo_steps_[*counterpart[k]];
    step.records = replayed_step.records;
    step.features = replayed_step.features;
    step.refusal = replayed_step.refusal;
    // A failed step that builds now (or a built one that now does not) is named as its command
    // names what it made.
    if (holds_failed_feature(*carry.steps[k]) != holds_failed_feature(replayed_step)) {
      step.command = replayed_step.command;
      step.label = replayed_step.label;
    }
    history.push_back(std::move(step));
  }
  undo_steps_ = std::move(history);
  undo_position_ = carry.applied + new_steps.size();
  step_counter_ = step_counter;
  operation_counter_ = std::max(operation_counter_, carry.operation_counter);
  features_seen_failing_.insert(carry.features_seen_failing.begin(), carry.features_seen_failing.end());
  operations_seen_failing_.insert(carry.operations_seen_failing.begin(), carry.operations_seen_failing.end());
  return true;
}

void Document::drop_redo_steps() { undo_steps_.truncate(undo_position_); }

void Document::raise_history_counters(std::uint64_t step_at_least, std::uint64_t operation_at_least) {
  step_counter_ = std::max(step_counter_, step_at_least);
  operation_counter_ = std::max(operation_counter_, operation_at_least);
}

void Document::record_rebuild_step(std::uint64_t feature, Recorded arguments_before, Recorded arguments_after,
                                   std::string command_before, std::string command_after, StepTexts texts) {
  undo::Rebuild record;
  record.rebuild_feature = feature;
  record.arguments_before = std::move(arguments_before);
  record.arguments_after = std::move(arguments_after);
  record.command_before = std::move(command_before);
  record.command_after = std::move(command_after);
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Edit feature"),
              std::move(texts.client_id), {});
}

void Document::record_roll_back(std::string marker_before, std::string marker_after, StepTexts texts) {
  undo::Rebuild record;
  record.moves_rollback = true;
  record.rollback_before = std::move(marker_before);
  record.rollback_after = std::move(marker_after);
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Roll back"),
              std::move(texts.client_id), {});
}

void Document::record_feature_move(std::uint64_t feature, std::uint64_t position_before,
                                   std::uint64_t records_behind_before, std::uint64_t position_after,
                                   StepTexts texts) {
  undo::Rebuild record;
  record.rebuild_feature = feature;
  record.moves_feature = true;
  record.position_before = position_before;
  record.records_behind_before = records_behind_before;
  record.position_after = position_after;
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Move feature"),
              std::move(texts.client_id), {});
}

void Document::record_plane_edit(std::uint64_t plane, Recorded arguments_before, Recorded arguments_after,
                                 StepTexts texts) {
  undo::Rebuild record;
  record.rebuild_plane = plane;
  record.arguments_before = std::move(arguments_before);
  record.arguments_after = std::move(arguments_after);
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Edit plane"),
              std::move(texts.client_id), {});
}

void Document::append_failed_step(StepRefusal refusal, StepTexts texts, std::string group) {
  ++revision_;
  record_step(std::vector<UndoRecord>{}, std::move(texts.command), std::move(texts.label), std::move(texts.client_id),
              std::move(group));
  UndoStep& step = undo_steps_.edit(undo_position_ - 1);
  step.refusal = std::move(refusal);
  operations_seen_failing_.insert(step.operation_number);
}

void Document::append_feature_record(Feature feature, StepTexts texts, std::string group) {
  if (feature.refusal) features_seen_failing_.insert(feature.number);
  ++revision_;
  record_step(undo::FeatureOnly{}, std::move(texts.command), label_or(std::move(texts.label), "Suppressed feature"),
              std::move(texts.client_id), std::move(group), std::move(feature));
}

}  // namespace kelvo::doc
