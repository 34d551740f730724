#pragma once
// Sorts that count themselves as they go, so that work sorting a large mesh's edges or faces asks
// its bounds between blocks (stopping.hpp). Edge keys sorted by 16-bit digits, lowest first,
// skipping a digit all keys share: a few linear passes where a comparison sort of every edge was
// the larger part of the work that needs it.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/stopping.hpp"

namespace kelvo::mesh {

// Ascending; `scratch` is reused between calls. False, the keys in no order, once `gauge` says to
// stop; each key is counted as `units` of it.
inline bool sort_keys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, WorkGauge* gauge,
                      std::uint64_t units = 1) {
  if (keys.size() < 1024) {
    std::sort(keys.begin(), keys.end());
    return true;
  }
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  const auto each_block = [&](auto&& run) {
    for (std::size_t from = 0; from < keys.size(); from += kBlock) {
      const std::size_t to = std::min(keys.size(), from + kBlock);
      if (gauge && gauge->step(units * (to - from))) return false;
      run(from, to);
    }
    return true;
  };
  scratch.resize(keys.size());
  std::vector<std::size_t> count(std::size_t{1} << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    if (!each_block([&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) ++count[(keys[i] >> shift) & 0xFFFF];
        })) {
      return false;
    }
    if (count[(keys[0] >> shift) & 0xFFFF] == keys.size()) continue;
    std::size_t next = 0;
    for (std::size_t& c : count) next += std::exchange(c, next);
    if (!each_block([&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) scratch[count[(keys[i] >> shift) & 0xFFFF]++] = keys[i];
        })) {
      return false;
    }
    keys.swap(scratch);
  }
  return true;
}

// Sorted as std::stable_sort sorts: each block on its own, then neighbours merged, every block and
// merge counted first as `units` per element on `step`, which answers true to stop. False once it
// has, the range then in no order.
template <class Iterator, class Less, class Step>
bool stable_sort_counted(Iterator first, Iterator last, const Less& less, const Step& step, std::uint64_t units) {
  const std::size_t count = static_cast<std::size_t>(last - first);
  constexpr std::size_t kBlock = std::size_t{1} << 14;
  for (std::size_t from = 0; from < count; from += kBlock) {
    const std::size_t to = std::min(count, from + kBlock);
    if (step(units * (to - from))) return false;
    std::stable_sort(first + from, first + to, less);
  }
  for (std::size_t width = kBlock; width < count; width *= 2) {
    for (std::size_t low = 0; low + width < count; low += 2 * width) {
      const std::size_t high = std::min(count, low + 2 * width);
      if (step(units * (high - low) / 8)) return false;
      std::inplace_merge(first + low, first + low + width, first + high, less);
    }
  }
  return true;
}

}  // namespace kelvo::mesh
