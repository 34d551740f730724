#include "sketch/solver/row_basis.hpp"

#include <algorithm>

#include <Eigen/OrderingMethods>
#include <Eigen/QR>
#include <Eigen/SparseQR>

#include "sketch/solver/tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

// Up to this many unknowns and rows a dense factorisation with full column pivoting is both
// faster and more exact than the sparse one.
constexpr Index kDenseLimit = 64;

}  // namespace

struct RowBasis::Factors {
  bool dense = false;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> dense_qr;
  Eigen::SparseQR<SparseMatrix, Eigen::COLAMDOrdering<int>> fill_qr;
  Eigen::SparseQR<SparseMatrix, Eigen::NaturalOrdering<int>> ordered_qr;
  Index rank = 0;
  Index unknowns = 0;
  Index rows = 0;
  bool ordered = false;
  bool analyzed = false;
  std::vector<Index> basis_order;  // row at each factor position: basis first, the rest after

  // Calls `visit` with whichever sparse factorisation the order chose, const or not as `self` is.
  template <typename Self, typename Visit>
  static void with_sparse(Self& self, Visit&& visit) {
    if (self.ordered) {
      visit(self.ordered_qr);
    } else {
      visit(self.fill_qr);
    }
  }
};

RowBasis::RowBasis(Order order) : order_(order), factors_(std::make_unique<Factors>()) {
  factors_->ordered = order == Order::given;
  factors_->fill_qr.setPivotThreshold(tolerance::kRank);
  factors_->ordered_qr.setPivotThreshold(tolerance::kRank);
  factors_->dense_qr.setThreshold(tolerance::kRank);
}

RowBasis::~RowBasis() = default;

void RowBasis::analyze(const SparseMatrix& rows_t) {
  Factors& f = *factors_;
  f.analyzed = true;
  f.dense = order_ == Order::any && rows_t.rows() <= kDenseLimit && rows_t.cols() <= kDenseLimit;
  if (f.dense || rows_t.cols() == 0) return;
  if (f.ordered) {
    f.ordered_qr.analyzePattern(rows_t);
  } else {
    f.fill_qr.analyzePattern(rows_t);
  }
}

void RowBasis::factor(const SparseMatrix& rows_t) {
  Factors& f = *factors_;
  if (!f.analyzed) analyze(rows_t);
  f.unknowns = rows_t.rows();
  f.rows = rows_t.cols();
  f.basis_order.assign(static_cast<std::size_t>(f.rows), 0);
  if (f.rows == 0 || f.unknowns == 0) {
    f.rank = 0;
    for (Index k = 0; k < f.rows; ++k) f.basis_order[static_cast<std::size_t>(k)] = k;
    return;
  }
  if (f.dense) {
    f.dense_qr.compute(Eigen::MatrixXd(rows_t));
    f.rank = f.dense_qr.rank();
    const auto& indices = f.dense_qr.colsPermutation().indices();
    for (Index k = 0; k < f.rows; ++k) f.basis_order[static_cast<std::size_t>(k)] = indices[k];
    return;
  }
  Factors::with_sparse(f, [&](auto& qr) {
    qr.factorize(rows_t);
    f.rank = qr.rank();
    const auto& indices = qr.colsPermutation().indices();
    for (Index k = 0; k < f.rows; ++k) f.basis_order[static_cast<std::size_t>(k)] = indices[k];
  });
}

Index RowBasis::rank() const { return factors_->rank; }

bool RowBasis::dense() const { return factors_->dense; }

std::vector<Index> RowBasis::dependent() const {
  const Factors& f = *factors_;
  std::vector<Index> rows(f.basis_order.begin() + f.rank, f.basis_order.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

Vector RowBasis::least_norm_step(const Vector& rhs) const {
  const Factors& f = *factors_;
  Vector step = Vector::Zero(f.unknowns);
  if (f.rank == 0) return step;
  Vector b(f.rank);
  for (Index k = 0; k < f.rank; ++k) b[k] = rhs[f.basis_order[static_cast<std::size_t>(k)]];
  // Basis rows = R11^T Q1^T, so h = Q1 z with R11^T z = b.
  if (f.dense) {
    const auto r11 = f.dense_qr.matrixR().topLeftCorner(f.rank, f.rank);
    step.head(f.rank) = r11.transpose().triangularView<Eigen::Lower>().solve(b);
    step.applyOnTheLeft(f.dense_qr.householderQ());
    return step;
  }
  Factors::with_sparse(f, [&](const auto& qr) {
    const SparseMatrix r11 = qr.matrixR().topLeftCorner(f.rank, f.rank).transpose();
    step.head(f.rank) = r11.triangularView<Eigen::Lower>().solve(b);
    step = Vector(qr.matrixQ() * step);
  });
  return step;
}

Vector RowBasis::coefficients(const Vector& v) const {
  const Factors& f = *factors_;
  Vector y = Vector::Zero(f.rows);
  if (f.rank == 0) return y;
  Vector c;
  Vector z;
  if (f.dense) {
    c = f.dense_qr.householderQ().adjoint() * v;
    z = f.dense_qr.matrixR().topLeftCorner(f.rank, f.rank).triangularView<Eigen::Upper>().solve(
        c.head(f.rank));
  } else {
    Factors::with_sparse(f, [&](const auto& qr) {
      c = qr.matrixQ().adjoint() * v;
      const SparseMatrix r11 = qr.matrixR().topLeftCorner(f.rank, f.rank);
      z = r11.triangularView<Eigen::Upper>().solve(c.head(f.rank));
    });
  }
  for (Index k = 0; k < f.rank; ++k) y[f.basis_order[static_cast<std::size_t>(k)]] = z[k];
  return y;
}

Vector RowBasis::null_part(const Vector& v) const {
  const Factors& f = *factors_;
  if (f.rank == 0) return v;
  Vector c;
  if (f.dense) {
    c = f.dense_qr.householderQ().adjoint() * v;
    c.head(f.rank).setZero();
    c.applyOnTheLeft(f.dense_qr.householderQ());
    return c;
  }
  Factors::with_sparse(f, [&](const auto& qr) {
    c = qr.matrixQ().adjoint() * v;
    c.head(f.rank).setZero();
    c = Vector(qr.matrixQ() * c);
  });
  return c;
}

Vector RowBasis::null_row_norms() const {
  const Factors& f = *factors_;
  if (f.rank == 0) return Vector::Ones(f.unknowns);
  if (f.rank == f.unknowns) return Vector::Zero(f.unknowns);
  const Eigen::MatrixXd q = f.dense_qr.householderQ();
  return q.rightCols(f.unknowns - f.rank).rowwise().norm();
}

}  // namespace kelvo::sketch::gcs::detail
