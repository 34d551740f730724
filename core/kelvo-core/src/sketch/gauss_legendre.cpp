#include "gauss_legendre.hpp"

#include <cmath>
#include <numbers>

namespace kelvo::sketch {
namespace {

GaussLegendreRule legendre_roots() {
  constexpr std::size_t n = kGaussLegendrePoints;
  GaussLegendreRule rule;
  for (std::size_t i = 0; i < n; ++i) {
    // Newton's method from the classical estimate of the i-th largest root; it converges in a few
    // steps, and a fixed step count keeps the table the same on every machine.
    double x = std::cos(std::numbers::pi * (static_cast<double>(i) + 0.75) / (static_cast<double>(n) + 0.5));
    double derivative = 0.0;
    for (int step = 0; step < 100; ++step) {
      double p0 = 1.0;
      double p1 = x;
      for (std::size_t k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * static_cast<double>(k) - 1.0) * x * p1 - (static_cast<double>(k) - 1.0) * p0) /
                          static_cast<double>(k);
        p0 = p1;
        p1 = p2;
      }
      derivative = static_cast<double>(n) * (x * p1 - p0) / (x * x - 1.0);
      const double next = x - p1 / derivative;
      const bool settled = next == x;
      x = next;
      if (settled) break;
    }
    rule.nodes[n - 1 - i] = x;
    rule.weights[n - 1 - i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return rule;
}

}  // namespace

const GaussLegendreRule& gauss_legendre_38() {
  static const GaussLegendreRule rule = legendre_roots();
  return rule;
}

}  // namespace kelvo::sketch
