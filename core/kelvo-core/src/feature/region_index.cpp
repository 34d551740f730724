#include "feature/region_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo::feature {
namespace region_index_detail {

constexpr double kEdgeSlack = 1e-12;  // of the edge functions, so that a point on an edge is inside
constexpr std::size_t kMostCellsPerSide = 256;

double edge_function(const Vec2& p, const Vec2& a, const Vec2& b) {
  return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
}

double doubled_area(const FlatTriangle& t) {
  return (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x);
}

}  // namespace region_index_detail

// A triangle without area would hold the whole line through its corners; it holds nothing.
bool triangle_contains(const FlatTriangle& t, const Vec2& p) {
  using namespace region_index_detail;
  if (doubled_area(t) == 0.0) return false;
  const double e1 = edge_function(p, t.a, t.b);
  const double e2 = edge_function(p, t.b, t.c);
  const double e3 = edge_function(p, t.c, t.a);
  return (e1 >= -kEdgeSlack && e2 >= -kEdgeSlack && e3 >= -kEdgeSlack) ||
         (e1 <= kEdgeSlack && e2 <= kEdgeSlack && e3 <= kEdgeSlack);
}

RegionIndex::RegionIndex(const FaceRegion2d& region) : region_(region) {
  using namespace region_index_detail;
  const std::optional<RegionBox> box = region_bounds(region);
  if (!box) return;
  const std::size_t side = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(region.size())))), 1, kMostCellsPerSide);
  file(*box, side, side);
}

RegionIndex::RegionIndex(const FaceRegion2d& region, const RegionBox& box, std::size_t columns, std::size_t rows)
    : region_(region) {
  file(box, std::max<std::size_t>(columns, 1), std::max<std::size_t>(rows, 1));
}

// Each triangle goes in every cell its box, widened by what the edge slack lets in, touches. A
// point outside the grid asks the edge cell nearest it, where every triangle whose widened box
// holds the point is filed too.
void RegionIndex::file(const RegionBox& box, std::size_t columns, std::size_t rows) {
  using namespace region_index_detail;
  box_ = box;
  columns_ = columns;
  rows_ = rows;
  // A box without width (or height) has one column (or row), of any size.
  width_ = box.max.x > box.min.x ? (box.max.x - box.min.x) / static_cast<double>(columns) : 1.0;
  height_ = box.max.y > box.min.y ? (box.max.y - box.min.y) / static_cast<double>(rows) : 1.0;
  if (!(box.max.x > box.min.x)) columns_ = 1;
  if (!(box.max.y > box.min.y)) rows_ = 1;
  cells_.assign(columns_ * rows_, {});
  for (std::size_t t = 0; t < region_.size(); ++t) {
    const FlatTriangle& triangle = region_[t];
    const double area = std::abs(doubled_area(triangle));
    if (area == 0.0) continue;
    double lx = std::min({triangle.a.x, triangle.b.x, triangle.c.x});
    double hx = std::max({triangle.a.x, triangle.b.x, triangle.c.x});
    double ly = std::min({triangle.a.y, triangle.b.y, triangle.c.y});
    double hy = std::max({triangle.a.y, triangle.b.y, triangle.c.y});
    // Barycentric coordinates may fall kEdgeSlack / area below zero; the box grows by that share of
    // its extent twice over, and by a little more for rounding.
    const double pad = 4.0 * kEdgeSlack / area * std::max(hx - lx, hy - ly) + 1e-9;
    lx -= pad;
    hx += pad;
    ly -= pad;
    hy += pad;
    if (hx < box.min.x || lx > box.max.x || hy < box.min.y || ly > box.max.y) continue;
    const std::size_t c0 = cell(lx, box.min.x, width_, columns_), c1 = cell(hx, box.min.x, width_, columns_);
    const std::size_t r0 = cell(ly, box.min.y, height_, rows_), r1 = cell(hy, box.min.y, height_, rows_);
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) cells_[r * columns_ + c].push_back(t);
    }
  }
}

std::size_t RegionIndex::cell(double value, double start, double size, std::size_t count) const {
  const double at = std::floor((value - start) / size);
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::size_t>(at);
}

bool RegionIndex::contains(const Vec2& p) const {
  if (cells_.empty()) return false;
  const std::size_t c = cell(p.x, box_.min.x, width_, columns_);
  const std::size_t r = cell(p.y, box_.min.y, height_, rows_);
  for (const std::size_t t : cells_[r * columns_ + c]) {
    if (triangle_contains(region_[t], p)) return true;
  }
  return false;
}

}  // namespace kelvo::feature
