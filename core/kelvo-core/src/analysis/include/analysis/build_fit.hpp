#pragma once
// Whether a body fits a printer's build volume standing as modelled (Z up), or after a quarter turn
// on the bed, and else how many equal pieces along each axis would, and where the cuts between
// them lie.
#include <cstdint>
#include <vector>

#include "document/body.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::analysis {

// A box this much larger than the volume still fits: a part that fits to the micron fits.
inline constexpr double kBuildFitSlack = 1e-6;
// More pieces than this is a units mistake, not a print: the plan then carries no cuts.
inline constexpr double kMostBuildPieces = 1000.0;

struct BuildCut {
  std::int32_t axis = 0;  // 0 x, 1 y, 2 z
  double at = 0.0;        // the cut's coordinate on that axis, mm
};

struct BuildFitPlan {
  Vec3 extent;  // the box's size per axis, never negative
  bool fits = false;
  bool fits_turned = false;  // x and y swapped
  // Whole numbers, each at least 1.
  double pieces_x = 1.0;
  double pieces_y = 1.0;
  double pieces_z = 1.0;
  std::vector<BuildCut> cuts;  // x cuts, then y, then z, each ascending; none past kMostBuildPieces

  double total_pieces() const { return pieces_x * pieces_y * pieces_z; }
  bool too_many_pieces() const { return total_pieces() > kMostBuildPieces; }
};

// `volume` is x and y across the bed and z up; an axis whose volume is not positive is never cut.
BuildFitPlan plan_build_fit(const Vec3& box_min, const Vec3& box_max, const Vec3& volume);

// The box a body is planned by: a mesh body's vertices that its triangles name (indices past the
// vertex list skipped; all zero when none is left), an exact body's shape (all zero without one).
Box build_fit_box(const doc::Body& body);

}  // namespace kelvo::analysis
