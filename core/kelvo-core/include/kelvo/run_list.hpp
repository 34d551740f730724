#pragma once
// A list of values held in runs that copies, and the versions a change makes of it, share.
//
// A list built whole is cut into runs where its values say so, not where their positions fall: a
// run ends after a value whose hash picks it (about one in 16, a run at least 4 and at most 64
// long). A later version of the list that inserts or removes a few values in its middle so cuts
// the same runs around them, and `share_runs_of` makes those runs the very ones the earlier
// version holds. The element lists of a body cut hundreds of times, each cut leaving most of its
// faces, edges and vertices as they were but shifting their positions, so cost each version what
// the cut changed, where positional chunks would all shift past the first change.
//
// Values are read through const access and changed through `edit`, `push_back` and `assign`; a
// change copies the one run it touches while another list still holds it, and a read never copies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvo/index_iterator.hpp"

namespace kelvo {

template <typename T, typename Hash = std::hash<T>>
class RunList {
  using Values = std::vector<T>;
  struct Run {
    std::size_t start = 0;
    std::shared_ptr<Values> values;
  };

public:
  static constexpr std::size_t min_run = 4;
  static constexpr std::size_t max_run = 64;

  using value_type = T;
  using size_type = std::size_t;

  using const_iterator = IndexIterator<RunList, T>;
  using iterator = const_iterator;

  RunList() = default;
  RunList(std::vector<T> values) { cut(std::move(values)); }  // NOLINT(google-explicit-constructor)
  RunList(std::initializer_list<T> values) : RunList(std::vector<T>(values)) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const {
    const Run& run = run_of(i);
    return (*run.values)[i - run.start];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("RunList::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return runs_.back().values->back(); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  std::vector<T> to_vector() const {
    std::vector<T> values;
    values.reserve(size_);
    for (const Run& run : runs_) values.insert(values.end(), run.values->begin(), run.values->end());
    return values;
  }

  // The value at `i`, its run made this list's own first.
  T& edit(std::size_t i) {
    Run& run = runs_[static_cast<std::size_t>(&run_of(i) - runs_.data())];
    return own(run)[i - run.start];
  }
  void push_back(T value) {
    if (runs_.empty() || runs_.back().values->size() >= max_run) {
      runs_.push_back({size_, std::make_shared<Values>()});
    }
    own(runs_.back()).push_back(std::move(value));
    ++size_;
  }
  void assign(std::size_t count, const T& value) { cut(std::vector<T>(count, value)); }
  void clear() {
    runs_.clear();
    size_ = 0;
  }

  // Holds the runs of `earlier` this list has the same values in, in place of its own.
  void share_runs_of(const RunList& earlier) {
    if (earlier.runs_.empty() || runs_.empty()) return;
    std::unordered_map<std::size_t, const Run*> held;
    held.reserve(earlier.runs_.size());
    for (const Run& run : earlier.runs_) held.emplace(hash_of(*run.values), &run);
    for (Run& run : runs_) {
      const auto found = held.find(hash_of(*run.values));
      if (found == held.end() || found->second->values == run.values) continue;
      if (*found->second->values == *run.values) run.values = found->second->values;
    }
  }

  // Compared value by value; runs the two share are equal without a look.
  bool operator==(const RunList& other) const {
    if (size_ != other.size_) return false;
    if (runs_.size() == other.runs_.size()) {
      bool same = true;
      for (std::size_t r = 0; same && r < runs_.size(); ++r) same = runs_[r].values == other.runs_[r].values;
      if (same) return true;
    }
    return std::equal(begin(), end(), other.begin());
  }

private:
  static std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
  }
  static std::size_t hash_of(const Values& values) {
    std::uint64_t h = values.size();
    for (const T& value : values) h = mixed(h ^ static_cast<std::uint64_t>(Hash{}(value)));
    return static_cast<std::size_t>(h);
  }

  void cut(std::vector<T> values) {
    runs_.clear();
    size_ = values.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::size_t length = i + 1 - start;
      const bool picked = (mixed(static_cast<std::uint64_t>(Hash{}(values[i]))) & 15U) == 0;
      if ((length >= min_run && picked) || length == max_run || i + 1 == values.size()) {
        auto run = std::make_shared<Values>(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(start)),
                                            std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(i + 1)));
        runs_.push_back({start, std::move(run)});
        start = i + 1;
      }
    }
  }

  const Run& run_of(std::size_t i) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), i, [](std::size_t at, const Run& run) { return at < run.start; });
    return *(after - 1);
  }

  static Values& own(Run& run) {
    if (run.values.use_count() > 1) run.values = std::make_shared<Values>(*run.values);
    return *run.values;
  }

  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

}  // namespace kelvo
