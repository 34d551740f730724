#pragma once
// The 38-point Gauss-Legendre rule on [-1, 1], which the sketch layer integrates along curves
// with (areas and moments of loops, arc lengths): exact for polynomials up to degree 75, so a
// spline span of any degree a sketch stores is integrated to rounding.
#include <array>
#include <cstddef>

namespace kelvo::sketch {

inline constexpr std::size_t kGaussLegendrePoints = 38;

struct GaussLegendreRule {
  std::array<double, kGaussLegendrePoints> nodes{};  // ascending
  std::array<double, kGaussLegendrePoints> weights{};
};

// Worked out once, on first use, from the Legendre polynomial's roots.
const GaussLegendreRule& gauss_legendre_38();

// h * sum of w_i f(m + h x_i) with m and h the middle and half-width of [low, high].
template <typename Integrand>
auto integrate_gauss_legendre(double low, double high, Integrand&& f) {
  const GaussLegendreRule& rule = gauss_legendre_38();
  const double middle = 0.5 * (low + high);
  const double half = 0.5 * (high - low);
  decltype(f(middle)) sum{};
  for (std::size_t i = 0; i < kGaussLegendrePoints; ++i) sum += rule.weights[i] * f(middle + half * rule.nodes[i]);
  return half * sum;
}

}  // namespace kelvo::sketch
