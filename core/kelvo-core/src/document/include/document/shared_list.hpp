#pragma once
// Copy-on-write lists of shared records. Copying a list shares its slots and its records; the
// first change through either copy gives that copy slots of its own, and a record is copied only
// when it is changed while something else (an undo step, another copy of the document) still
// holds it. A document copy therefore costs a pointer per list, and an edit costs the records it
// changes plus, at most once per copy, the slots of the list it changes.
//
// Reading never copies. A reference read from a list is valid until that list next changes.
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace kelvo::doc {

// A record as an undo step or another copy of the document keeps it: it never changes again.
template <typename T>
using Shared = std::shared_ptr<const T>;

// The object `shared` points at, made this holder's own first: a new one when there is none, a
// copy when another holder shares it.
template <typename T>
T& own_shared(std::shared_ptr<T>& shared) {
  if (!shared) {
    shared = std::make_shared<T>();
  } else if (shared.use_count() > 1) {
    shared = std::make_shared<T>(*shared);
  }
  return *shared;
}

// Every record a list holds is made mutable and only handed out const, so a list that holds the
// last reference to one may change it in place.
template <typename T>
Shared<T> share_record(T value) {
  return std::make_shared<T>(std::move(value));
}

template <typename T>
class SharedList {
  using Slot = std::shared_ptr<T>;
  using Slots = std::vector<Slot>;

public:
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    explicit const_iterator(typename Slots::const_iterator at) : at_(at) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    bool operator==(const const_iterator&) const = default;
    auto operator<=>(const const_iterator&) const = default;

  private:
    typename Slots::const_iterator at_;
  };

  SharedList() = default;
  SharedList(std::initializer_list<T> values) {
    for (const T& value : values) push_back(share_record(value));
  }

  std::size_t size() const { return slots_ ? slots_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return *(*slots_)[i]; }
  const T& front() const { return *slots_->front(); }
  const T& back() const { return *slots_->back(); }
  const_iterator begin() const { return const_iterator(view().begin()); }
  const_iterator end() const { return const_iterator(view().end()); }

  // The record at `i` as it is now, for a before-image that later changes must not reach.
  Shared<T> share(std::size_t i) const { return (*slots_)[i]; }

  // The record at `i`, made this list's own first.
  T& edit(std::size_t i) {
    Slot& slot = own()[i];
    if (slot.use_count() > 1) slot = std::make_shared<T>(*slot);
    return *slot;
  }

  // A shared record goes in as it is: it is copied only if it is changed here later.
  void insert(std::size_t i, Shared<T> record) {
    Slots& slots = own();
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(i), std::const_pointer_cast<T>(std::move(record)));
  }
  void push_back(Shared<T> record) { own().push_back(std::const_pointer_cast<T>(std::move(record))); }
  void push_back(T value) { push_back(share_record(std::move(value))); }
  // The removed record.
  Shared<T> erase(std::size_t i) {
    Slots& slots = own();
    Shared<T> removed = std::move(slots[i]);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
    return removed;
  }
  // Keeps the first `count` records.
  void truncate(std::size_t count) {
    if (count < size()) own().resize(count);
  }
  void clear() { slots_.reset(); }

  // Compared record by record, by value.
  bool operator==(const SharedList& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
      if ((*slots_)[i] != (*other.slots_)[i] && !((*this)[i] == other[i])) return false;
    }
    return true;
  }

private:
  const Slots& view() const {
    static const Slots none;
    return slots_ ? *slots_ : none;
  }
  Slots& own() { return own_shared(slots_); }

  std::shared_ptr<Slots> slots_;
};

}  // namespace kelvo::doc
