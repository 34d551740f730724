#pragma once
// The picture split into regions at a grey threshold: a pixel is light above it and dark at or
// below it, and a region is the pixels of one ink joined through shared edges (pixels meeting only
// at a corner are not joined). What outline tracing and circle finding both stand on.
#include <cstdint>
#include <utility>
#include <vector>

#include "picture/picture_tracing.hpp"
#include "boundary_walk.hpp"

namespace kelvo::picture {

// Both ends inclusive.
struct Extent {
  std::uint32_t lo = UINT32_MAX;  // an empty extent widens to whatever it is first given
  std::uint32_t hi = 0;
};

inline void widen_extent(Extent& extent, Extent by) {
  if (by.lo < extent.lo) extent.lo = by.lo;
  if (by.hi > extent.hi) extent.hi = by.hi;
}

// One region, filled. Its extents are flat arrays over the rows and columns it spans (a connected
// region has a pixel in every one of them), empty when it touches the picture's border.
struct RegionFill {
  bool touchesBorder = false;
  bool light = false;
  std::uint32_t firstRow = 0;
  std::vector<Extent> rowExtents;  // row firstRow + i: left-most .. right-most column
  std::uint32_t firstColumn = 0;
  std::vector<Extent> columnExtents;  // column firstColumn + i: top-most .. bottom-most row

  // Every pixel between a row's ends counts, so a ring has the area of the disc it bounds.
  double area() const;
};

class RegionLabeller {
public:
  RegionLabeller(const DecodedPicture& picture, std::int32_t threshold);

  bool light(std::uint32_t column, std::uint32_t row) const {
    return picture_.pixels[std::size_t{row} * picture_.width + column] > threshold_;
  }
  bool visited(std::uint32_t column, std::uint32_t row) const {
    return visited_[std::size_t{row} * picture_.width + column] != 0;
  }

  // Fills the region holding the unvisited pixel and marks it visited. The result lives in the
  // labeller and is overwritten by the next fill: a noisy picture holds millions of regions, and
  // none of them should cost an allocation.
  const RegionFill& fill_region(std::uint32_t column, std::uint32_t row);

private:
  const DecodedPicture& picture_;
  std::int32_t threshold_;
  std::vector<std::uint8_t> visited_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds_;
  // Extents by absolute row and column, reset over the span a fill touched.
  std::vector<Extent> rows_;
  std::vector<Extent> columns_;
  RegionFill fill_;
};

// The region's outer boundary, walked along pixel edges with the region on the right (clockwise on
// the screen) from the top-left corner of its first pixel, its points the midpoints of the edges, the
// last not repeating the first. The first pixel must be the region's top-most, left-most one.
BoundaryWalk follow_boundary(const DecodedPicture& picture, std::int32_t threshold, std::uint32_t column,
                             std::uint32_t row, bool dark);

}  // namespace kelvo::picture
