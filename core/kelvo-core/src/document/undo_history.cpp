// The undo history of a document: recording a step, moving back and forward over steps, carrying
// the history across a rebuild, and the steps of changes to the timeline itself.
#include <algorithm>

#include "base/build_info.hpp"
#include "document/document.hpp"

namespace kelvo::doc {
namespace {

bool is_rebuild_only(const std::vector<UndoRecord>& records) {
  return records.size() == 1 && records.front().kind() == UndoKind::rebuild;
}

std::string label_or(std::string label, const char* fallback) { return label.empty() ? std::string(fallback) : label; }

Shared<UndoStep> step_from_saved(SavedRebuildStep saved) {
  UndoStep step;
  step.command = std::move(saved.command);
  step.label = std::move(saved.label);
  step.client_id = std::move(saved.client_id);
  step.at = std::move(saved.at);
  step.records.emplace_back(std::move(saved.record));
  step.commands = 1;
  return share_record(std::move(step));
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
  if (!group.empty() && !undo_steps_.empty() && undo_steps_.back().group == group &&
      undo_steps_.back().client_id == client_id) {
    UndoStep& newest = undo_steps_.edit(undo_steps_.size() - 1);
    std::move(records.begin(), records.end(), std::back_inserter(newest.records));
    ++newest.commands;
    if (added) newest.features.push_back(std::move(added));
    undo_position_ = undo_steps_.size();
    return;
  }
  UndoStep step;
  step.step = ++step_counter_;
  step.operation_number = is_rebuild_only(records) ? 0 : ++operation_counter_;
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

std::vector<SavedRebuildStep> Document::save_rebuild_steps() const {
  std::vector<SavedRebuildStep> saved;
  std::uint64_t edit_steps = 0;
  for (std::size_t i = 0; i < undo_steps_.size(); ++i) {
    const UndoStep& step = undo_steps_[i];
    const undo::Rebuild* rebuild = step.rebuild_record();
    if (!rebuild) {
      ++edit_steps;
      continue;
    }
    saved.push_back({edit_steps, i < undo_position_, *rebuild, step.command, step.label, step.client_id, step.at});
  }
  return saved;
}

std::vector<SavedStepText> Document::save_undo_step_texts() const {
  std::vector<SavedStepText> texts;
  for (const UndoStep& step : undo_steps_) {
    if (step.rebuild_record()) continue;
    texts.push_back({step.command, step.at, step.features.empty() ? 0 : step.features.front()->number});
  }
  return texts;
}

void Document::restore_undo_step_texts(std::vector<SavedStepText> texts) {
  if (texts.empty()) return;
  std::vector<std::size_t> edit_steps;  // positions in the history
  for (std::size_t i = 0; i < undo_steps_.size(); ++i) {
    if (!undo_steps_[i].rebuild_record()) edit_steps.push_back(i);
  }
  const auto stamp = [this](std::size_t step, const std::string& at) { undo_steps_.edit(step).at = at; };
  std::vector<bool> used(texts.size(), false);
  std::vector<bool> matched(edit_steps.size(), false);
  // First the entry at the step's own place, when it is plainly the same command or feature.
  for (std::size_t i = 0; i < std::min(edit_steps.size(), texts.size()); ++i) {
    const UndoStep& step = undo_steps_[edit_steps[i]];
    const SavedStepText& text = texts[i];
    const bool same_feature =
        text.feature != 0 && !step.features.empty() && step.features.front()->number == text.feature;
    if (step.command == text.command || same_feature) {
      stamp(edit_steps[i], text.at);
      used[i] = true;
      matched[i] = true;
    }
  }
  // Then, for the steps left, the first unused entry of the same command.
  for (std::size_t i = 0; i < edit_steps.size(); ++i) {
    if (matched[i]) continue;
    for (std::size_t j = 0; j < texts.size(); ++j) {
      if (used[j] || texts[j].command != undo_steps_[edit_steps[i]].command) continue;
      stamp(edit_steps[i], texts[j].at);
      used[j] = true;
      break;
    }
  }
}

void Document::reinsert_rebuild_steps(std::vector<SavedRebuildStep> saved) {
  if (saved.empty()) return;
  SharedList<UndoStep> history;
  std::uint64_t applied_inserted = 0;
  std::size_t next = 0;
  const auto insert_saved = [&](SavedRebuildStep& entry) {
    if (entry.before_current) ++applied_inserted;
    history.push_back(step_from_saved(std::move(entry)));
  };
  for (std::size_t j = 0; j <= undo_steps_.size(); ++j) {
    while (next < saved.size() && saved[next].position == j) insert_saved(saved[next++]);
    if (j < undo_steps_.size()) history.push_back(undo_steps_.share(j));
  }
  // Entries out of order, or past the last step, go at the end in list order.
  while (next < saved.size()) insert_saved(saved[next++]);
  undo_steps_ = std::move(history);
  for (std::size_t i = 0; i < undo_steps_.size(); ++i) {
    if (undo_steps_[i].step != i + 1) undo_steps_.edit(i).step = i + 1;
  }
  step_counter_ = undo_steps_.size();
  undo_position_ += applied_inserted;
}

void Document::drop_redo_steps() { undo_steps_.truncate(undo_position_); }

std::uint64_t Document::applied_edit_steps() const {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < undo_position_ && i < undo_steps_.size(); ++i) {
    if (!undo_steps_[i].rebuild_record()) ++count;
  }
  return count;
}

void Document::record_rebuild_step(std::uint64_t feature, json arguments_before, json arguments_after,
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

void Document::record_feature_move(std::uint64_t feature, std::uint64_t position_before, std::uint64_t position_after,
                                   StepTexts texts) {
  undo::Rebuild record;
  record.rebuild_feature = feature;
  record.moves_feature = true;
  record.position_before = position_before;
  record.position_after = position_after;
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Move feature"),
              std::move(texts.client_id), {});
}

void Document::record_plane_edit(std::uint64_t plane, json arguments_before, json arguments_after, StepTexts texts) {
  undo::Rebuild record;
  record.rebuild_plane = plane;
  record.arguments_before = std::move(arguments_before);
  record.arguments_after = std::move(arguments_after);
  ++revision_;
  record_step(std::move(record), std::move(texts.command), label_or(std::move(texts.label), "Edit plane"),
              std::move(texts.client_id), {});
}

void Document::append_feature_record(Feature feature, StepTexts texts, std::string group) {
  ++revision_;
  record_step(undo::FeatureOnly{}, std::move(texts.command), label_or(std::move(texts.label), "Suppressed feature"),
              std::move(texts.client_id), std::move(group), std::move(feature));
}

}  // namespace kelvo::doc
