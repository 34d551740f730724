#pragma once
// Per row (or per column) of a grid of cells, the range of cells one region covers along it, grown
// as the region's cells are met. The picture queries that trace outlines flood a region and keep
// one map by row and one by column, then walk them in line order to measure it.
#include <cstdint>
#include <map>

namespace kelvo::kernel {

// Both ends inclusive. Nothing keeps low at or below high: the callers always pass them so.
struct LineSpan {
  std::uint32_t low = 0;
  std::uint32_t high = 0;

  bool operator==(const LineSpan&) const = default;
};

// An ordered map from line to span; besides `widen`, callers walk and clear it as any map.
struct LineSpanMap : std::map<std::uint32_t, LineSpan> {
  // Stores the span for a line not met yet as given; otherwise moves each stored end outward to
  // the given one when that lies further out, never inward.
  void widen(std::uint32_t line, std::uint32_t low, std::uint32_t high);
};

}  // namespace kelvo::kernel
