#pragma once
// A cage's symmetry as the edits use it: its rigid copies, and which live point each copy sends onto
// which. Partners are found again from the positions every time, never stored, so points an edit
// adds on one side stay unpaired until the other side has their twins.
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/cage.hpp"
#include "kelvo/geometry.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

// A stored symmetry read for use: a mirror has two copies, a circular one its count.
struct SymmetrySummary {
  bool present = false;
  bool circular = false;  // any type text but "circular" reads as a mirror
  Vec3 origin;
  Vec3 direction;
  std::uint64_t count = 0;
};
SymmetrySummary cage_symmetry_summary(const doc::Cage& cage);

// One rigid copy: p goes to M (p - centre) + centre.
struct SymmetryCopy {
  std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};  // row by row
  Vec3 centre;

  Vec3 image(const Vec3& point) const;
};
// The identity first, then the mirror or the turns by 1 .. count - 1 steps.
std::vector<SymmetryCopy> symmetry_copies(const SymmetrySummary& symmetry);

// A millionth of the cage's size, measured from the document origin as well as across the live
// points, never below 1e-6 mm.
double symmetry_tolerance(const WorkingCage& cage);

struct PointPairing {
  // One row per copy, one entry per point: the point the copy sends it onto, or kNoIndex. Row 0 is
  // each live point itself; points no face uses are kNoIndex everywhere.
  std::vector<std::vector<std::uint64_t>> partners;
  std::vector<std::uint64_t> unpaired;  // live points some copy sends nowhere, ascending
  std::uint64_t paired = 0;             // partnered under every copy, not all by themselves
  std::uint64_t fixed = 0;              // their own partner under every copy
  double tolerance = 0.0;
};
PointPairing pair_symmetric_points(const WorkingCage& cage, const SymmetrySummary& symmetry);

}  // namespace kelvo::mesh
