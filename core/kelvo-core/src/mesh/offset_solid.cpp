// The solid within a signed distance of a mesh's surface, meshed by the level-set mesher. Only
// samples near the surface need the distance itself; the coarse grid of signs answers the others
// with a value of the right sign at least the band away from the level, which is all the mesher
// needs of them.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "offset_sampler.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

using namespace vector_ops;

constexpr std::int8_t kNear = 0;
constexpr std::int8_t kInside = -1;
constexpr std::int8_t kOutside = 1;
constexpr std::int8_t kUnclassified = 2;

// Past this many cells the coarse grid is not made and every sample asks the index: the answer is
// the same, only slower, and a grid that large is refused by the mesher before it samples.
constexpr double kMostCoarseCells = 268435456.0;  // 2^28

}  // namespace

double surface_signed_distance(const Bvh& bvh, const Vec3& p, double within) {
  std::optional<NearestHit> hit = bvh.nearest_within(p, within);
  if (!hit && within < kInf) hit = bvh.nearest_within(p, kInf);
  if (!hit) return 0.0;
  return dot3(sub3(p, hit->point), hit->normal) < 0 ? -hit->distance : hit->distance;
}

OffsetBand offset_band(double distance, double cell) {
  OffsetBand band;
  band.band = std::abs(distance) + 2 * cell;
  band.coarse_cell = band.band / 2;
  band.near_radius = std::numbers::sqrt3 / 2 * band.coarse_cell + band.band;
  return band;
}

SignGrid::SignGrid(const Bvh& bvh, const Vec3& origin, const Vec3& far_corner, const OffsetBand& band)
    : origin_(origin), cell_(band.coarse_cell) {
  double cells = 1.0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double n = std::floor((far_corner[axis] - origin[axis]) / cell_) + 1;
    counts_[axis] = std::isfinite(n) && n > 0 ? static_cast<std::int64_t>(std::min(n, kMostCoarseCells)) : 0;
    cells *= static_cast<double>(counts_[axis]);
  }
  if (!(cells > 0) || cells > kMostCoarseCells) {
    counts_ = {0, 0, 0};
    return;
  }
  signs_.assign(static_cast<std::size_t>(cells), kUnclassified);
  for (std::int64_t i = 0; i < counts_[0]; ++i) {
    for (std::int64_t j = 0; j < counts_[1]; ++j) {
      for (std::int64_t k = 0; k < counts_[2]; ++k) {
        if (bvh.nearest_within(centre(i, j, k), band.near_radius)) signs_[index(i, j, k)] = kNear;
      }
    }
  }
  flood(bvh);
}

std::int8_t SignGrid::far_sign(const Vec3& p) const {
  std::int64_t at[3];
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double cell = std::floor((p[axis] - origin_[axis]) / cell_);
    if (!(cell >= 0) || !(cell < static_cast<double>(counts_[axis]))) return kNear;
    at[axis] = static_cast<std::int64_t>(cell);
  }
  return signs_[index(at[0], at[1], at[2])];
}

Vec3 SignGrid::centre(std::int64_t i, std::int64_t j, std::int64_t k) const {
  return {origin_.x + (static_cast<double>(i) + 0.5) * cell_, origin_.y + (static_cast<double>(j) + 0.5) * cell_,
          origin_.z + (static_cast<double>(k) + 0.5) * cell_};
}

// A region is spread through face neighbours from a work list rather than by recursion: one can
// hold millions of cells.
void SignGrid::flood(const Bvh& bvh) {
  std::vector<std::size_t> work;
  const std::int64_t strides[3] = {counts_[1] * counts_[2], counts_[2], 1};
  for (std::size_t seed = 0; seed < signs_.size(); ++seed) {
    if (signs_[seed] != kUnclassified) continue;
    const auto s = static_cast<std::int64_t>(seed);
    const Vec3 at = centre(s / strides[0], (s / strides[1]) % counts_[1], s % counts_[2]);
    const std::int8_t sign = surface_signed_distance(bvh, at, kInf) < 0 ? kInside : kOutside;
    signs_[seed] = sign;
    work.push_back(seed);
    while (!work.empty()) {
      const auto cell = static_cast<std::int64_t>(work.back());
      work.pop_back();
      const std::int64_t position[3] = {cell / strides[0], (cell / strides[1]) % counts_[1], cell % counts_[2]};
      for (std::size_t axis = 0; axis < 3; ++axis) {
        for (const std::int64_t step : {-1, 1}) {
          const std::int64_t next = position[axis] + step;
          if (next < 0 || next >= counts_[axis]) continue;
          const auto neighbour = static_cast<std::size_t>(cell + step * strides[axis]);
          if (signs_[neighbour] != kUnclassified) continue;
          signs_[neighbour] = sign;
          work.push_back(neighbour);
        }
      }
    }
  }
}

double OffsetSampler::value(const Vec3& p) const {
  const std::int8_t far = signs_.far_sign(p);
  const double s = far != kNear ? far * band_ : surface_signed_distance(bvh_, p, band_);
  return s - distance_;
}

OffsetSolid offset_solid(const Triangles& mesh, double distance, const Vec3& first, const Vec3& second, double cell,
                         double tolerance, std::uint64_t triangle_limit) {
  OffsetSolid solid;
  if (distance == 0.0 || !(cell > 0.0)) {
    nothing_to_sample_reason(solid.reason);
    return solid;
  }
  try {
    const SignedDistanceMesh index = build_mesh_bvh(mesh);
    if (index.triangles.empty()) {
      solid.reason.set("mesh.offset.no_area", "The surface has no triangles with any area");
      return solid;
    }
    const Bvh bvh = index.bvh();
    const OffsetBand band = offset_band(distance, cell);
    const SignGrid signs(bvh, first, second, band);
    FieldSurface surface =
        mesh_level_set(OffsetSampler(bvh, signs, distance, band.band), first, second, cell, tolerance, triangle_limit);
    solid.ok = surface.ok;
    solid.reason = std::move(surface.reason);
    solid.triangles = std::move(surface.triangles);
    solid.volume = surface.volume;
    solid.triangles_needed = surface.triangles_needed;
  } catch (const std::exception& failure) {
    solid = OffsetSolid{};
    level_set_failure_reason(solid.reason, failure);
  }
  return solid;
}

}  // namespace kelvo::mesh
