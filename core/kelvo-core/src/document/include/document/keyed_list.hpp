#pragma once
// A list in an order of its own (the timeline's features, the parameters as the user ordered
// them) with a sorted index on one member of its records, so that a lookup by that key is a
// binary search. A key may be held twice; a lookup finds the first holder in list order. Copies
// share the records and the index until one of them changes, as in `SharedList`.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/shared_list.hpp"

namespace kelvo::doc {

template <typename T, auto KeyMember>
class KeyedList {
public:
  using Key = std::remove_cvref_t<decltype(std::declval<const T&>().*KeyMember)>;
  using const_iterator = typename SharedList<T>::const_iterator;

  KeyedList() = default;
  KeyedList(std::initializer_list<T> values) {
    for (const T& value : values) push_back(value);
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T& front() const { return items_.front(); }
  const T& back() const { return items_.back(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  // The position of the first record in list order with the key.
  std::optional<std::size_t> position_of(const Key& key) const {
    if (!index_) return std::nullopt;
    const auto at = std::lower_bound(index_->begin(), index_->end(), Entry{key, 0});
    if (at == index_->end() || !(at->first == key)) return std::nullopt;
    return at->second;
  }
  const T* find(const Key& key) const {
    const std::optional<std::size_t> at = position_of(key);
    return at ? &items_[*at] : nullptr;
  }
  Shared<T> share(std::size_t i) const { return items_.share(i); }

  // Changes the record at `i` through `change(T&)`; the index follows a changed key.
  template <typename Change>
  void edit_at(std::size_t i, Change&& change) {
    T& record = items_.edit(i);
    Key key = record.*KeyMember;
    std::forward<Change>(change)(record);
    if (!(record.*KeyMember == key)) {
      unindex(key, i);
      index(record.*KeyMember, i);
    }
  }
  // The first record with the key; false when none has it.
  template <typename Change>
  bool edit(const Key& key, Change&& change) {
    const std::optional<std::size_t> at = position_of(key);
    if (at) edit_at(*at, std::forward<Change>(change));
    return at.has_value();
  }

  void insert(std::size_t i, Shared<T> record) {
    Index& entries = own_index();
    for (Entry& entry : entries) {
      if (entry.second >= i) ++entry.second;
    }
    index(record.get()->*KeyMember, i);
    items_.insert(i, std::move(record));
  }
  void push_back(Shared<T> record) { insert(size(), std::move(record)); }
  void push_back(T value) { push_back(share_record(std::move(value))); }
  Shared<T> erase(std::size_t i) {
    unindex(items_[i].*KeyMember, i);
    for (Entry& entry : own_index()) {
      if (entry.second > i) --entry.second;
    }
    return items_.erase(i);
  }
  void assign(std::vector<T> values) {
    items_.clear();
    index_.reset();
    for (T& value : values) push_back(std::move(value));
  }

  bool operator==(const KeyedList& other) const { return items_ == other.items_; }

private:
  using Entry = std::pair<Key, std::size_t>;
  using Index = std::vector<Entry>;  // by key, then by position

  Index& own_index() { return own_shared(index_); }
  void index(const Key& key, std::size_t i) {
    Index& entries = own_index();
    Entry entry{key, i};
    entries.insert(std::upper_bound(entries.begin(), entries.end(), entry), std::move(entry));
  }
  void unindex(const Key& key, std::size_t i) {
    Index& entries = own_index();
    const auto at = std::lower_bound(entries.begin(), entries.end(), Entry{key, i});
    if (at != entries.end() && at->first == key && at->second == i) entries.erase(at);
  }

  SharedList<T> items_;
  std::shared_ptr<Index> index_;
};

}  // namespace kelvo::doc
