/*
 * Checks a constraint's row count and parameter pointers once, at construction, and adapts a
 * scalar error() with its per-pointer grad() to the residual and Jacobian row that evaluate()
 * fills.
 */
#include "sketch/solver/constraint.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelvo::sketch::gcs {

Constraint::Constraint(std::vector<double*> params, std::size_t rows, Scale scale, Tag tag)
    : params_(std::move(params)), rows_(rows), scale_(scale), tag_(tag) {
  if (rows_ == 0) throw std::invalid_argument("kelvo::sketch::gcs::Constraint: no rows");
  for (const double* param : params_) {
    if (param == nullptr) {
      throw std::invalid_argument("kelvo::sketch::gcs::Constraint: a parameter pointer is null");
    }
  }
}

Constraint::~Constraint() = default;

// By default each row claims every parameter; a constraint with sparser rows overrides this, as
// SplinePointRows does.
bool Constraint::row_uses(std::size_t, std::size_t) const { return true; }

CustomConstraint::CustomConstraint(std::vector<double*> params, Scale scale, Tag tag)
    : Constraint(std::move(params), 1, scale, tag) {}

void CustomConstraint::evaluate(double* residuals, double* jacobian) const {
  residuals[0] = error();
  const auto& list = params();
  for (std::size_t slot = 0; slot < list.size(); ++slot) {
    // grad() gives the whole derivative, so a pointer listed again gets no second share.
    const bool repeat =
        std::find(list.begin(), list.begin() + slot, list[slot]) != list.begin() + slot;
    // Slots match by address, not value: a list {x, y, x} gives grad(x), grad(y), 0.
    jacobian[slot] = repeat ? 0.0 : grad(list[slot]);
  }
}

}  // namespace kelvo::sketch::gcs
