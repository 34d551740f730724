#pragma once
// The level-set mesher: the zero surface of a sampled function, by marching tetrahedra over a
// regular grid, one z-slab at a time on the calling thread (a field's slabs in runs on every core,
// joined in slab order into the same bytes). The surface is closed and consistently
// oriented (outward, towards larger values): the grid is padded with one layer of points outside the
// solid, so a solid the box cuts is capped at the box rather than left open.
#include <cstdint>
#include <exception>
#include <stop_token>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/reason.hpp"
#include "mesh/field.hpp"

namespace kelvo::mesh {

// What the mesher samples: negative inside, positive outside. An exact zero is read as just
// outside, so no sample lies on the level.
class LevelSetSampler {
 public:
  virtual ~LevelSetSampler() = default;
  virtual double value(const Vec3& p) const = 0;
};

// A fresh result: not ok, no reason, no triangles, zeros. Ok with no triangles: the solid is empty.
struct FieldSurface {
  bool ok = false;
  Reason reason;
  Triangles triangles;
  double volume = 0.0;  // mm3
  double area = 0.0;    // mm2
  // Set when the surface needs more triangles than it was allowed: how many it needs. None are kept.
  std::uint64_t triangles_needed = 0;
};

// The most triangles one surface may have; counted while they are made.
inline constexpr std::uint64_t kMaxLevelSetTriangles = std::uint64_t{1} << 28;

// Meshes the sampler's zero surface over the box from `low` to `high` (per axis the smaller and
// larger of the two), with grid points `cell` apart from `low`. Each vertex lies on a grid edge,
// refined by secant steps until a step is below `tolerance`. A surface that needs more than
// `triangle_limit` triangles keeps none of them: the rest of the grid is only counted, by the signs
// of its samples, into `triangles_needed`.
FieldSurface mesh_level_set(const LevelSetSampler& sampler, const Vec3& low, const Vec3& high, double cell,
                            double tolerance, std::uint64_t triangle_limit = kMaxLevelSetTriangles);

// The zero surface of a field definition over the grid. Once `stop` is asked no further run of
// slabs begins, and the surface is not ok (stopping.hpp).
FieldSurface field_surface(const std::vector<field::Node>& nodes, const field::Grid& grid, double tolerance,
                           std::uint64_t triangle_limit = kMaxLevelSetTriangles, std::stop_token stop = {});

// About how many triangles field_surface makes over the grid, read from a grid of twice its cell
// (an eighth of the samples) and scaled by the square of the ratio, as a surface's triangles go.
std::uint64_t estimate_field_triangles(const std::vector<field::Node>& nodes, const field::Grid& grid);

// The solid within a signed distance of a triangle mesh's surface: a positive distance grows it
// outward, a negative one shrinks it inward. A fresh result: not ok, no reason, no triangles, zero.
struct OffsetSolid {
  bool ok = false;
  Reason reason;
  Triangles triangles;
  double volume = 0.0;                 // mm3
  std::uint64_t triangles_needed = 0;  // as FieldSurface's
};

// Samples the distance over the box from `first` to `second` (the first not above the second on
// any axis) with grid points `cell` apart; far from the surface a coarse grid of signs answers in
// place of a closest-point query.
OffsetSolid offset_solid(const Triangles& mesh, double distance, const Vec3& first, const Vec3& second, double cell,
                         double tolerance, std::uint64_t triangle_limit = kMaxLevelSetTriangles);


void level_set_failure_reason(Reason& reason, const std::exception& failure);
void nothing_to_sample_reason(Reason& reason);

}  // namespace kelvo::mesh
