// The B-spline basis the fit-point interpolations build their systems from.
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
  std::vector<double> left(d + 1, 0.0);
  std::vector<double> right(d + 1, 0.0);
  values[0] = 1.0;
  for (std::size_t j = 1; j <= d; ++j) gcs::raise_basis_degree(u, s, j, t.data(), values.data(), left.data(), right.data());
  return values;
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
