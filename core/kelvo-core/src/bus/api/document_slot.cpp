#include "bus/command/document_slot.hpp"

#include <algorithm>

namespace kelvo::bus {

const std::string* DocumentSlot::document_id() const { return document ? &document->id() : nullptr; }

void DocumentSlot::put_document(doc::Document next) {
  timeline.clear();
  rolled_back.reset();
  branch = CurrentBranch{};
  other_branches.clear();
  digest_mismatch.reset();
  file_path.clear();
  unsaved_authors.clear();
  lock.release();
  document.reset();
  document.emplace(std::move(next));
  ++generation;
}

namespace document_slot_detail {

// An undo straight after the redo of the same step, or a redo straight after its undo, leaves the
// document and its history as they stood before the pair: the recipe keeps neither, so a session
// that steps back and forth does not grow the recipe every rebuild and save replays.
bool cancels_last_record(const RecordList& timeline, const journal::Record& record) {
  if (timeline.size() == 0 || record.replayNumber == 0) return false;
  const journal::Record& last = timeline.back();
  const bool undo_redo = last.command == "doc.undo" && record.command == "doc.redo";
  const bool redo_undo = last.command == "doc.redo" && record.command == "doc.undo";
  return (undo_redo || redo_undo) && last.replayNumber == record.replayNumber;
}

// A jump lands on the step it names whatever moves through the history came straight before it,
// so it takes their place in the recipe: a jump there and back leaves one record, and a session
// that keeps moving through the history does not grow the recipe every rebuild and save replays.
std::size_t moves_a_jump_replaces(const RecordList& timeline, const journal::Record& record) {
  if (record.command != "doc.set_step") return 0;
  const auto moves = [](const std::string& command) {
    return command == "doc.undo" || command == "doc.redo" || command == "doc.set_step";
  };
  std::size_t run = 0;
  while (run < timeline.size() && moves(timeline[timeline.size() - 1 - run].command)) ++run;
  return run;
}

}  // namespace document_slot_detail

void append_record(RecordList& timeline, journal::Record record) {
  using namespace document_slot_detail;
  if (cancels_last_record(timeline, record)) {
    timeline.truncate(timeline.size() - 1);
    return;
  }
  timeline.truncate(timeline.size() - moves_a_jump_replaces(timeline, record));
  record.seq = timeline.size() + 1;
  timeline.push_back(std::move(record));
}

bool holds_unsaved_work_of_others(const SlotState& slot, std::string_view client_id) {
  return slot.document && std::any_of(slot.unsaved_authors.begin(), slot.unsaved_authors.end(),
                                      [&](const std::string& author) { return author != client_id; });
}

std::vector<journal::Record> plain_records(const RecordList& records) {
  return std::vector<journal::Record>(records.begin(), records.end());
}

RecordList shared_records(std::vector<journal::Record> records) {
  RecordList shared;
  for (journal::Record& record : records) shared.push_back(std::move(record));
  return shared;
}

namespace document_slot_detail {

void raise_over_records(const RecordList& records, std::pair<std::uint64_t, std::uint64_t>& highest) {
  for (const journal::Record& record : records) {
    highest.first = std::max(highest.first, record.feature);
    for (std::uint64_t body : record.bodies) highest.second = std::max(highest.second, body);
  }
}

}  // namespace document_slot_detail

std::pair<std::uint64_t, std::uint64_t> highest_numbers_over_branches(const SlotState& slot) {
  using namespace document_slot_detail;
  std::pair<std::uint64_t, std::uint64_t> highest{0, 0};
  raise_over_records(slot.timeline, highest);
  if (slot.rolled_back) raise_over_records(slot.rolled_back->held_records, highest);
  raise_over_records(slot.branch.base, highest);
  for (const Branch& other : slot.other_branches) {
    raise_over_records(other.base, highest);
    raise_over_records(other.operations, highest);
  }
  return highest;
}

void DocumentSlot::raise_counters_over_branches() {
  if (!document) return;
  const auto [feature, body] = highest_numbers_over_branches(*this);
  document->raise_number_marks(doc::FeatureNumber{feature}, doc::BodyNumber{body});
  // A held record's step comes back under its own numbers when the marker passes it, so no step
  // made meanwhile may take them.
  if (rolled_back) {
    std::uint64_t step = 0;
    std::uint64_t operation = 0;
    for (const journal::Record& held : rolled_back->held_records) operation = std::max(operation, held.replayNumber);
    for (const doc::UndoStep& held : rolled_back->held_steps) {
      step = std::max(step, held.step);
      operation = std::max(operation, held.operation_number);
    }
    document->raise_history_counters(step, operation);
    document->raise_kind_counters(rolled_back->kind_counters);
  }
}

}  // namespace kelvo::bus
