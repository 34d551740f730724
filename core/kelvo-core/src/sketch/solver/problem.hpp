#pragma once
// The working form of a set of constraint rows: its unknowns, its residuals and its transposed
// Jacobian (unknowns x rows) in a sparsity structure fixed when the problem is built, so that
// every evaluation only overwrites numbers.
#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sketch/solver/constraint.hpp"

namespace kelvo::sketch::gcs::detail {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using Vector = Eigen::VectorXd;
using Index = Eigen::Index;
using ConstraintList = std::vector<std::unique_ptr<Constraint>>;

// Row `row` of the system's constraint number `constraint`.
struct RowRef {
  std::uint32_t constraint = 0;
  std::uint32_t row = 0;
};

// The declared unknowns, found by address.
class UnknownTable {
public:
  // Repeats keep their first place.
  void assign(const std::vector<double*>& unknowns);
  // The declared position, or -1 for a constant.
  std::ptrdiff_t find(const double* param) const;
  const std::vector<double*>& declared() const { return declared_; }

private:
  std::vector<double*> declared_;
  std::vector<std::pair<const double*, std::size_t>> by_address_;
};

class Problem {
public:
  // The unknowns are those the rows use, in declared order.
  Problem(const ConstraintList& constraints, const UnknownTable& table, std::vector<RowRef> rows);

  Index unknowns() const { return static_cast<Index>(unknowns_.size()); }
  Index rows() const { return static_cast<Index>(rows_.size()); }
  const std::vector<RowRef>& row_refs() const { return rows_; }
  std::size_t declared_index(Index unknown) const {
    return declared_[static_cast<std::size_t>(unknown)];
  }
  const Constraint& constraint_of(Index row) const;

  // The same rows less the listed ones (problem row numbers).
  Problem without(const std::vector<Index>& excluded) const;

  Vector values() const;
  void assign(const Vector& values) const;

  // Residuals and the transposed Jacobian at the current values; false when any is not finite.
  bool evaluate(Vector& residuals, SparseMatrix& jacobian_t) const;
  const SparseMatrix& structure() const { return structure_; }

  // Largest |residual| / tolerance over the rows, with length rows measured against `scale`.
  double worst_ratio(const Vector& residuals, double scale, double tolerance) const;

private:
  struct Block {
    const Constraint* constraint = nullptr;
    std::vector<std::pair<std::uint32_t, Index>> rows;  // (row of the constraint, problem row)
    std::vector<int> positions;  // per listed row and parameter: index into the values, or -1
  };

  const ConstraintList* constraints_;
  const UnknownTable* table_;
  std::vector<RowRef> rows_;
  std::vector<double*> unknowns_;
  std::vector<std::size_t> declared_;
  std::vector<Block> blocks_;
  SparseMatrix structure_;
  mutable std::vector<double> residual_scratch_;
  mutable std::vector<double> jacobian_scratch_;
};

}  // namespace kelvo::sketch::gcs::detail
