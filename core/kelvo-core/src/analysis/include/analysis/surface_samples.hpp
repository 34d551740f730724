#pragma once
// A triangle mesh as the symmetry analyses see it: the usable triangles, an even set of surface
// samples spread by area with a fixed low-discrepancy sequence (the same mesh always gives the same
// samples), and two uniform grids over the triangles that find the nearest surface point facing
// roughly along a direction. Plain values the caller owns; nothing here touches a document.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::analysis {

// The samples every analysis takes, whatever the mesh's size.
inline constexpr std::size_t kSurfaceSampleCount = 4096;

struct SurfaceTriangle {
  Vec3 a;
  Vec3 b;
  Vec3 c;
  Vec3 normal;  // unit, (b - a) x (c - a) over its length
  double area = 0.0;
};

struct SurfaceSample {
  Vec3 point;
  Vec3 normal;  // of the triangle the point lies on
};

// Without a usable triangle: total_area 0, no samples, and diagonal, tolerance and
// area_per_sample 0.
struct SurfaceSamples {
  std::vector<SurfaceTriangle> triangles;  // the kept ones, in input order
  Vec3 box_min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::max()};
  Vec3 box_max{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
               -std::numeric_limits<double>::max()};
  double total_area = 0.0;
  double diagonal = 0.0;
  double tolerance = 0.0;  // the match tolerance in force
  std::vector<SurfaceSample> samples;
  double area_per_sample = 0.0;
};

struct SurfaceHit {
  bool found = false;
  double distance = std::numeric_limits<double>::max();
  Vec3 point;
  Vec3 normal;  // of the triangle that holds the point
};

// A uniform grid over the triangles of one SurfaceSamples, which must outlive it. Cell (ix, iy, iz)
// is number iz + cells_z (iy + cells_y ix); its triangles, ascending, are
// cell_entries[cell_start[k]] up to cell_entries[cell_start[k + 1]].
class FacingGrid {
 public:
  FacingGrid() = default;
  FacingGrid(const SurfaceSamples& source, const Vec3& origin, double cell_size, std::int64_t cells_x,
             std::int64_t cells_y, std::int64_t cells_z, std::vector<std::uint32_t> cell_start,
             std::vector<std::uint32_t> cell_entries);

  // The nearest surface point within `max_distance` on a triangle whose normal makes an absolute
  // cosine of at least `min_cos` with the unit `direction`, so the winding does not matter. Not
  // reentrant: each query stamps the triangles it has looked at.
  SurfaceHit nearest_facing(const Vec3& point, const Vec3& direction, double max_distance, double min_cos);

  double cell_size() const { return cell_size_; }
  std::array<std::int64_t, 3> cells() const { return {cells_x_, cells_y_, cells_z_}; }
  const std::vector<std::uint32_t>& cell_start() const { return cell_start_; }
  const std::vector<std::uint32_t>& cell_entries() const { return cell_entries_; }

 private:
  void visit_cell(std::int64_t ix, std::int64_t iy, std::int64_t iz, const Vec3& point, const Vec3& direction,
                  double max_distance, double min_cos, SurfaceHit& best);

  const SurfaceSamples* source_ = nullptr;
  Vec3 origin_;
  double cell_size_ = 1.0;
  std::int64_t cells_x_ = 1;
  std::int64_t cells_y_ = 1;
  std::int64_t cells_z_ = 1;
  std::vector<std::uint32_t> cell_start_;
  std::vector<std::uint32_t> cell_entries_;
  std::vector<std::uint32_t> visit_stamp_;
  std::uint32_t stamp_counter_ = 0;
};

// Two grids over the same triangles: a coarse one for wide searches and a fine one near the surface.
struct SurfaceIndex {
  FacingGrid coarse;
  FacingGrid fine;

  // The grid a search within `radius` uses: the coarse one beyond four fine cells.
  FacingGrid& grid_for(double radius) { return radius > 4.0 * fine.cell_size() ? coarse : fine; }
};

// `vertices` x, y, z per vertex; `indices` read three at a time, an incomplete last triple ignored.
// A triangle with an index past the vertices, a coordinate that is not finite or no area is dropped.
// A tolerance not above 0 means 0.005 of the kept triangles' box diagonal, at least 1e-6.
SurfaceSamples sample_surface(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                              double tolerance);
// Only for samples with area.
SurfaceIndex build_surface_index(const SurfaceSamples& samples);
FacingGrid build_surface_grid(const SurfaceSamples& samples, const Vec3& box_min, const Vec3& box_max,
                              double cell_size);

Vec3 closest_point_on_triangle(const Vec3& point, const SurfaceTriangle& triangle);

// The unit eigenvectors of a symmetric matrix (row-major) by cyclic Jacobi rotations, as the columns
// of the result, unsorted; the matrix is left nearly diagonal.
std::array<double, 9> jacobi_eigen3(std::array<double, 9>& matrix);

struct PerpendicularPair {
  Vec3 u;
  Vec3 w;
};
// Two unit vectors square to the unit `n` and to each other, u built off n's smallest component.
PerpendicularPair perpendicular_basis(const Vec3& n);

// Sums of the products of the points' coordinates about `centre` (xx xy xz / yx yy yz / zx zy zz),
// not divided by their count.
std::array<double, 9> scatter_about(const std::vector<SurfaceSample>& samples, const Vec3& centre);
Vec3 mean_point(const std::vector<SurfaceSample>& samples);

}  // namespace kelvo::analysis
