#pragma once
// A flattened region's triangles filed in the cells of a uniform grid, so that asking whether a
// point lies in the region looks only at the triangles near it. Every answer is the one
// region_contains gives: the grid only skips triangles that cannot hold the point.
#include <cstddef>
#include <vector>

#include "feature/dowel_layout.hpp"
#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// In the triangle, of either winding, its edges included (within 1e-12 of the edge functions); a
// triangle without area holds nothing.
bool triangle_contains(const FlatTriangle& triangle, const Vec2& point);

class RegionIndex {
 public:
  // A grid of about one cell per triangle over the region's own box: right for any point asked.
  explicit RegionIndex(const FaceRegion2d& region);
  // A grid of `columns` x `rows` cells over `box`: right for points inside the box only.
  RegionIndex(const FaceRegion2d& region, const RegionBox& box, std::size_t columns, std::size_t rows);

  // In a triangle of either winding, its edges included, as region_contains answers it. The region
  // given to the constructor must outlive the index.
  bool contains(const Vec2& point) const;

 private:
  void file(const RegionBox& box, std::size_t columns, std::size_t rows);
  std::size_t cell(double value, double start, double size, std::size_t count) const;

  const FaceRegion2d& region_;
  RegionBox box_;
  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  double width_ = 1.0;
  double height_ = 1.0;
  std::vector<std::vector<std::size_t>> cells_;
};

}  // namespace kelvo::feature
