#pragma once
// B-spline surfaces described pole by pole, made into faces and sewn into one closed solid or one
// sheet, each face named by its patch, with the tight box of the surfaces themselves. No Open
// CASCADE here.
#include <cstdint>
#include <stop_token>
#include <utility>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct SplinePatch {
  std::int32_t u_degree = 3;
  std::int32_t v_degree = 3;
  std::uint64_t u_pole_count = 0;
  std::uint64_t v_pole_count = 0;
  std::vector<Vec3> poles;  // u_pole_count x v_pole_count, row by row with the u index as the row
  std::vector<double> u_knots;  // distinct values
  std::vector<std::int32_t> u_mults;
  std::vector<double> v_knots;
  std::vector<std::int32_t> v_mults;
};

// One Bezier piece of a surface, poles row by row with u as the row.
struct BezierPatch {
  std::int32_t u_pole_count = 0;
  std::int32_t v_pole_count = 0;
  std::vector<Vec3> poles;
};

bool spline_description_consistent(std::uint64_t pole_count, std::int32_t degree, const std::vector<double>& knots,
                                   const std::vector<std::int32_t>& mults);

// The patches' faces sewn at `tolerance`: a closed solid enclosing a positive volume (`solid`) or an
// open sheet. Faces come in patch order, labelled "Patch 1", "Patch 2", ...; the box is the
// surfaces' own. An empty Solid and `error` set on failure. Once `stop` is asked the sewing breaks
// off at its next step, and fails.
Solid sew_spline_patches(const std::vector<SplinePatch>& patches, double tolerance, bool solid, KernelError& error,
                         std::stop_token stop = {});
Solid sew_patches_into_sheet(const std::vector<SplinePatch>& patches, double tolerance, KernelError& error,
                             std::stop_token stop = {});
Solid sew_patches_into_solid(const std::vector<SplinePatch>& patches, double tolerance, KernelError& error,
                             std::stop_token stop = {});

// The least of sign x (coordinate `axis`) over the pieces, by branch and bound: +infinity for none.
double bezier_extent(const std::vector<BezierPatch>& pieces, int axis, double sign);
// The two halves of a piece split at the middle of u (direction 0) or v (direction 1).
std::pair<BezierPatch, BezierPatch> split_bezier_patch(const BezierPatch& piece, int direction);

}  // namespace kelvo::kernel
