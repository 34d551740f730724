/*
 * Maps the rows of a constraint system onto caller-owned doubles and onto one fixed sparse layout.
 * An UnknownTable gives every distinct unknown address a declared position. The Problem
 * constructor narrows that list to the unknowns its rows touch, builds the transposed Jacobian's
 * structure, and records where each partial derivative lands in the value array. After that,
 * evaluate needs no searching: it runs the constraints and scatters their numbers through the
 * recorded positions. Values pass through the unknowns' addresses, so assign must run before
 * evaluate for a new point to take effect.
 */
#include "problem.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace kelvo::sketch::gcs::detail {

// Null addresses are dropped and repeats collapse onto their first place: {a, b, a, null, c}
// declares {a, b, c}, at positions 0, 1 and 2.
void UnknownTable::assign(const std::vector<double*>& unknowns) {
  declared_.clear();
  by_address_.clear();
  std::vector<std::pair<const double*, std::size_t>> seen;
  seen.reserve(unknowns.size());
  for (std::size_t i = 0; i < unknowns.size(); ++i) seen.emplace_back(unknowns[i], i);
  // Sorting by (address, position) puts each address's first declaration first.
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
    // std::less gives a total order even for pointers into unrelated objects, which the built-in <
    // does not promise.
    if (a.first != b.first) return std::less<const double*>()(a.first, b.first);
    return a.second < b.second;
  });
  std::vector<bool> keep(unknowns.size(), false);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].first == nullptr) continue;
    if (i == 0 || seen[i].first != seen[i - 1].first) keep[seen[i].second] = true;
  }
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    if (keep[i]) declared_.push_back(unknowns[i]);
  }
  by_address_.reserve(declared_.size());
  // The stored position indexes declared_, not the input list, so it already accounts for dropped
  // entries.
  for (std::size_t i = 0; i < declared_.size(); ++i) by_address_.emplace_back(declared_[i], i);
  std::sort(by_address_.begin(), by_address_.end(), [](const auto& a, const auto& b) {
    return std::less<const double*>()(a.first, b.first);
  });
}

std::ptrdiff_t UnknownTable::find(const double* param) const {
  const auto it = std::lower_bound(by_address_.begin(), by_address_.end(), param,
                                   [](const auto& entry, const double* key) {
                                     return std::less<const double*>()(entry.first, key);
                                   });
  if (it == by_address_.end() || it->first != param) return -1;
  return static_cast<std::ptrdiff_t>(it->second);
}

// Keeps pointers to the constraints and the table, so both must outlive the problem. The body
// reads rows_ because the parameter has been moved from.
Problem::Problem(const ConstraintList& constraints, const UnknownTable& table,
                 std::vector<RowRef> rows)
    : constraints_(&constraints), table_(&table), rows_(std::move(rows)) {
  // Unknowns per row, as declared positions.
  std::vector<std::vector<std::size_t>> row_unknowns(rows_.size());
  for (std::size_t j = 0; j < rows_.size(); ++j) {
    const Constraint& constraint = *constraints[rows_[j].constraint];
    const auto& params = constraint.params();
    for (std::size_t slot = 0; slot < params.size(); ++slot) {
      if (!constraint.row_uses(rows_[j].row, slot)) continue;
      const std::ptrdiff_t declared = table.find(params[slot]);
      if (declared >= 0) row_unknowns[j].push_back(static_cast<std::size_t>(declared));
    }
    // Two slots of one row may name the same unknown; the row still gets a single entry for it,
    // and evaluate adds the partials together.
    std::sort(row_unknowns[j].begin(), row_unknowns[j].end());
    row_unknowns[j].erase(std::unique(row_unknowns[j].begin(), row_unknowns[j].end()),
                          row_unknowns[j].end());
    declared_.insert(declared_.end(), row_unknowns[j].begin(), row_unknowns[j].end());
  }
  std::sort(declared_.begin(), declared_.end());
  declared_.erase(std::unique(declared_.begin(), declared_.end()), declared_.end());
  unknowns_.reserve(declared_.size());
  for (std::size_t declared : declared_) unknowns_.push_back(table.declared()[declared]);
  // Turns a declared position into this problem's own unknown number. With declared_ = {2, 5, 9},
  // position 5 becomes 1. The argument must be present in declared_.
  const auto local = [this](std::size_t declared) {
    return static_cast<int>(std::lower_bound(declared_.begin(), declared_.end(), declared) -
                            declared_.begin());
  };

  // Column j of the transposed Jacobian is row j of the system; its entries are sorted.
  structure_.resize(unknowns(), this->rows());
  std::vector<int> counts(rows_.size());
  for (std::size_t j = 0; j < rows_.size(); ++j)
    counts[j] = static_cast<int>(row_unknowns[j].size());
  structure_.reserve(counts);
  for (std::size_t j = 0; j < rows_.size(); ++j) {
    for (std::size_t declared : row_unknowns[j]) {
      // The explicit zero reserves the entry, so the pattern does not depend on the current
      // values.
      structure_.insert(local(declared), static_cast<Index>(j)) = 0.0;
    }
  }
  // Compression packs the columns without gaps, so the offsets taken below index straight into the
  // value array.
  structure_.makeCompressed();

  // One block per constraint, in the system's order, so each is evaluated once.
  std::map<std::uint32_t, std::size_t> block_of;
  // Rows (4,0), (1,0), (4,1), written as (constraint, row), give two blocks: constraint 4 with
  // problem rows 0 and 2, then constraint 1 with problem row 1.
  for (std::size_t j = 0; j < rows_.size(); ++j) {
    const auto [it, inserted] = block_of.emplace(rows_[j].constraint, blocks_.size());
    if (inserted) {
      Block block;
      block.constraint = constraints[rows_[j].constraint].get();
      blocks_.push_back(std::move(block));
    }
    blocks_[it->second].rows.emplace_back(rows_[j].row, static_cast<Index>(j));
  }
  std::size_t widest = 0;
  std::size_t tallest = 0;
  for (Block& block : blocks_) {
    const auto& params = block.constraint->params();
    widest = std::max(widest, block.constraint->rows() * params.size());
    tallest = std::max(tallest, block.constraint->rows());
    // Laid out listed row by listed row: with 4 parameters, slot 2 of the second listed row sits
    // at 1 * 4 + 2 = 6. Constants and unused slots stay at -1.
    block.positions.assign(block.rows.size() * params.size(), -1);
    for (std::size_t k = 0; k < block.rows.size(); ++k) {
      const auto [row, j] = block.rows[k];
      const int begin = structure_.outerIndexPtr()[j];
      const int end = structure_.outerIndexPtr()[j + 1];
      const int* inner = structure_.innerIndexPtr();
      for (std::size_t slot = 0; slot < params.size(); ++slot) {
        if (!block.constraint->row_uses(row, slot)) continue;
        const std::ptrdiff_t declared = table.find(params[slot]);
        if (declared < 0) continue;
        const int column = local(static_cast<std::size_t>(declared));
        // The search always hits, because the same row_uses and find tests chose the entries
        // inserted above.
        const int* found = std::lower_bound(inner + begin, inner + end, column);
        block.positions[k * params.size() + slot] = static_cast<int>(found - inner);
      }
    }
  }
  // Sized for the largest constraint and shared by all blocks. Since evaluate writes here despite
  // being const, two threads must not evaluate the same Problem at once.
  residual_scratch_.resize(tallest);
  jacobian_scratch_.resize(widest);
}

const Constraint& Problem::constraint_of(Index row) const {
  return *(*constraints_)[rows_[row].constraint];
}

// Rebuilds from scratch, so an unknown used only by dropped rows disappears and later unknowns are
// renumbered. Compare unknowns across the two problems through declared_index.
Problem Problem::without(const std::vector<Index>& excluded) const {
  std::vector<bool> drop(rows_.size(), false);
  for (Index row : excluded) drop[row] = true;
  std::vector<RowRef> kept;
  kept.reserve(rows_.size());
  for (std::size_t j = 0; j < rows_.size(); ++j) {
    if (!drop[j]) kept.push_back(rows_[j]);
  }
  return Problem(*constraints_, *table_, std::move(kept));
}

Vector Problem::values() const {
  Vector x(unknowns());
  for (Index i = 0; i < unknowns(); ++i) x[i] = *unknowns_[i];
  return x;
}

// Const only for the Problem itself: the caller's parameters are overwritten. The vector must
// follow the order that values() returns.
void Problem::assign(const Vector& values) const {
  for (Index i = 0; i < unknowns(); ++i) *unknowns_[i] = values[i];
}

bool Problem::evaluate(Vector& residuals, SparseMatrix& jacobian_t) const {
  // A matrix kept from an earlier call on this problem passes the test and keeps its storage; a
  // fresh one takes a copy of the structure.
  if (jacobian_t.rows() != structure_.rows() || jacobian_t.cols() != structure_.cols() ||
      jacobian_t.nonZeros() != structure_.nonZeros() || !jacobian_t.isCompressed()) {
    jacobian_t = structure_;
  }
  residuals.resize(rows());
  double* values = jacobian_t.valuePtr();
  // Must be cleared first, since the partials below are added rather than stored.
  std::fill(values, values + jacobian_t.nonZeros(), 0.0);
  for (const Block& block : blocks_) {
    const std::size_t width = block.constraint->params().size();
    block.constraint->evaluate(residual_scratch_.data(), jacobian_scratch_.data());
    for (std::size_t k = 0; k < block.rows.size(); ++k) {
      const auto [row, j] = block.rows[k];
      residuals[j] = residual_scratch_[row];
      // The constraint writes its partials row by row, one per parameter, including rows this
      // problem does not list.
      const double* partials = jacobian_scratch_.data() + row * width;
      const int* positions = block.positions.data() + k * width;
      for (std::size_t slot = 0; slot < width; ++slot) {
        // When a parameter fills two slots, its derivative is the sum of both partials: 3 and -1
        // leave 2 in the entry.
        if (positions[slot] >= 0) values[positions[slot]] += partials[slot];
      }
    }
  }
  if (!residuals.allFinite()) return false;
  for (Index k = 0; k < jacobian_t.nonZeros(); ++k) {
    if (!std::isfinite(values[k])) return false;
  }
  return true;
}

// A result of at most 1 means every row is within its limit, and no rows gives 0. With tolerance
// 0.001 and scale 10, a length residual of 0.02 gives 0.02 / 0.01 = 2, while the same residual on
// another kind of row gives 20.
double Problem::worst_ratio(const Vector& residuals, double scale, double tolerance) const {
  double worst = 0.0;
  for (Index j = 0; j < rows(); ++j) {
    const double limit = tolerance * (constraint_of(j).scale() == Scale::length ? scale : 1.0);
    worst = std::max(worst, std::abs(residuals[j]) / limit);
  }
  return worst;
}

}  // namespace kelvo::sketch::gcs::detail
