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
}

}  // namespace kelvo::bus
