#include "region_labelling.hpp"

#include <algorithm>

namespace kelvo::picture {
namespace {

// Stretches already taken are dropped from the list once there are this many and they are most of it.
constexpr std::size_t kSeedsKept = 1 << 16;

}  // namespace

double RegionFill::area() const {
  double sum = 0.0;
  for (const Extent& e : rowExtents) sum += static_cast<double>(e.hi - e.lo + 1);
  return sum;
}

RegionLabeller::RegionLabeller(const DecodedPicture& picture, std::int32_t threshold)
    : picture_(picture),
      threshold_(threshold),
      visited_(std::size_t{picture.width} * picture.height, 0),
      rows_(picture.height),
      columns_(picture.width) {}

const RegionFill& RegionLabeller::fill_region(std::uint32_t column, std::uint32_t row) {
  const std::uint32_t width = picture_.width, height = picture_.height;
  const bool ink = light(column, row);
  fill_.touchesBorder = false;
  fill_.light = ink;
  fill_.firstRow = fill_.firstColumn = 0;
  fill_.rowExtents.clear();
  fill_.columnExtents.clear();
  std::uint32_t top = row, bottom = row, left = column, right = column;
  seeds_.clear();
  seeds_.emplace_back(column, row);
  // Pushes the first pixel of every stretch of open pixels of the region's ink in row r, a .. b.
  const auto seed_row = [&](std::uint32_t r, std::uint32_t a, std::uint32_t b) {
    bool in_stretch = false;
    for (std::uint32_t k = a; k <= b; ++k) {
      const bool open = !visited(k, r) && light(k, r) == ink;
      if (open && !in_stretch) seeds_.emplace_back(k, r);
      in_stretch = open;
    }
  };
  // Stretches are taken in the order they were found, so the fill moves across the picture a few rows
  // at a time: taken last first, it would run down one thin stripe after another, a row apart in memory.
  std::size_t next = 0;
  while (next < seeds_.size()) {
    const auto [c, r] = seeds_[next++];
    if (next >= kSeedsKept && 2 * next >= seeds_.size()) {
      seeds_.erase(seeds_.begin(), seeds_.begin() + static_cast<std::ptrdiff_t>(next));
      next = 0;
    }
    if (visited(c, r)) continue;
    std::uint32_t a = c, b = c;
    while (a > 0 && light(a - 1, r) == ink) --a;
    while (b + 1 < width && light(b + 1, r) == ink) ++b;
    if (a == 0 || b == width - 1 || r == 0 || r == height - 1) fill_.touchesBorder = true;
    std::uint8_t* marks = visited_.data() + std::size_t{r} * width;
    std::fill(marks + a, marks + b + 1, std::uint8_t{1});
    if (!fill_.touchesBorder) {
      for (std::uint32_t k = a; k <= b; ++k) widen_extent(columns_[k], {r, r});
      widen_extent(rows_[r], {a, b});
      top = std::min(top, r);
      bottom = std::max(bottom, r);
      left = std::min(left, a);
      right = std::max(right, b);
    }
    if (r > 0) seed_row(r - 1, a, b);
    if (r + 1 < height) seed_row(r + 1, a, b);
  }
  // The scratch extents are reset over what this fill touched, also when it stopped recording.
  if (!fill_.touchesBorder) {
    fill_.firstRow = top;
    fill_.rowExtents.assign(rows_.begin() + top, rows_.begin() + bottom + 1);
    fill_.firstColumn = left;
    fill_.columnExtents.assign(columns_.begin() + left, columns_.begin() + right + 1);
  }
  std::fill(rows_.begin() + top, rows_.begin() + bottom + 1, Extent{});
  std::fill(columns_.begin() + left, columns_.begin() + right + 1, Extent{});
  return fill_;
}

BoundaryWalk follow_boundary(const DecodedPicture& picture, std::int32_t threshold, std::uint32_t column,
                             std::uint32_t row, bool dark) {
  const auto width = static_cast<std::int64_t>(picture.width), height = static_cast<std::int64_t>(picture.height);
  const auto inside = [&](std::int64_t c, std::int64_t r) {
    if (c < 0 || r < 0 || c >= width || r >= height) return false;
    const bool is_light = picture.pixels[static_cast<std::size_t>(r * width + c)] > threshold;
    return is_light != dark;
  };
  const auto& step_x = BoundaryWalk::step_x;
  const auto& step_y = BoundaryWalk::step_y;
  // The pixels ahead of the corner reached, on the right (A) and on the left (B) of each heading.
  static constexpr int right_x[4] = {0, -1, -1, 0};
  static constexpr int right_y[4] = {0, 0, -1, -1};
  static constexpr int left_x[4] = {0, 0, -1, -1};
  static constexpr int left_y[4] = {-1, 0, 0, -1};
  const std::int64_t start_x = column, start_y = row;
  std::int64_t x = start_x, y = start_y;
  int h = 0;
  const std::uint64_t most = 4 * std::uint64_t{picture.width} * picture.height;
  BoundaryWalk walk;
  while (walk.size() < most) {
    walk.step(x, y, h);
    x += step_x[h];
    y += step_y[h];
    if (inside(x + right_x[h], y + right_y[h])) {
      if (inside(x + left_x[h], y + left_y[h])) h = (h + 3) % 4;
    } else {
      h = (h + 1) % 4;
    }
    if (x == start_x && y == start_y && h == 0) break;
  }
  return walk;
}

}  // namespace kelvo::picture
