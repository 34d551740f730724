/*
 * Gives the solver the sum of two ends' signed curvatures as an error, and its derivative by a
 * parameter. curvature_end first turns each end into constants (sign, weights, knot spans) and
 * appends pointers to the numbers that may move. The constraint reads through those pointers
 * afresh on each call, the first end's from the front of the list and the second's from
 * second_offset_, so both ends must be described in that order on one list.
 */
#include "curvature_constraint.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "sketch/spline.hpp"
#include "solver.hpp"

namespace kelvo::sketch {
namespace {

// The numbers one end reads from the constraint's list, starting at its offset.
std::size_t curvature_param_count(const CurvatureEnd& end) { return end.kind == 1 ? 1 : end.kind == 2 ? 6 : 0; }

// The rational curve's first and second derivatives at the end, walked away from it, from the
// three poles nearest the end (P0 the end pole), in homogeneous form and then projected.
struct EndDerivatives {
  double x1 = 0.0, y1 = 0.0;  // first derivative
  double x2 = 0.0, y2 = 0.0;  // second derivative
  double W = 0.0, W1 = 0.0, W2 = 0.0;
  double q = 0.0;
  double k = 0.0;
};

// With unit weights and spans, degree 2 and poles (0,0), (1,0), (1,1), the first derivative is
// (2,0) and the second (-2,2), so q is 4 and k is 4 / 8 = 0.5.
EndDerivatives spline_end_derivatives(const CurvatureEnd& end, const double* xy) {
  const double p = end.degree;
  const double w[3] = {end.w0, end.w1, end.w2};
  EndDerivatives d;
  d.W = w[0];
  d.W1 = (w[1] - w[0]) * p / end.s1;
  d.W2 = ((w[2] - w[1]) * p / end.s2 - d.W1) * (p - 1) / end.s3;
  const auto project = [&](int axis, double& first, double& second) {
    const double z0 = xy[axis], z1 = xy[2 + axis], z2 = xy[4 + axis];
    const double Z = w[0] * z0;
    const double Z1 = (w[1] * z1 - w[0] * z0) * p / end.s1;
    const double Z2 = ((w[2] * z2 - w[1] * z1) * p / end.s2 - Z1) * (p - 1) / end.s3;
    first = (Z1 * d.W - Z * d.W1) / (d.W * d.W);
    second = (Z2 * d.W * d.W - d.W2 * Z * d.W - 2 * Z1 * d.W1 * d.W + 2 * Z * d.W1 * d.W1) / (d.W * d.W * d.W);
  };
  project(0, d.x1, d.x2);
  project(1, d.y1, d.y2);
  d.q = d.x1 * d.x1 + d.y1 * d.y1;
  d.k = (d.x1 * d.y2 - d.y1 * d.x2) / (d.q * std::sqrt(d.q));
  return d;
}

// A zero radius or a zero first derivative divides by zero here; error() turns the non-finite sum
// into 0.
double end_curvature(const CurvatureEnd& end, const double* values) {
  if (end.kind == 1) return end.sign / values[0];
  if (end.kind == 2) return spline_end_derivatives(end, values).k;
  return 0.0;
}

// The end's derivative by the number at `param`, one of its own `count` numbers at `pointers`.
double end_curvature_gradient(const CurvatureEnd& end, double* const* pointers, const double* values,
                              const double* param) {
  if (end.kind == 1) {
    return pointers[0] == param ? -end.sign / (values[0] * values[0]) : 0.0;
  }
  if (end.kind != 2) return 0.0;
  bool uses = false;
  for (int i = 0; i < 6; ++i) uses = uses || pointers[i] == param;
  if (!uses) return 0.0;
  const EndDerivatives d = spline_end_derivatives(end, values);
  const double p = end.degree;
  const double w[3] = {end.w0, end.w1, end.w2};
  const double qq = d.q * std::sqrt(d.q);
  double sum = 0.0;
  for (int j = 0; j < 3; ++j) {
    const bool is_x = pointers[2 * j] == param;
    const bool is_y = pointers[2 * j + 1] == param;
    if (!is_x && !is_y) continue;
    // For the matched coordinate, v, u and g are the derivatives of Z, Z1 and the bracket in Z2
    // before its (p - 1) / s3 factor; m and f take them through the quotient rule. They must stay
    // in step with spline_end_derivatives.
    double v = 0.0, u = 0.0, g = 0.0;
    if (j == 0) {
      v = w[0];
      u = -p * w[0] / end.s1;
      g = p * w[0] / end.s1;
    } else if (j == 1) {
      u = p * w[1] / end.s1;
      g = -p * w[1] / end.s1 - p * w[1] / end.s2;
    } else {
      g = p * w[2] / end.s2;
    }
    const double m = (d.W * u - v * d.W1) / (d.W * d.W);
    const double f = (g * (p - 1) / end.s3 * d.W * d.W - d.W2 * d.W * v - 2 * u * d.W1 * d.W + 2 * v * d.W1 * d.W1) /
                     (d.W * d.W * d.W);
    // The first part varies the cross product in k, the second varies q in the denominator.
    if (is_x) sum += (d.y2 * m - d.y1 * f) / qq - 3 * d.k * d.x1 * m / d.q;
    if (is_y) sum += (d.x1 * f - d.x2 * m) / qq - 3 * d.k * d.y1 * m / d.q;
  }
  return sum;
}

}  // namespace

std::optional<CurvatureEnd> curvature_end(const Sketch& sketch, const SolverModel& model, const PointRef& operand,
                                          std::vector<double*>& params) {
  CurvatureEnd end;
  const SketchCurve* curve = sketch.find_curve(operand.curve);
  if (curve == nullptr) return end;
  if (curve->kind == CurveKind::arc) {
    end.kind = 1;
    // An arc runs counterclockwise, so walking in from its start turns left; walking in from its
    // end turns right, which makes the curvature negative.
    end.sign = operand.which == PointSelector::start ? 1.0 : -1.0;
    params.push_back(model.arc_of(curve->number).rad);
    return end;
  }
  if (curve->kind != CurveKind::spline) return end;
  // Both refusals come before anything is appended, so a failed call leaves params as it was.
  if (!curve->spline || curve->spline->periodic) return std::nullopt;
  const std::size_t n = spline_pole_count(*curve);
  const std::size_t p = static_cast<std::size_t>(std::max(curve->spline->degree, 0));
  const std::vector<double> U = spline_flat_knots(*curve);
  // Three poles and n + p + 1 knots keep the indices below in range; the largest is p + n - 1.
  if (n < 3 || p < 1 || U.size() != n + p + 1) return std::nullopt;
  end.kind = 2;
  end.degree = static_cast<double>(p);
  std::size_t poles[3];
  if (operand.which == PointSelector::start) {
    poles[0] = 0, poles[1] = 1, poles[2] = 2;
    // For degree 2 and knots 0, 0, 0, 1, 3, 3, 3 the start spans are 1, 3, 1 and the end spans 2,
    // 3, 2.
    end.s1 = U[p + 1] - U[1];
    end.s2 = U[p + 2] - U[2];
    end.s3 = U[p + 1] - U[2];
  } else {
    poles[0] = n - 1, poles[1] = n - 2, poles[2] = n - 3;
    end.s1 = U[p + n - 1] - U[n - 1];
    end.s2 = U[p + n - 2] - U[n - 2];
    end.s3 = U[p + n - 2] - U[n - 1];
  }
  end.w0 = spline_weight(*curve, poles[0]);
  end.w1 = spline_weight(*curve, poles[1]);
  end.w2 = spline_weight(*curve, poles[2]);
  const gcs::BSpline& spline = model.spline_of(curve->number);
  for (std::size_t pole : poles) {
    params.push_back(spline.poles[pole].x);
    params.push_back(spline.poles[pole].y);
  }
  return end;
}

ConstraintG2Curvature::ConstraintG2Curvature(const CurvatureEnd& first, const CurvatureEnd& second,
                                             std::vector<double*> params, gcs::Tag tag)
    : gcs::CustomConstraint(std::move(params), gcs::Scale::angle, tag), first_(first), second_(second),
      second_offset_(curvature_param_count(first)) {
  // The argument has been moved from, so the stored list is checked. An arc and a spline need 1 +
  // 6 = 7 numbers; the count is tested, not the order.
  if (this->params().size() != second_offset_ + curvature_param_count(second)) {
    throw std::invalid_argument(
        "kelvo::sketch::ConstraintG2Curvature: the parameter list does not hold the numbers its two ends read; "
        "build it with curvature_end for the first end, then the second, on one list.");
  }
}

double ConstraintG2Curvature::error() const {
  // Two splines read 6 + 6 numbers, the most two ends can need.
  double values[12];
  const auto& list = params();
  for (std::size_t i = 0; i < list.size() && i < 12; ++i) values[i] = *list[i];
  const double e = end_curvature(first_, values) + end_curvature(second_, values + second_offset_);
  return std::isfinite(e) ? e : 0.0;
}

// param is matched by address, so a number that both ends read collects both contributions.
double ConstraintG2Curvature::grad(const double* param) const {
  double values[12];
  const auto& list = params();
  for (std::size_t i = 0; i < list.size() && i < 12; ++i) values[i] = *list[i];
  const double g = end_curvature_gradient(first_, list.data(), values, param) +
                   end_curvature_gradient(second_, list.data() + second_offset_, values + second_offset_, param);
  return std::isfinite(g) ? g : 0.0;
}

}  // namespace kelvo::sketch
