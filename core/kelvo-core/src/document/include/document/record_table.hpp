#pragma once
// The records of one kind, in ascending number, with the counter new numbers of the kind are
// taken from. Lookups by number and by id text are binary searches; an id text finds a record only
// when it is the record's own id spelled exactly (bd:01 never finds bd:1). Numbers are unique: a
// record put in over an existing number takes its place. The counter holds the highest number
// issued and only grows: taking a number raises it, and so does putting in a record above it, so
// no record can ever hold a number the counter could hand out again.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "document/shared_list.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

template <typename T, EntityKind Kind>
class RecordTable {
public:
  static constexpr EntityKind kind = Kind;
  using const_iterator = typename SharedList<T>::const_iterator;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const T& operator[](std::size_t i) const { return records_[i]; }
  const T& front() const { return records_.front(); }
  const T& back() const { return records_.back(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

  const T* find(std::uint64_t number) const {
    const std::size_t at = place_of(number);
    return at < size() && records_[at].number == number ? &records_[at] : nullptr;
  }
  const T* find(RecordNumber<Kind> number) const { return find(number.value); }
  const T* find(std::string_view id) const {
    const std::optional<EntityId> parsed = parse_entity_id(id);
    if (!parsed || parsed->kind != Kind) return nullptr;
    const T* record = find(parsed->index);
    return record && has_id(*record, id) ? record : nullptr;
  }
  std::optional<std::size_t> index_of(std::uint64_t number) const {
    const std::size_t at = place_of(number);
    if (at < size() && records_[at].number == number) return at;
    return std::nullopt;
  }

  // The record as it is now, for a before-image; null when no record has the number.
  Shared<T> share(std::uint64_t number) const {
    const std::optional<std::size_t> at = index_of(number);
    return at ? records_.share(*at) : nullptr;
  }

  // Changes the record with the number through `change(T&)`; false, calling nothing, when there
  // is none. The record's number must stay what it was.
  template <typename Change>
  bool edit(std::uint64_t number, Change&& change) {
    const std::optional<std::size_t> at = index_of(number);
    if (!at) return false;
    edit_at(*at, std::forward<Change>(change));
    return true;
  }
  template <typename Change>
  bool edit(std::string_view id, Change&& change) {
    const T* record = find(id);
    return record && edit(record->number, std::forward<Change>(change));
  }
  template <typename Change>
  void edit_at(std::size_t i, Change&& change) {
    T& record = records_.edit(i);
    const std::uint64_t number = record.number;
    std::forward<Change>(change)(record);
    if (record.number != number) {
      record.number = number;
      throw std::logic_error("a record's number never changes");
    }
  }
  // Changes every record `wanted` picks, in number order; how many it picked.
  template <typename Wanted, typename Change>
  std::size_t edit_where(Wanted&& wanted, Change&& change) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size(); ++i) {
      if (!wanted(records_[i])) continue;
      edit_at(i, change);
      ++changed;
    }
    return changed;
  }

  // Puts the record in at its place by number, over the record with the same number if there is
  // one, and raises the counter to its number.
  const T& put(Shared<T> record) {
    const std::uint64_t number = record->number;
    const std::size_t at = place_of(number);
    if (at < size() && records_[at].number == number) records_.erase(at);
    records_.insert(at, std::move(record));
    raise_counter(number);
    return records_[at];
  }
  const T& put(T record) { return put(share_record(std::move(record))); }

  // The removed record; null when no record had the number.
  Shared<T> erase(std::uint64_t number) {
    const std::optional<std::size_t> at = index_of(number);
    return at ? records_.erase(*at) : nullptr;
  }

  // Removes every record; the counter stays.
  void clear() { records_.clear(); }

  std::uint64_t counter() const { return counter_; }
  // The number a new record of the kind takes: one above the counter, or while a replayed record's
  // own numbers are reserved below it (see reserve_from), the next of those no record holds.
  std::uint64_t take_number() {
    if (reserved_ != 0 && reserved_ <= counter_ && !find(reserved_)) return reserved_++;
    reserved_ = 0;
    return ++counter_;
  }
  void raise_counter(std::uint64_t at_least) { counter_ = std::max(counter_, at_least); }
  // A replayed record asks for the numbers it was first given, from `first` on. Above the counter
  // the counter is raised to just below it. Below it, the record stands after records given later
  // numbers (a reorder, or a rollback marker with records made at it, put it there), and takes its
  // own while no record holds them: the records after it name those. Until end_reservation.
  void reserve_from(std::uint64_t first) {
    if (first > counter_) {
      raise_counter(first - 1);
    } else if (first != 0 && !find(first)) {
      reserved_ = first;
    }
  }
  void end_reservation() { reserved_ = 0; }

  // The records alone, for undo to keep a whole list and put it back; the counter stays.
  const SharedList<T>& records() const { return records_; }
  void restore_records(SharedList<T> records) {
    records_ = std::move(records);
    if (!records_.empty()) raise_counter(records_.back().number);
  }

  static std::string id_text(const T& record) {
    if constexpr (requires { record.id; }) {
      return record.id;
    } else {
      return format_entity_id(make_entity_id(Kind, record.number));
    }
  }
  static bool has_id(const T& record, std::string_view id) {
    if constexpr (requires { record.id; }) {
      return record.id == id;
    } else {
      return format_entity_id(make_entity_id(Kind, record.number)) == id;
    }
  }

  // Compared by records; the counters are not part of the value.
  bool operator==(const RecordTable& other) const { return records_ == other.records_; }

private:
  // The first position whose number is not below `number`.
  std::size_t place_of(std::uint64_t number) const {
    const auto at = std::partition_point(records_.begin(), records_.end(),
                                         [number](const T& record) { return record.number < number; });
    return static_cast<std::size_t>(at - records_.begin());
  }

  SharedList<T> records_;
  std::uint64_t counter_ = 0;
  std::uint64_t reserved_ = 0;  // the next number reserved below the counter; 0 for none
};

}  // namespace kelvo::doc
