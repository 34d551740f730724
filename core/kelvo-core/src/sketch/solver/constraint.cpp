#include "sketch/solver/constraint.hpp"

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

bool Constraint::row_uses(std::size_t, std::size_t) const { return true; }

}  // namespace kelvo::sketch::gcs
