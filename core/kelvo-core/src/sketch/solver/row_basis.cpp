#include "row_basis.hpp"

#include <Eigen/OrderingMethods>
#include <Eigen/QR>
#include <algorithm>
#include <numeric>

#include "tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

// Named, not anonymous: RowBasis::Factors holds one, and a type of the class's own linkage keeps
// the compiler quiet when this file is built inside a batch of others.
namespace row_basis_detail {

// Up to this many unknowns and rows the dense factorisation is both faster and more exact.
constexpr Index kDenseLimit = 64;

// LDL^T of the Gram matrix of the rows, up-looking over the elimination tree, with every row
// whose pivot is too small left out of the factor (and so of every solve).
class GramFactor {
public:
  // `fill_reducing`: eliminate in minimum-degree order; otherwise in the rows' own order.
  void analyze(const SparseMatrix& rows_t, bool fill_reducing) {
    const Index m = rows_t.cols();
    const SparseMatrix gram = SparseMatrix(rows_t.transpose()) * rows_t;
    order_.resize(static_cast<std::size_t>(m));
    if (fill_reducing && m > 0) {
      Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> permutation;
      Eigen::AMDOrdering<int> amd;
      amd(gram, permutation);
      for (Index k = 0; k < m; ++k) order_[k] = permutation.indices()[k];
    } else {
      std::iota(order_.begin(), order_.end(), Index{0});
    }
    position_.assign(static_cast<std::size_t>(m), 0);
    for (Index k = 0; k < m; ++k) position_[order_[k]] = k;
    upper_ = permuted_upper(gram);

    // Elimination tree and column counts of L.
    parent_.assign(static_cast<std::size_t>(m), -1);
    std::vector<Index> flag(static_cast<std::size_t>(m), -1);
    std::vector<Index> count(static_cast<std::size_t>(m), 0);
    for (Index k = 0; k < m; ++k) {
      flag[k] = k;
      for (SparseMatrix::InnerIterator it(upper_, k); it; ++it) {
        for (Index i = it.row(); i < k && flag[i] != k; i = parent_[i]) {
          if (parent_[i] < 0) parent_[i] = k;
          ++count[i];
          flag[i] = k;
        }
      }
    }
    column_start_.assign(static_cast<std::size_t>(m) + 1, 0);
    for (Index k = 0; k < m; ++k) {
      column_start_[k + 1] = column_start_[k] + count[k];
    }
    l_rows_.resize(static_cast<std::size_t>(column_start_.back()));
    l_values_.resize(static_cast<std::size_t>(column_start_.back()));
  }

  void factor(const SparseMatrix& rows_t) {
    const Index m = rows_t.cols();
    upper_ = permuted_upper(SparseMatrix(rows_t.transpose()) * rows_t);
    diagonal_.assign(static_cast<std::size_t>(m), 0.0);
    kept_.assign(static_cast<std::size_t>(m), false);
    std::vector<Index> filled(static_cast<std::size_t>(m), 0);
    std::vector<Index> flag(static_cast<std::size_t>(m), -1);
    std::vector<Index> pattern(static_cast<std::size_t>(m));
    std::vector<double> y(static_cast<std::size_t>(m), 0.0);
    rank_ = 0;
    for (Index k = 0; k < m; ++k) {
      // The pattern of row k of L: the rows reached from column k's entries up the tree.
      Index top = m;
      flag[k] = k;
      for (SparseMatrix::InnerIterator it(upper_, k); it; ++it) {
        Index i = it.row();
        y[i] += it.value();
        Index length = 0;
        for (; flag[i] != k; i = parent_[i]) {
          pattern[length++] = i;
          flag[i] = k;
        }
        while (length > 0) pattern[--top] = pattern[--length];
      }
      double d = y[k];
      y[k] = 0.0;
      for (; top < m; ++top) {
        const Index i = pattern[top];
        const double yi = y[i];
        y[i] = 0.0;
        if (!kept_[i]) continue;  // a set-aside row takes no part
        const Index begin = column_start_[i];
        const Index end = begin + filled[i];
        for (Index p = begin; p < end; ++p) {
          y[l_rows_[p]] -= l_values_[p] * yi;
        }
        const double l = yi / diagonal_[i];
        d -= l * yi;
        l_rows_[end] = k;
        l_values_[end] = l;
        ++filled[i];
      }
      diagonal_[k] = d;
      if (d > tolerance::kGramPivot) {
        kept_[k] = true;
        ++rank_;
      }
    }
    filled_ = std::move(filled);
  }

  Index rank() const { return rank_; }

  // Rows set aside, by their own numbers, ascending.
  std::vector<Index> dependent() const {
    std::vector<Index> rows;
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (!kept_[k]) rows.push_back(order_[k]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // y with (J_B J_B^T) y = b over the kept rows B, zero elsewhere.
  Vector solve(const Vector& b) const {
    const Index m = static_cast<Index>(order_.size());
    Vector z(m);
    for (Index k = 0; k < m; ++k) z[k] = b[order_[k]];
    for (Index j = 0; j < m; ++j) {
      if (!kept_[j]) {
        z[j] = 0.0;
        continue;
      }
      const Index begin = column_start_[j];
      const Index end = begin + filled_[j];
      for (Index p = begin; p < end; ++p) z[l_rows_[p]] -= l_values_[p] * z[j];
    }
    for (Index j = 0; j < m; ++j) {
      if (kept_[j]) z[j] /= diagonal_[j];
    }
    for (Index j = m; j-- > 0;) {
      if (!kept_[j]) continue;
      const Index begin = column_start_[j];
      const Index end = begin + filled_[j];
      for (Index p = begin; p < end; ++p) z[j] -= l_values_[p] * z[l_rows_[p]];
    }
    Vector y(m);
    for (Index k = 0; k < m; ++k) y[order_[k]] = z[k];
    return y;
  }

  // Zero on the rows set aside.
  void mask(Vector& v) const {
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (!kept_[k]) v[order_[k]] = 0.0;
    }
  }

private:
  // The upper triangle of P G P^T, P the elimination order.
  SparseMatrix permuted_upper(const SparseMatrix& gram) const {
    std::vector<Eigen::Triplet<double, int>> entries;
    entries.reserve(static_cast<std::size_t>(gram.nonZeros()));
    for (Index j = 0; j < gram.outerSize(); ++j) {
      for (SparseMatrix::InnerIterator it(gram, j); it; ++it) {
        const Index a = position_[it.row()];
        const Index b = position_[j];
        if (a <= b) entries.emplace_back(static_cast<int>(a), static_cast<int>(b), it.value());
      }
    }
    SparseMatrix upper(gram.rows(), gram.cols());
    upper.setFromTriplets(entries.begin(), entries.end());
    return upper;
  }

  std::vector<Index> order_;     // row eliminated at each step
  std::vector<Index> position_;  // step at which each row is eliminated
  SparseMatrix upper_;
  std::vector<Index> parent_;
  std::vector<Index> column_start_;
  std::vector<Index> filled_;
  std::vector<Index> l_rows_;
  std::vector<double> l_values_;
  std::vector<double> diagonal_;
  std::vector<bool> kept_;
  Index rank_ = 0;
};

}  // namespace row_basis_detail

struct RowBasis::Factors {
  bool dense = false;
  bool analyzed = false;
  Index rank = 0;
  Index unknowns = 0;
  Index rows = 0;

  // Dense: the basis rows are R11^T Q1^T, Q1 with orthonormal columns and R11 upper triangular;
  // basis_order lists the basis rows in that order, then the others.
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr;
  Eigen::MatrixXd q1;
  Eigen::MatrixXd r11;
  std::vector<Index> basis_order;

  // Sparse.
  row_basis_detail::GramFactor gram;
  SparseMatrix rows_t;

  void factor_pivoted(const SparseMatrix& rows_t) {
    qr.compute(Eigen::MatrixXd(rows_t));
    rank = qr.rank();
    const auto& indices = qr.colsPermutation().indices();
    basis_order.assign(indices.data(), indices.data() + rows);
    q1 = qr.householderQ() * Eigen::MatrixXd::Identity(unknowns, rank);
    r11 = qr.matrixR().topLeftCorner(rank, rank).triangularView<Eigen::Upper>();
  }

  // Gram-Schmidt in the given order, orthogonalising twice so that it is as exact as Householder.
  void factor_in_order(const SparseMatrix& rows_t) {
    const Eigen::MatrixXd dense_rows(rows_t);
    q1.resize(unknowns, std::min(unknowns, rows));
    Eigen::MatrixXd r = Eigen::MatrixXd::Zero(rows, rows);
    std::vector<Index> others;
    basis_order.clear();
    rank = 0;
    for (Index k = 0; k < rows; ++k) {
      Vector v = dense_rows.col(k);
      Vector coefficients = Vector::Zero(rank);
      for (int pass = 0; pass < 2 && rank > 0; ++pass) {
        const Vector c = q1.leftCols(rank).transpose() * v;
        v -= q1.leftCols(rank) * c;
        coefficients += c;
      }
      const double remaining = v.norm();
      if (remaining > tolerance::kRank && rank < q1.cols()) {
        q1.col(rank) = v / remaining;
        r.col(rank).head(rank) = coefficients;
        r(rank, rank) = remaining;
        basis_order.push_back(k);
        ++rank;
      } else {
        others.push_back(k);
      }
    }
    basis_order.insert(basis_order.end(), others.begin(), others.end());
    q1.conservativeResize(unknowns, rank);
    r11 = r.topLeftCorner(rank, rank);
  }

  // The kept rows' least-squares coefficients for J_B^T y = v, refined once.
  Vector gram_coefficients(const Vector& v) const {
    Vector y = gram.solve(rows_t.transpose() * v);
    Vector residual = v - rows_t * y;
    y += gram.solve(rows_t.transpose() * residual);
    return y;
  }
};

RowBasis::RowBasis(Order order) : order_(order), factors_(std::make_unique<Factors>()) {
  factors_->qr.setThreshold(tolerance::kRank);
}

RowBasis::~RowBasis() = default;

void RowBasis::analyze(const SparseMatrix& rows_t) { analyze(rows_t, true); }

void RowBasis::analyze(const SparseMatrix& rows_t, bool dense_allowed) {
  Factors& f = *factors_;
  f.analyzed = true;
  const Index dense_limit = row_basis_detail::kDenseLimit;
  f.dense = dense_allowed && rows_t.rows() <= dense_limit && rows_t.cols() <= dense_limit;
  if (!f.dense) f.gram.analyze(rows_t, order_ == Order::any);
}

void RowBasis::factor(const SparseMatrix& rows_t) {
  Factors& f = *factors_;
  if (!f.analyzed) analyze(rows_t);
  f.unknowns = rows_t.rows();
  f.rows = rows_t.cols();
  if (!f.dense) {
    f.rows_t = rows_t;
    f.gram.factor(rows_t);
    f.rank = f.gram.rank();
    return;
  }
  if (f.rows == 0 || f.unknowns == 0) {
    f.rank = 0;
    f.basis_order.resize(f.rows);
    std::iota(f.basis_order.begin(), f.basis_order.end(), Index{0});
    f.q1.resize(f.unknowns, 0);
    f.r11.resize(0, 0);
  } else if (order_ == Order::any) {
    f.factor_pivoted(rows_t);
  } else {
    f.factor_in_order(rows_t);
  }
}

Index RowBasis::rank() const { return factors_->rank; }

bool RowBasis::dense() const { return factors_->dense; }

std::vector<Index> RowBasis::dependent() const {
  const Factors& f = *factors_;
  if (!f.dense) return f.gram.dependent();
  std::vector<Index> rows(f.basis_order.begin() + f.rank, f.basis_order.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

Vector RowBasis::least_norm_step(const Vector& rhs) const {
  const Factors& f = *factors_;
  if (f.rank == 0) return Vector::Zero(f.unknowns);
  if (!f.dense) {
    // h = J_B^T y with J_B J_B^T y = rhs_B lies in the rows' span: the least-norm solution.
    Vector target = rhs;
    f.gram.mask(target);
    Vector step = f.rows_t * f.gram.solve(target);
    Vector residual = target - f.rows_t.transpose() * step;
    f.gram.mask(residual);
    step += f.rows_t * f.gram.solve(residual);
    return step;
  }
  Vector b(f.rank);
  for (Index k = 0; k < f.rank; ++k) b[k] = rhs[f.basis_order[k]];
  return f.q1 * f.r11.transpose().triangularView<Eigen::Lower>().solve(b);
}

Vector RowBasis::coefficients(const Vector& v) const {
  const Factors& f = *factors_;
  Vector y = Vector::Zero(f.rows);
  if (f.rank == 0) return y;
  if (!f.dense) return f.gram_coefficients(v);
  const Vector z = f.r11.triangularView<Eigen::Upper>().solve(f.q1.transpose() * v);
  for (Index k = 0; k < f.rank; ++k) y[f.basis_order[k]] = z[k];
  return y;
}

Vector RowBasis::null_part(const Vector& v) const {
  const Factors& f = *factors_;
  if (f.rank == 0) return v;
  if (!f.dense) return v - f.rows_t * f.gram_coefficients(v);
  const Vector once = v - f.q1 * (f.q1.transpose() * v);
  return once - f.q1 * (f.q1.transpose() * once);
}

Vector RowBasis::null_row_norms() const {
  const Factors& f = *factors_;
  if (f.rank == 0) return Vector::Ones(f.unknowns);
  if (f.rank == f.unknowns) return Vector::Zero(f.unknowns);
  const Eigen::MatrixXd q = f.qr.householderQ();
  return q.rightCols(f.unknowns - f.rank).rowwise().norm();
}

}  // namespace kelvo::sketch::gcs::detail
