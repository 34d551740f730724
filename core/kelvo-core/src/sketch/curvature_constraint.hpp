#pragma once
// Curvature continuity where the ends of two curves meet: with coincident and a point-form
// tangent it makes a G2 join. Each end is described as the curve walked away from the joint, so
// the join is continuous when the two signed curvatures add up to zero.
//
// The descriptors (weights, knot spans, degree, sign) are taken once when the constraint is built;
// that holds because the spline rules keep weights and knots fixed through a solve.
#include <cstdint>
#include <optional>
#include <vector>

#include "sketch/sketch.hpp"
#include "sketch/solver/constraint.hpp"

namespace kelvo::sketch {

struct SolverModel;

struct CurvatureEnd {
  int kind = 0;  // 0 straight, 1 arc, 2 spline
  double sign = 1.0;
  double w0 = 1.0, w1 = 1.0, w2 = 1.0;
  double s1 = 1.0, s2 = 1.0, s3 = 1.0;
  double degree = 2.0;
};

// Describes the end the operand names and appends its numbers to `params`: none for a straight
// end, the radius for an arc, the x and y of the end pole and the next two for a spline. None
// when the end cannot be described (a periodic spline, or one too short for its knot list).
std::optional<CurvatureEnd> curvature_end(const Sketch& sketch, const SolverModel& model, const PointRef& operand,
                                          std::vector<double*>& params);

class ConstraintG2Curvature : public gcs::CustomConstraint {
public:
  // `params` holds the first end's numbers, then the second's.
  ConstraintG2Curvature(const CurvatureEnd& first, const CurvatureEnd& second, std::vector<double*> params,
                        gcs::Tag tag);

  // The sum of the two signed curvatures; 0 where either is undefined (a zero radius, a spline
  // end with no tangent), so a degenerate state never feeds a non-finite number to the solver.
  double error() const override;
  double grad(const double* param) const override;

private:
  CurvatureEnd first_;
  CurvatureEnd second_;
  std::size_t second_offset_ = 0;
};

}  // namespace kelvo::sketch
