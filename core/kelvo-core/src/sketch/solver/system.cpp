/*
 * Keeps a system's constraints and unknowns, splits them into independent problems, and runs the
 * solver and the diagnosis over those. Adding a constraint or declaring unknowns drops the built
 * state and the last diagnosis; the next init_solution, diagnose or solve builds again. The build
 * puts two unknowns in the same problem when a chain of rows links them, and sets aside the rows
 * and unknowns that belong to none. Solving and diagnosing first turn away non-finite numbers,
 * then judge every problem by one common scale. The unknowns live in the caller's doubles, so a
 * failed solve writes their starting values back.
 */
#include "sketch/solver/system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "descent.hpp"
#include "diagnosis.hpp"
#include "problem.hpp"
#include "tolerances.hpp"

namespace kelvo::sketch::gcs {

namespace {

class UnionFind {
public:
  explicit UnionFind(std::size_t size) : parent_(size) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  std::size_t root(std::size_t i) {
    while (parent_[i] != i) {
      // Each step points i at its grandparent, which shortens the chain for later calls: from 3 ->
      // 2 -> 1 -> 0, root(3) links 3 to 1 and 1 to 0. A root is its own parent, so the jump never
      // passes it.
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  // The smaller root wins, so roots do not depend on the order of the joins.
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    // Equal roots pass neither test, so joining two members of one set changes nothing.
    if (a < b) parent_[b] = a;
    if (b < a) parent_[a] = b;
  }

private:
  std::vector<std::size_t> parent_;
};

struct TagRows {
  std::size_t rows = 0;
  std::size_t redundant = 0;
};

}  // namespace

struct System::Impl {
  detail::ConstraintList constraints;
  std::vector<double*> requested_unknowns;
  detail::UnknownTable table;

  bool built = false;
  std::vector<detail::Problem> components;    // ordered by their first declared unknown
  std::vector<detail::RowRef> constant_rows;  // rows without any unknown
  std::vector<std::size_t> isolated;          // declared unknowns no row uses

  bool has_diagnosis = false;
  int dof = -1;
  std::vector<double*> free;
  std::vector<Tag> conflicting;
  std::vector<Tag> redundant;
  std::vector<Tag> partially_redundant;

  void invalidate() {
    built = false;
    clear_diagnosis();
  }

  void clear_diagnosis() {
    has_diagnosis = false;
    dof = -1;
    free.clear();
    conflicting.clear();
    redundant.clear();
    partially_redundant.clear();
  }

  void build() {
    if (built) return;
    table.assign(requested_unknowns);
    components.clear();
    constant_rows.clear();
    isolated.clear();
    const std::size_t unknowns = table.declared().size();
    UnionFind sets(unknowns);
    std::vector<bool> used(unknowns, false);
    // Each row joins the unknowns it uses; a row owns the set of its first unknown.
    std::vector<std::pair<detail::RowRef, std::size_t>> rows;
    for (std::size_t c = 0; c < constraints.size(); ++c) {
      const Constraint& constraint = *constraints[c];
      const auto& params = constraint.params();
      for (std::size_t row = 0; row < constraint.rows(); ++row) {
        const detail::RowRef ref{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(row)};
        // -1 until the row meets a declared unknown; a row still at -1 after its last slot is a
        // constant row.
        std::ptrdiff_t first = -1;
        for (std::size_t slot = 0; slot < params.size(); ++slot) {
          // Asked per row, not per constraint: the x row of a coincidence must not tie its
          // unknowns to those of the y row, or separate problems would merge.
          if (!constraint.row_uses(row, slot)) continue;
          const std::ptrdiff_t declared = table.find(params[slot]);
          if (declared < 0) continue;
          used[declared] = true;
          if (first < 0) {
            first = declared;
          } else {
            sets.join(static_cast<std::size_t>(first), static_cast<std::size_t>(declared));
          }
        }
        if (first < 0) {
          constant_rows.push_back(ref);
        } else {
          rows.emplace_back(ref, static_cast<std::size_t>(first));
        }
      }
    }
    // Roots are final only now that every join is done. Each is the smallest index in its set, so
    // the map's order is that of the components: rows over {0, 3}, {1, 2} and {3, 4} give {0, 3,
    // 4} under root 0, then {1, 2} under root 1.
    std::map<std::size_t, std::vector<detail::RowRef>> by_root;
    for (const auto& [ref, first] : rows) by_root[sets.root(first)].push_back(ref);
    components.reserve(by_root.size());
    for (auto& [root, refs] : by_root) components.emplace_back(constraints, table, std::move(refs));
    for (std::size_t i = 0; i < unknowns; ++i) {
      if (!used[i]) isolated.push_back(i);
    }
    // Set last, so that a build cut short by an exception starts over on the next call.
    built = true;
  }

  bool inputs_finite() const {
    for (const double* unknown : table.declared()) {
      if (!std::isfinite(*unknown)) return false;
    }
    for (const auto& constraint : constraints) {
      for (const double* param : constraint->params()) {
        if (!std::isfinite(*param)) return false;
      }
    }
    return true;
  }

  // s of the status rule: the largest magnitude among the numbers the system reaches, at least 1.
  double scale() const {
    // std::max passes over a NaN here, which is why callers run inputs_finite() first. With a
    // largest coordinate of 2500, a length row may miss by 2500 * 1e-7 = 2.5e-4 and still count as
    // converged.
    double largest = 1.0;
    for (const double* unknown : table.declared()) largest = std::max(largest, std::abs(*unknown));
    for (const auto& constraint : constraints) {
      for (const double* param : constraint->params())
        largest = std::max(largest, std::abs(*param));
    }
    return largest;
  }

  // The worst residual of the rows without unknowns, as a ratio to `tolerance`; the rows over it
  // are collected when asked.
  double constant_rows_worst(double scale, double tolerance,
                             std::vector<detail::RowRef>* violated) const {
    double worst = 0.0;
    std::vector<double> residuals;
    std::vector<double> jacobian;
    // No row has this index, so the first one is evaluated. build() adds a constraint's constant
    // rows side by side, and one evaluation then serves them all.
    std::size_t evaluated = constraints.size();
    for (const detail::RowRef& ref : constant_rows) {
      const Constraint& constraint = *constraints[ref.constraint];
      if (evaluated != ref.constraint) {
        residuals.assign(constraint.rows(), 0.0);
        jacobian.assign(constraint.rows() * constraint.params().size(), 0.0);
        constraint.evaluate(residuals.data(), jacobian.data());
        evaluated = ref.constraint;
      }
      const double limit = tolerance * (constraint.scale() == Scale::length ? scale : 1.0);
      const double ratio = std::abs(residuals[ref.row]) / limit;
      // Written as a negation so that a NaN ratio counts as violated too.
      if (!(ratio <= 1.0) && violated != nullptr) violated->push_back(ref);
      worst =
          std::isfinite(ratio) ? std::max(worst, ratio) : std::numeric_limits<double>::infinity();
    }
    return worst;
  }
};

System::System() : impl_(std::make_unique<Impl>()) {}
System::~System() = default;
System::System(System&&) noexcept = default;
System& System::operator=(System&&) noexcept = default;

void System::add(std::unique_ptr<Constraint> constraint) {
  if (!constraint) throw std::invalid_argument("kelvo::sketch::gcs::System::add: no constraint");
  impl_->constraints.push_back(std::move(constraint));
  impl_->invalidate();
}

void System::declare_unknowns(std::vector<double*> unknowns) {
  impl_->requested_unknowns = std::move(unknowns);
  impl_->invalidate();
}

void System::init_solution() { impl_->build(); }

void System::diagnose() {
  Impl& s = *impl_;
  s.build();
  // Cleared before the first early return, so a diagnosis that cannot finish leaves none instead
  // of the last one.
  s.clear_diagnosis();
  if (!s.inputs_finite()) return;
  const double scale = s.scale();

  const std::size_t declared = s.table.declared().size();
  std::vector<bool> free(declared, false);
  for (std::size_t i : s.isolated) free[i] = true;
  int dof = static_cast<int>(s.isolated.size());
  std::vector<detail::RowRef> redundant_rows;
  std::vector<detail::RowRef> conflicting_rows;
  for (const detail::Problem& problem : s.components) {
    const detail::ProblemDiagnosis d = detail::diagnose_problem(problem, scale);
    if (!d.ok) return;
    // Each independent row takes one freedom: 6 unknowns at rank 4 leave 2.
    dof += static_cast<int>(problem.unknowns() - d.rank);
    for (detail::Index i = 0; i < problem.unknowns(); ++i) {
      if (d.free[i]) free[problem.declared_index(i)] = true;
    }
    for (detail::Index row : d.redundant_rows) redundant_rows.push_back(problem.row_refs()[row]);
    for (detail::Index row : d.conflicting_rows)
      conflicting_rows.push_back(problem.row_refs()[row]);
  }
  // A constraint between numbers that cannot move still has to hold: a violated one is a
  // conflict, a satisfied one is neither reported nor redundant.
  s.constant_rows_worst(scale, tolerance::kConverged, &conflicting_rows);

  // Constant rows are not counted, so a tag can be fully redundant even when it also has satisfied
  // rows between fixed numbers.
  std::map<Tag, TagRows> tags;
  for (const detail::Problem& problem : s.components) {
    for (const detail::RowRef& ref : problem.row_refs())
      ++tags[s.constraints[ref.constraint]->tag()].rows;
  }
  for (const detail::RowRef& ref : redundant_rows)
    ++tags[s.constraints[ref.constraint]->tag()].redundant;
  std::vector<Tag> conflicting;
  for (const detail::RowRef& ref : conflicting_rows) {
    const Tag tag = s.constraints[ref.constraint]->tag();
    if (tag != 0) conflicting.push_back(tag);
  }
  // Sorted for the binary_search below, and a tag with several conflicting rows is listed once.
  std::sort(conflicting.begin(), conflicting.end());
  conflicting.erase(std::unique(conflicting.begin(), conflicting.end()), conflicting.end());
  // A conflicting tag is left out of both redundancy lists. Of a tag's 2 rows, 2 redundant ones
  // make it redundant, 1 makes it partially redundant.
  for (const auto& [tag, count] : tags) {
    if (tag == 0 || count.redundant == 0) continue;
    if (std::binary_search(conflicting.begin(), conflicting.end(), tag)) continue;
    (count.redundant == count.rows ? s.redundant : s.partially_redundant).push_back(tag);
  }
  s.conflicting = std::move(conflicting);
  for (std::size_t i = 0; i < declared; ++i) {
    if (free[i]) s.free.push_back(s.table.declared()[i]);
  }
  s.dof = dof;
  s.has_diagnosis = true;
}

Status System::solve(Algorithm algorithm, Fallback fallback) {
  Impl& s = *impl_;
  s.build();
  if (!s.inputs_finite()) return Status::invalid;
  const double scale = s.scale();
  const double constant_worst = s.constant_rows_worst(scale, tolerance::kSolved, nullptr);
  // The worst ratio is in units of kSolved: above 1000 times 1e-10 the fixed numbers miss even
  // kConverged, and since no unknown can mend that, solving stops before it touches any.
  if (constant_worst * tolerance::kSolved > tolerance::kConverged) return Status::failed;
  Status overall = constant_worst <= 1.0 ? Status::success : Status::converged;

  std::vector<double> start;
  start.reserve(s.table.declared().size());
  for (const double* unknown : s.table.declared()) start.push_back(*unknown);
  for (const detail::Problem& problem : s.components) {
    const Status status = detail::solve_problem(problem, algorithm, fallback, scale);
    // Relies on Status running from better to worse, so the worst problem decides the outcome.
    overall = std::max(overall, status);
    if (overall >= Status::failed) break;
  }
  if (overall >= Status::failed) {
    // Puts back every unknown, including those of problems solved before the failing one.
    for (std::size_t i = 0; i < start.size(); ++i) *s.table.declared()[i] = start[i];
  }
  return overall;
}

bool System::has_diagnosis() const { return impl_->has_diagnosis; }
int System::dof() const { return impl_->dof; }
std::vector<double*> System::free_parameters() const { return impl_->free; }
std::vector<Tag> System::conflicting_tags() const { return impl_->conflicting; }
std::vector<Tag> System::redundant_tags() const { return impl_->redundant; }
std::vector<Tag> System::partially_redundant_tags() const { return impl_->partially_redundant; }

std::size_t System::constraint_count() const { return impl_->constraints.size(); }

const Constraint& System::constraint(std::size_t index) const {
  return *impl_->constraints.at(index);
}

bool available() { return true; }

}  // namespace kelvo::sketch::gcs
