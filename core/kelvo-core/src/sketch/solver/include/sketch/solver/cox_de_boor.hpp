#pragma once
// One step of the Cox-de Boor triangle, shared by the solver's spline basis and the sketch's
// fit-point interpolation so that both raise the basis with the same arithmetic, bit for bit.
#include <cstddef>

namespace kelvo::sketch::gcs {

// Raises the j values of degree j - 1 in `values` (span s of the flattened knots t, at u) to the
// j + 1 values of degree j. `left` and `right` hold at least j + 1 values and carry the
// differences of the earlier steps.
inline void raise_basis_degree(double u, std::size_t s, std::size_t j, const double* t, double* values, double* left,
                               double* right) {
  left[j] = u - t[s + 1 - j];
  right[j] = t[s + j] - u;
  double saved = 0.0;
  for (std::size_t r = 0; r < j; ++r) {
    const double share = values[r] / (right[r + 1] + left[j - r]);
    values[r] = saved + right[r + 1] * share;
    saved = left[j - r] * share;
  }
  values[j] = saved;
}

}  // namespace kelvo::sketch::gcs
