#pragma once
// The tangent-plane rows a patch fit adds to its least-squares system, which its tests stack into a
// dense system of their own.
#include <array>
#include <cstdint>
#include <vector>

#include "mesh/patch_fit.hpp"

namespace kelvo::mesh {

// One scalar equation over the interior poles: a coefficient per (pole, coordinate) and its target.
struct TangentRow {
  struct Entry {
    std::uint64_t row = 0;  // interior pole, 0 ... m - 1 in each direction
    std::uint64_t column = 0;
    Vec3 coefficient;
  };
  std::vector<Entry> entries;
  double target = 0.0;
};

// The rows of every side whose normal list holds N + 1 records; `ring` is the pole grid with its
// boundary ring filled.
std::vector<TangentRow> patch_tangent_rows(const SampleGrid& grid, const std::vector<double>& knots,
                                           const std::array<const std::vector<Vec3>*, 4>& sides,
                                           const std::array<const std::vector<LimitNormal>*, 4>& side_normals,
                                           double weight, const std::vector<Vec3>& ring);

}  // namespace kelvo::mesh
