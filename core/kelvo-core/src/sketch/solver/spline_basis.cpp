#include "spline_basis.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sketch/solver/cox_de_boor.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

[[noreturn]] void refuse_spline(const char* why) {
  throw std::invalid_argument(std::string("kelvo::sketch::gcs: the spline ") + why);
}

}  // namespace

SplineBasis::SplineBasis(const BSpline& spline)
    : degree_(spline.degree), poles_(spline.poles.size()), periodic_(spline.periodic) {
  if (degree_ < 1) refuse_spline("has a degree below 1");
  const std::size_t p = static_cast<std::size_t>(degree_);
  if (poles_ < p + 1) refuse_spline("has fewer poles than its degree + 1");
  if (spline.weights.size() != poles_) refuse_spline("needs one weight per pole");
  if (spline.knots.size() != spline.mult.size()) refuse_spline("needs one multiplicity per knot");
  if (spline.knots.size() < 2) refuse_spline("needs at least two knots");
  std::vector<double> expansion;
  for (std::size_t i = 0; i < spline.knots.size(); ++i) {
    if (spline.mult[i] < 1) refuse_spline("has a knot multiplicity below 1");
    // More would break the curve apart at that knot, and a huge count would only reserve memory.
    if (static_cast<std::size_t>(spline.mult[i]) > p + 1) {
      refuse_spline("has a knot multiplicity above its degree + 1");
    }
    expansion.insert(expansion.end(), static_cast<std::size_t>(spline.mult[i]), *spline.knots[i]);
  }
  if (!periodic_) {
    flat_ = std::move(expansion);
  } else {
    // One period's worth of knots borrowed from the far end on each side, so that every span of
    // the period has the degree + 1 control points around it.
    const std::size_t first = static_cast<std::size_t>(spline.mult.front());
    const std::size_t last = static_cast<std::size_t>(spline.mult.back());
    const std::size_t extra = p + 1 - first;
    const std::size_t size = expansion.size();
    if (size < extra + last || size < first + extra) refuse_spline("has too few knots to wrap");
    const double period = *spline.knots.back() - *spline.knots.front();
    for (std::size_t i = 0; i < extra; ++i)
      flat_.push_back(expansion[size - last - extra + i] - period);
    flat_.insert(flat_.end(), expansion.begin(), expansion.end());
    for (std::size_t i = 0; i < extra; ++i) flat_.push_back(expansion[first + i] + period);
  }
  if (flat_.size() < 2 * p + 2) refuse_spline("has too few knots for its degree");
  controls_ = flat_.size() - p - 1;
  if (!periodic_ && controls_ != poles_) {
    refuse_spline("has multiplicities that do not add up to its poles + degree + 1");
  }
  left_.resize(p + 1);
  right_.resize(p + 1);
  lower_.resize(p);
}

std::size_t SplineBasis::evaluate(double u, double* values, double* derivatives) const {
  const std::size_t p = static_cast<std::size_t>(degree_);
  const double* knots = flat_.data();
  if (periodic_) {
    const double low = knots[p];
    const double period = knots[controls_] - low;
    if (period > 0.0) u = low + ((u - low) - period * std::floor((u - low) / period));
  }
  // The last span of the range that starts at or before u; the end spans reach beyond the range.
  const std::size_t span =
      static_cast<std::size_t>(std::upper_bound(knots + p + 1, knots + controls_, u) - knots) - 1;

  // Cox-de Boor, raising the degree in place; the values of degree p - 1 are kept on the way, as
  // the derivatives are made of them.
  values[0] = 1.0;
  for (std::size_t j = 1; j <= p; ++j) {
    if (j == p) std::copy(values, values + p, lower_.begin());
    raise_basis_degree(u, span, j, knots, values, left_.data(), right_.data());
  }
  const double degree = static_cast<double>(p);
  for (std::size_t r = 0; r <= p; ++r) {
    double slope = 0.0;
    if (r >= 1) slope += lower_[r - 1] / (knots[span + r] - knots[span + r - p]);
    if (r < p) slope -= lower_[r] / (knots[span + r + 1] - knots[span + r + 1 - p]);
    derivatives[r] = degree * slope;
  }
  return span - p;
}

}  // namespace kelvo::sketch::gcs::detail
