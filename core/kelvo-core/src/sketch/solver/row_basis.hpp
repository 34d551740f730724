#pragma once
// A rank-revealing factorisation of a system's rows (given as J^T, one column per row of J), for
// the questions both the diagnosis and the Gauss-Newton step ask: which rows add something new,
// how the others follow from them, the least-norm step that satisfies the chosen rows, and what
// of a vector lies outside their span.
//
// A small problem gets a dense QR (with column pivoting, or Gram-Schmidt in the given order). A
// large one gets a sparse LDL^T of the
// rows' Gram matrix J J^T that sets aside, as it goes, every row whose remaining part is too
// small to pivot on: the sparse QR of a long thin J^T fills in badly, while the Gram matrix of a
// sketch is about as sparse as J itself. Its rank decisions are coarser (the Gram matrix squares
// the conditioning), and its solves take one step of refinement to make up for it.
#include <memory>
#include <vector>

#include "problem.hpp"

namespace kelvo::sketch::gcs::detail {

class RowBasis {
public:
  enum class Order {
    // Rows in any order that keeps the factorisation cheap: largest first for a small problem,
    // a fill-reducing order for a large one.
    any,
    // Rows taken in the order given, each kept only when it adds something to the ones before.
    given,
  };

  explicit RowBasis(Order order);
  ~RowBasis();
  RowBasis(const RowBasis&) = delete;
  RowBasis& operator=(const RowBasis&) = delete;

  // Once per sparsity structure, before the first factor(). Without `dense_allowed` even a small
  // problem takes the sparse path, so that its decisions match those of a large one.
  void analyze(const SparseMatrix& rows_t);
  void analyze(const SparseMatrix& rows_t, bool dense_allowed);
  // The columns of `rows_t` are the rows, each scaled to unit length (or zero).
  void factor(const SparseMatrix& rows_t);

  Index rank() const;
  bool dense() const;
  // Rows left out of the basis, ascending.
  std::vector<Index> dependent() const;
  // The least-norm h with (row i) . h = rhs[i] for every basis row i.
  Vector least_norm_step(const Vector& rhs) const;
  // Coefficients y, zero off the basis, with sum y[i] (row i) = v as nearly as the basis allows.
  Vector coefficients(const Vector& v) const;
  // The part of v orthogonal to every row.
  Vector null_part(const Vector& v) const;
  // Length of each unknown's row in an orthonormal basis of the null space; dense, any order.
  Vector null_row_norms() const;

private:
  struct Factors;
  Order order_;
  std::unique_ptr<Factors> factors_;
};

}  // namespace kelvo::sketch::gcs::detail
