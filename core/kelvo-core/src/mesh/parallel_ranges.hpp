#pragma once
// Work over a run of indices split into contiguous ranges that run at once. Each range writes only
// its own slots, so what comes out is the same bytes on one core or many.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include "mesh/stopping.hpp"

namespace kelvo::mesh::parallel {

// How many ranges `count` indices are split into: at most one per core, none below `smallest`
// indices (below that a thread costs more than it saves).
inline std::size_t range_count(std::size_t count, std::size_t smallest) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(count / std::max<std::size_t>(smallest, 1), 1, cores);
}

// `work(range, begin, end)` for each of range_count(count, smallest) ranges over [0, count), in
// order, the first on the calling thread, the others each on a thread of its own under the calling
// thread's limit, whose budget counts their time. The first failure, in range order, is thrown
// once every range has stopped: the work reads the caller's data until then.
template <class Work>
void for_ranges(std::size_t count, std::size_t smallest, const Work& work) {
  const std::size_t ranges = range_count(count, smallest);
  if (ranges <= 1) {
    work(std::size_t{0}, std::size_t{0}, count);
    return;
  }
  const auto bound = [&](std::size_t range) { return count * range / ranges; };
  std::vector<std::future<void>> running;
  running.reserve(ranges - 1);
  std::exception_ptr failure;
  WorkLimit* const limit = lent_work_limit();
  try {
    for (std::size_t range = 1; range < ranges; ++range) {
      running.push_back(std::async(std::launch::async, [&work, limit, range, from = bound(range), to = bound(range + 1)] {
        const WorkShareThread share(limit);
        work(range, from, to);
      }));
    }
    work(std::size_t{0}, std::size_t{0}, bound(1));
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::future<void>& range : running) {
    try {
      range.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Sorted as std::sort sorts: each range on its own, then neighbours merged pairwise. Elements the
// order cannot tell apart may land in another order than std::sort's, so it is for orders where
// such elements are equal in every byte.
template <class Iterator, class Less>
void sort(Iterator first, Iterator last, const Less& less) {
  const std::size_t count = static_cast<std::size_t>(last - first);
  const std::size_t ranges = range_count(count, 65536);
  if (ranges <= 1) {
    std::sort(first, last, less);
    return;
  }
  std::vector<std::size_t> bound(ranges + 1);
  for (std::size_t range = 0; range <= ranges; ++range) bound[range] = count * range / ranges;
  for_ranges(ranges, 1, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t range = from; range < to; ++range) std::sort(first + bound[range], first + bound[range + 1], less);
  });
  for (std::size_t width = 1; width < ranges; width *= 2) {
    const std::size_t pairs = (ranges + 2 * width - 1) / (2 * width);
    for_ranges(pairs, 1, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t pair = from; pair < to; ++pair) {
        const std::size_t low = pair * 2 * width;
        const std::size_t middle = std::min(low + width, ranges);
        const std::size_t high = std::min(low + 2 * width, ranges);
        std::inplace_merge(first + bound[low], first + bound[middle], first + bound[high], less);
      }
    });
  }
}

}  // namespace kelvo::mesh::parallel
