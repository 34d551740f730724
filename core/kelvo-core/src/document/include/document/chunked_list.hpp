#pragma once
// A list of plain values kept in fixed chunks that copies share. Copying the list copies a pointer
// per chunk; changing a value copies the one chunk it lies in when another copy still holds it.
// A list copied for every version of something that changes a few of its values at a time (the
// element names of a body through hundreds of edits) so costs each version what it changed.
//
// Values are read through const access only and changed through `edit`: a read must never copy.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kelvo/index_iterator.hpp"

namespace kelvo::doc {

template <typename T, std::size_t ChunkSize = 32>
class ChunkedList {
  using Chunk = std::vector<T>;

public:
  using const_iterator = IndexIterator<ChunkedList, T>;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return (*chunks_[i / ChunkSize])[i % ChunkSize]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ChunkedList::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  // The value at `i`, its chunk made this list's own first.
  T& edit(std::size_t i) { return own(i / ChunkSize)[i % ChunkSize]; }
  T& emplace_back() {
    resize(size_ + 1);
    return edit(size_ - 1);
  }
  void push_back(T value) { emplace_back() = std::move(value); }
  // Grows with default values, or keeps the first `count`.
  void resize(std::size_t count) {
    const std::size_t chunks = (count + ChunkSize - 1) / ChunkSize;
    if (count < size_) {
      chunks_.resize(chunks);
      if (count % ChunkSize != 0) own(chunks - 1).resize(count % ChunkSize);
      size_ = count;
      return;
    }
    while (size_ < count) {
      const std::size_t in_last = size_ % ChunkSize;
      if (in_last == 0) {
        auto chunk = std::make_shared<Chunk>();
        chunk->reserve(ChunkSize);
        chunks_.push_back(std::move(chunk));
      }
      Chunk& last = own(chunks_.size() - 1);
      const std::size_t grown = std::min(ChunkSize, in_last + (count - size_));
      last.resize(grown);
      size_ += grown - in_last;
    }
  }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

  // Compared value by value; chunks the two share are equal without a look.
  bool operator==(const ChunkedList& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      if (chunks_[c] != other.chunks_[c] && *chunks_[c] != *other.chunks_[c]) return false;
    }
    return true;
  }

private:
  Chunk& own(std::size_t chunk) {
    std::shared_ptr<Chunk>& held = chunks_[chunk];
    if (held.use_count() > 1) {
      auto copy = std::make_shared<Chunk>();
      copy->reserve(ChunkSize);
      copy->assign(held->begin(), held->end());
      held = std::move(copy);
    }
    return *held;
  }

  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace kelvo::doc
