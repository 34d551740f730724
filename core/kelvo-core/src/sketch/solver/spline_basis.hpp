#pragma once
// The B-spline basis over a spline's knots, taken once: which poles shape the curve near a
// parameter u, by how much, and how fast that changes along u. Past either end of its knot range
// an open spline carries on as the polynomial of its first or last span, so a point pulled beyond
// an end keeps moving smoothly and whoever judges the answer can see that it left the range; a
// periodic spline takes u round its period.
#include <cstddef>
#include <vector>

#include "sketch/solver/geometry.hpp"

namespace kelvo::sketch::gcs::detail {

class SplineBasis {
public:
  // Reads the degree, the periodic flag, the multiplicities and the knot values as they are now.
  // Throws invalid_argument when the counts do not make a spline: degree below 1, fewer poles than
  // degree + 1, a weight or multiplicity count that does not match, fewer than two knots, a
  // multiplicity below 1, or multiplicities that do not add up to the pole count.
  explicit SplineBasis(const BSpline& spline);

  int degree() const { return degree_; }
  std::size_t poles() const { return poles_; }

  // Fills degree() + 1 basis values and their derivatives by u, for consecutive control points,
  // and returns the first of them. Control point c stands for pole pole_of(c).
  std::size_t evaluate(double u, double* values, double* derivatives) const;
  std::size_t pole_of(std::size_t control) const { return control % poles_; }

private:
  std::vector<double> flat_;  // every knot repeated by its multiplicity, extended when periodic
  int degree_ = 0;
  std::size_t poles_ = 0;
  std::size_t controls_ = 0;  // the control net's length: the poles, wrapped when periodic
  bool periodic_ = false;
  mutable std::vector<double> left_, right_, lower_;
};

}  // namespace kelvo::sketch::gcs::detail
