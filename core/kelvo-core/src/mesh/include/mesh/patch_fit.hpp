#pragma once
// Least-squares cubic B-spline curves and bicubic patches fitted to limit-surface samples, with
// the cubic basis, evaluation and nearest-point distance of a patch, and the dense solver they
// share. Millimetres, plain arrays, no state.
//
// Knot values: m >= 2 doubles 0 = k0 < k1 < ... < k(m-1) = 1, the ends repeated to multiplicity 4,
// so a curve has m + 2 poles and a patch (m + 2) x (m + 2).
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

// The four basis functions live on span `span` (0 ... m - 2), for poles span ... span + 3.
struct CubicBasis {
  std::uint64_t span = 0;
  std::array<double, 4> value{};
  std::array<double, 4> derivative{};
};

// t is clamped into [0, 1]; t = 1 lies in the last span.
CubicBasis cubic_basis(const std::vector<double>& knots, double t);

// One bicubic patch; its parameter square is [0, 1]^2 and the same knots serve u and v.
struct FittedPatch {
  std::vector<double> knots;
  std::vector<Vec3> poles;  // (m + 2)^2, row by row with the u index as the row

  std::uint64_t side() const { return knots.size() + 2; }
  const Vec3& pole(std::uint64_t i, std::uint64_t j) const { return poles[i * side() + j]; }
};

struct PatchPoint {
  Vec3 s;
  Vec3 su;
  Vec3 sv;
};

PatchPoint patch_derivatives(const FittedPatch& patch, double u, double v);

// The distance from `point` to the patch by Gauss-Newton from (u, v), never more than the distance
// at (u, v) itself.
double patch_distance(const FittedPatch& patch, const Vec3& point, double u, double v);

// Dense n x n system, row by row, solved in place by Gaussian elimination with partial pivoting:
// `b` becomes x and `a` is consumed. False when singular.
bool solve_linear_system(std::vector<double>& a, std::vector<double>& b, std::size_t n);

// Two unit vectors spanning the plane across a unit normal.
std::array<Vec3, 2> tangent_plane_axes(const Vec3& normal);

// The m + 2 poles of a curve through samples[0] and samples[N] that follows the N + 1 samples (at
// parameters j / N) by least squares; an end whose record holds a normal leaves inside that tangent
// plane. Empty when the system is singular.
std::vector<Vec3> fit_edge_curve(const std::vector<Vec3>& samples, const std::vector<double>& knots,
                                 const LimitNormal& start, const LimitNormal& end);

// A grid of limit positions, grid[i * (N + 1) + j] at (u, v) = (i / N, j / N).
struct SampleGrid {
  std::uint64_t intervals = 0;  // N
  std::vector<Vec3> points;

  const Vec3& at(std::uint64_t i, std::uint64_t j) const { return points[i * (intervals + 1) + j]; }
};

// The patch whose boundary ring is the four side curves (side 0 v = 0 and side 2 v = 1 running
// with u, side 3 u = 0 and side 1 u = 1 running with v) and whose interior poles minimise the
// distance to the grid, with each side's cross-boundary derivative pulled into the limit tangent
// planes by rows of weight `weight` where its normal list holds N + 1 records.
struct PatchFit {
  FittedPatch patch;
  bool solved = false;  // false: the plain least-squares system was singular
};
PatchFit fit_patch(const SampleGrid& grid, const std::vector<double>& knots,
                   const std::array<const std::vector<Vec3>*, 4>& sides,
                   const std::array<const std::vector<LimitNormal>*, 4>& side_normals, double weight);

}  // namespace kelvo::mesh
