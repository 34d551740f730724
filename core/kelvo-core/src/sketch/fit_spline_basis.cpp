// The B-spline basis the fit-point interpolations build their systems from.
#include <algorithm>
#include <array>

#include "fit_spline.hpp"
#include "sketch/solver/cox_de_boor.hpp"

namespace kelvo::sketch {

std::size_t find_span(double u, std::uint32_t p, std::size_t n, std::span<const double> t) {
  if (u >= t[n]) return n - 1;
  // Below the range the search below would close in on p and never leave it.
  if (u < t[p]) return p;
  std::size_t low = p;
  std::size_t high = n;
  std::size_t mid = (low + high) / 2;
  while (u < t[mid] || u >= t[mid + 1]) {
    if (u < t[mid]) {
      high = mid;
    } else {
      low = mid;
    }
    mid = (low + high) / 2;
  }
  return mid;
}

std::vector<double> basis_functions(double u, std::size_t s, std::uint32_t d, std::span<const double> t) {
  std::vector<double> values(d + 1, 0.0);
  basis_functions_into(u, s, d, t, values.data());
  return values;
}

void basis_functions_into(double u, std::size_t s, std::uint32_t d, std::span<const double> t, double* values) {
  std::fill(values, values + d + 1, 0.0);
  // The recurrence's scratch on the stack for the degrees a sketch draws: a fit of a thousand points
  // asks for a thousand rows, and two allocations each were a fifth of its time.
  constexpr std::size_t kOnStack = 16;
  std::array<double, kOnStack> left_here{};
  std::array<double, kOnStack> right_here{};
  std::vector<double> left_heap;
  std::vector<double> right_heap;
  double* left = left_here.data();
  double* right = right_here.data();
  if (d + 1 > kOnStack) {
    left_heap.assign(d + 1, 0.0);
    right_heap.assign(d + 1, 0.0);
    left = left_heap.data();
    right = right_heap.data();
  }
  values[0] = 1.0;
  for (std::size_t j = 1; j <= d; ++j) gcs::raise_basis_degree(u, s, j, t.data(), values, left, right);
}

std::vector<double> basis_derivative(std::span<const double> lower, std::size_t s, std::span<const double> t,
                                     std::uint32_t d) {
  std::vector<double> values(d + 1, 0.0);
  const double degree = d;
  for (std::size_t i = 0; i <= d; ++i) {
    double rising = 0.0;
    double falling = 0.0;
    if (i >= 1) {
      const double span = t[s + i] - t[s + i - d];
      if (span > 0.0) rising = degree * lower[i - 1] / span;
    }
    if (i < d) {
      const double span = t[s + i + 1] - t[s + i + 1 - d];
      if (span > 0.0) falling = degree * lower[i] / span;
    }
    values[i] = rising - falling;
  }
  return values;
}

CompressedKnots compress_knots(std::span<const double> t) {
  CompressedKnots out;
  for (const double knot : t) {
    if (!out.knots.empty() && knot == out.knots.back()) {
      ++out.multiplicities.back();
    } else {
      out.knots.push_back(knot);
      out.multiplicities.push_back(1);
    }
  }
  return out;
}

}  // namespace kelvo::sketch
