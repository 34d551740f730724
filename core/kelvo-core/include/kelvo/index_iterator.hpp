/*
 * Pairs a pointer to a list with a position: moving changes only the number, and each read goes
 * back through the list's own `operator[]`.
 */
#pragma once
// The iterator of a list read by position (`list[i]`) whose values lie in pieces that versions of
// it share, not in one array.
#include <compare>
#include <cstddef>
#include <iterator>

namespace kelvo {

// `List` must give a const `operator[]` that returns a reference to a stored value, since
// `operator->` takes its address.
template <typename List, typename T>
class IndexIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  IndexIterator() = default;
  IndexIterator(const List* list, std::size_t at) : list_(list), at_(at) {}

  reference operator*() const { return (*list_)[at_]; }
  pointer operator->() const { return &(*list_)[at_]; }
  // A negative n wraps when made unsigned and the sum wraps back: position 5 with n = -2 reads 3.
  reference operator[](difference_type n) const { return (*list_)[at_ + static_cast<std::size_t>(n)]; }
  IndexIterator& operator++() {
    ++at_;
    return *this;
  }
  IndexIterator operator++(int) { return IndexIterator(list_, at_++); }
  IndexIterator& operator--() {
    --at_;
    return *this;
  }
  IndexIterator operator--(int) { return IndexIterator(list_, at_--); }
  IndexIterator& operator+=(difference_type n) {
    at_ += static_cast<std::size_t>(n);
    return *this;
  }
  IndexIterator& operator-=(difference_type n) {
    at_ -= static_cast<std::size_t>(n);
    return *this;
  }
  friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
  friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
  friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
  // Both positions turn signed before subtracting, so 2 minus 5 gives -3.
  friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  // Compares positions alone, so both iterators must belong to the same list.
  bool operator==(const IndexIterator& other) const { return at_ == other.at_; }
  auto operator<=>(const IndexIterator& other) const { return at_ <=> other.at_; }

private:
  // Not owned: the list must outlive the iterator. Null after default construction, when nothing
  // may be read.
  const List* list_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace kelvo
