/*
 * Keeps one low-to-high span per line, storing the first as given and stretching it to cover each
 * later one.
 */
#include "kernel/line_span_map.hpp"

#include <algorithm>

namespace kelvo::kernel {

void LineSpanMap::widen(std::uint32_t line, std::uint32_t low, std::uint32_t high) {
  const auto [entry, inserted] = try_emplace(line, LineSpan{low, high});
  if (inserted) return;
  entry->second.low = std::min(entry->second.low, low);
  entry->second.high = std::max(entry->second.high, high);
}

}  // namespace kelvo::kernel
