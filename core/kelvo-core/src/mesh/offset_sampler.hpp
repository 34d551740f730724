#pragma once
// What an offset solid samples: the signed distance to a mesh's surface through its index, and,
// far from the surface, a coarse grid of cells half a band wide that knows which cells lie wholly
// inside or outside, so that a sample there costs one byte rather than a query.
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/level_set.hpp"
#include "mesh/signed_distance.hpp"

namespace kelvo::mesh {

// The signed distance (negative inside, by the pseudo-normal at the closest feature): the nearest
// point within `within` when there is one, else the nearest at any distance; 0 without a surface.
double surface_signed_distance(const Bvh& bvh, const Vec3& p, double within);

// How far from the surface an offset's samples need the distance itself: the band, and the coarse
// cell with the radius that finds every cell the band reaches into.
struct OffsetBand {
  double band = 0.0;
  double coarse_cell = 0.0;
  double near_radius = 0.0;
};
OffsetBand offset_band(double distance, double cell);

class SignGrid {
 public:
  // Cells from `origin` while they start at or before `far_corner`. Each region of cells wholly
  // inside or outside takes the sign at the centre of its first cell.
  SignGrid(const Bvh& bvh, const Vec3& origin, const Vec3& far_corner, const OffsetBand& band);

  // -1 or +1 for a point in a cell wholly inside or outside; 0 near the surface or beyond the grid.
  std::int8_t far_sign(const Vec3& p) const;

 private:
  std::size_t index(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return static_cast<std::size_t>((i * counts_[1] + j) * counts_[2] + k);
  }
  Vec3 centre(std::int64_t i, std::int64_t j, std::int64_t k) const;
  void flood(const Bvh& bvh);

  Vec3 origin_;
  double cell_;
  std::array<std::int64_t, 3> counts_{};
  std::vector<std::int8_t> signs_;
};

// The mesher's sign: negative inside the solid within `distance` of the surface.
class OffsetSampler final : public LevelSetSampler {
 public:
  OffsetSampler(Bvh bvh, const SignGrid& signs, double distance, double band)
      : bvh_(bvh), signs_(signs), distance_(distance), band_(band) {}

  double value(const Vec3& p) const override;

 private:
  Bvh bvh_;  // a view of the index, which outlives the sampler
  const SignGrid& signs_;
  double distance_;
  double band_;
};

}  // namespace kelvo::mesh
