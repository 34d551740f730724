// The rank comes from one rank-revealing factorisation of the rows. When some rows depend on
// others, the rows that take part in any dependency are taken again one by one in order of age
// (the system's own rules first, then by tag), each kept only if it adds something: what is left
// over is the newest way of saying something already said. Solving without those rows shows
// whether each of them still holds (redundant) or not (conflicting, with every row it depends on).
#include "diagnosis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <tuple>

#include "descent.hpp"
#include "row_basis.hpp"
#include "tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

// Random probes of the null space for a problem too large for an explicit basis: each entry of
// the projection of a standard normal vector is normal, with the unknown's null-space row length
// as its deviation. Eight probes put the root mean square below a hundredth of that length with
// a chance of about 1e-15, so an unknown at the freedom limit is missed practically never, while
// the rounding left on a fixed one stays far below.
constexpr int kNullProbes = 8;

// A fixed generator, so that a diagnosis gives the same answer on every run.
class ProbeGenerator {
public:
  double normal() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    double u = 0.0;
    while (u <= 0.0) u = uniform();
    const double v = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u));
    const double angle = 2.0 * std::numbers::pi * v;
    spare_ = radius * std::sin(angle);
    has_spare_ = true;
    return radius * std::cos(angle);
  }

private:
  double uniform() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

  std::uint64_t state_ = 0x2545f4914f6cdd1dULL;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

std::vector<bool> free_unknowns(const RowBasis& basis, Index unknowns) {
  std::vector<bool> free(static_cast<std::size_t>(unknowns), false);
  if (basis.dense()) {
    const Vector norms = basis.null_row_norms();
    for (Index i = 0; i < unknowns; ++i) free[i] = norms[i] > tolerance::kFree;
    return free;
  }
  Vector sum = Vector::Zero(unknowns);
  ProbeGenerator generator;
  Vector probe(unknowns);
  for (int k = 0; k < kNullProbes; ++k) {
    for (Index i = 0; i < unknowns; ++i) probe[i] = generator.normal();
    sum += basis.null_part(probe).cwiseAbs2();
  }
  for (Index i = 0; i < unknowns; ++i) {
    free[i] = std::sqrt(sum[i] / kNullProbes) > tolerance::kFreeProbeMargin * tolerance::kFree;
  }
  return free;
}

// Older first: the system's own rules, then ascending tag, then the order of the rows.
bool older_row(const Problem& problem, Index a, Index b) {
  const Tag ta = problem.constraint_of(a).tag();
  const Tag tb = problem.constraint_of(b).tag();
  return std::tie(ta, a) < std::tie(tb, b);
}

// The given columns of `rows_t`, in the given order, over only the unknowns they touch.
SparseMatrix gather_rows(const SparseMatrix& rows_t, const std::vector<Index>& rows) {
  std::vector<int> compact(static_cast<std::size_t>(rows_t.rows()), -1);
  int used = 0;
  for (Index row : rows) {
    for (SparseMatrix::InnerIterator it(rows_t, row); it; ++it) {
      if (compact[it.row()] < 0) compact[it.row()] = used++;
    }
  }
  SparseMatrix gathered(used, static_cast<Index>(rows.size()));
  std::vector<int> counts;
  counts.reserve(rows.size());
  for (Index row : rows) counts.push_back(static_cast<int>(rows_t.col(row).nonZeros()));
  gathered.reserve(counts);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (SparseMatrix::InnerIterator it(rows_t, rows[k]); it; ++it) {
      gathered.insert(compact[it.row()], static_cast<Index>(k)) = it.value();
    }
  }
  gathered.makeCompressed();
  return gathered;
}

struct SetAside {
  std::vector<Index> rows;                 // ascending problem rows
  std::vector<std::vector<Index>> groups;  // per set-aside row: it and the rows it depends on
};

// Walks `candidates` from oldest to newest, keeping each row that adds something to the ones
// kept before it; the rest are set aside.
SetAside set_aside_newest(const Problem& problem, const SparseMatrix& rows_t,
                          std::vector<Index> candidates, bool dense) {
  std::sort(candidates.begin(), candidates.end(),
            [&](Index a, Index b) { return older_row(problem, a, b); });
  const SparseMatrix gathered = gather_rows(rows_t, candidates);
  RowBasis greedy(RowBasis::Order::given);
  greedy.analyze(gathered, dense);
  greedy.factor(gathered);
  SetAside out;
  std::vector<std::pair<Index, std::vector<Index>>> found;
  for (Index local : greedy.dependent()) {
    const Vector y = greedy.coefficients(Vector(gathered.col(local)));
    std::vector<Index> group = {candidates[local]};
    for (Index k = 0; k < y.size(); ++k) {
      if (std::abs(y[k]) > tolerance::kDependency) group.push_back(candidates[k]);
    }
    std::sort(group.begin(), group.end());
    found.emplace_back(candidates[local], std::move(group));
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [row, group] : found) {
    out.rows.push_back(row);
    out.groups.push_back(std::move(group));
  }
  return out;
}

void split_dependencies(const Problem& problem, const SparseMatrix& rows_t, const RowBasis& basis,
                        double scale, ProblemDiagnosis& out) {
  const std::vector<Index> dependent = basis.dependent();
  // Every row that takes part in some dependency. Rows outside all of them are in every basis,
  // so the ordered walk over just these rows sets aside exactly what a walk over all would.
  std::vector<bool> involved(static_cast<std::size_t>(problem.rows()), false);
  for (Index row : dependent) {
    involved[row] = true;
    const Vector y = basis.coefficients(Vector(rows_t.col(row)));
    for (Index k = 0; k < y.size(); ++k) {
      if (std::abs(y[k]) > tolerance::kDependency) involved[k] = true;
    }
  }
  std::vector<Index> candidates;
  for (Index row = 0; row < problem.rows(); ++row) {
    if (involved[row]) candidates.push_back(row);
  }
  // The walk decides as finely as the factorisation that found the dependencies.
  SetAside aside = set_aside_newest(problem, rows_t, candidates, basis.dense());
  if (aside.rows.size() < dependent.size()) {
    // A share below the dependency threshold hid a row from the candidates: walk them all.
    std::vector<Index> all(static_cast<std::size_t>(problem.rows()));
    std::iota(all.begin(), all.end(), Index{0});
    aside = set_aside_newest(problem, rows_t, all, basis.dense());
  }

  const Vector start = problem.values();
  const Problem rest = problem.without(aside.rows);
  if (rest.rows() > 0) solve_problem(rest, Algorithm::dog_leg, Fallback::others, scale);
  Vector residuals;
  SparseMatrix jacobian_t;
  const bool finite = problem.evaluate(residuals, jacobian_t);
  problem.assign(start);

  std::vector<bool> conflicting(static_cast<std::size_t>(problem.rows()), false);
  for (std::size_t k = 0; k < aside.rows.size(); ++k) {
    const Index row = aside.rows[k];
    const double limit =
        tolerance::kConverged * (problem.constraint_of(row).scale() == Scale::length ? scale : 1.0);
    if (finite && std::abs(residuals[row]) <= limit) {
      out.redundant_rows.push_back(row);
    } else {
      for (Index member : aside.groups[k]) conflicting[member] = true;
    }
  }
  for (Index row = 0; row < problem.rows(); ++row) {
    if (conflicting[row]) out.conflicting_rows.push_back(row);
  }
}

}  // namespace

ProblemDiagnosis diagnose_problem(const Problem& problem, double scale) {
  ProblemDiagnosis out;
  Vector residuals;
  SparseMatrix rows_t;
  if (!problem.evaluate(residuals, rows_t)) return out;
  normalise_rows(rows_t);
  RowBasis basis(RowBasis::Order::any);
  basis.analyze(rows_t);
  basis.factor(rows_t);
  out.rank = basis.rank();
  out.free = free_unknowns(basis, problem.unknowns());
  if (out.rank < problem.rows()) split_dependencies(problem, rows_t, basis, scale, out);
  out.ok = true;
  return out;
}

}  // namespace kelvo::sketch::gcs::detail
