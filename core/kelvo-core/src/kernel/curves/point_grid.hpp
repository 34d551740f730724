#pragma once
// Items filed under the cells of a square grid, so that the items near a point are found without
// a walk over all of them: the repeat checks of a view's curves ask this once per curve, and a walk
// made them grow with the square of the view. Only a yes or no leaves a lookup, never an order, so
// the hash map's order reaches no result.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelvo::kernel {

class PointGrid {
 public:
  explicit PointGrid(double cell) : cell_(cell) {}

  double cell() const { return cell_; }

  // The column (or row) of a finite coordinate. Far coordinates share the outermost cells, which
  // keeps every lookup sound and only makes those cells crowded.
  std::int64_t column(double coordinate) const {
    constexpr double kOutermost = 1e15;
    return static_cast<std::int64_t>(std::floor(std::clamp(coordinate / cell_, -kOutermost, kOutermost)));
  }

  void file(std::int64_t column, std::int64_t row, std::uint32_t item) { cells_[key(column, row)].push_back(item); }

  // `test` over the items of the cells from (first_column, first_row) to (last_column, last_row);
  // true as soon as one passes. Items filed twice may be tested twice.
  template <class Test>
  bool any_in(std::int64_t first_column, std::int64_t first_row, std::int64_t last_column, std::int64_t last_row,
              const Test& test) const {
    for (std::int64_t column = first_column; column <= last_column; ++column) {
      for (std::int64_t row = first_row; row <= last_row; ++row) {
        const auto found = cells_.find(key(column, row));
        if (found == cells_.end()) continue;
        if (std::any_of(found->second.begin(), found->second.end(), test)) return true;
      }
    }
    return false;
  }

 private:
  struct KeyHash {
    std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ull >> 17); }
  };

  // Columns are within +-1e15 < 2^50 but only their low 32 bits are kept: cells 2^32 apart share a
  // key, which again only crowds them.
  static std::uint64_t key(std::int64_t column, std::int64_t row) {
    return (static_cast<std::uint64_t>(column) << 32) ^ (static_cast<std::uint64_t>(row) & 0xFFFFFFFFull);
  }

  double cell_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>, KeyHash> cells_;
};

}  // namespace kelvo::kernel
