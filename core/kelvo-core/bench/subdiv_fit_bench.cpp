// The cage fit at its largest (6000 faces on a 200,000-triangle scan), and the least-squares solve
// of one of its rounds beside Eigen's bare conjugate-gradient solvers on the same sparse system.
// Run for the same 40 iterations the solvers do the same work, and those pairs are like for like.
// At the fit's own stop they are not: ours stops when the normal residual has fallen to a
// millionth of its first value, Eigen's when it has fallen to a millionth of Aᵀb, which the good
// start a fit round has makes far sooner (9 iterations against 32); those pairs say what the
// stricter stop costs. Eigen's conjugate gradients on the normal equations run for as many
// iterations as ours takes to its own stop are its like-for-like partner there.
#include <benchmark/benchmark.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <cmath>
#include <numbers>

#include "bench_pairs.hpp"
#include "mesh/limit_stencils.hpp"
#include "mesh/subdiv_fit.hpp"
#include "subdiv_fit_work.hpp"
#include "test_surfaces.hpp"

namespace kelvo::mesh {
namespace {

constexpr std::int64_t kFaces = 6000;

// A lumpy ball of 200,000 triangles: a sphere whose radius swells and dips smoothly with direction,
// so the fit has something to follow.
const Triangles& scan() {
  static const Triangles lumpy = [] {
    Triangles ball = test::sphere_surface(30, 400, 251);  // 200,000 triangles
    for (std::size_t i = 0; i < ball.positions.size(); i += 3) {
      double* p = &ball.positions[i];
      const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      const double x = p[0] / r, y = p[1] / r, z = p[2] / r;
      const double swell = 1 + 0.15 * (x * x - y * y) + 0.3 * x * y * z;
      for (int c = 0; c < 3; ++c) p[c] *= swell;
    }
    return ball;
  }();
  return lumpy;
}

void BM_FitSixThousandFacesToAScan(benchmark::State& state) {
  const Triangles& lumpy = scan();
  SubdivFitOptions options;
  options.faces = kFaces;
  SubdivFitResult last;
  for (auto _ : state) {
    SubdivFitResult fit;
    fit_subdiv_cage(fit, lumpy.positions, lumpy.triangles, options);
    benchmark::DoNotOptimize(fit.cage.points.data());
    last = std::move(fit);
  }
  state.counters["scanTriangles"] = static_cast<double>(lumpy.triangles.size() / 3);
  state.counters["cageFaces"] = static_cast<double>(last.cage.faces.size());
  state.counters["rounds"] = static_cast<double>(last.rounds);
  state.counters["deviationMax"] = last.deviation_max;
  state.counters["deviationMean"] = last.deviation_mean;
  state.counters["folded"] = static_cast<double>(last.folded);
  state.SetLabel(last.reason.empty() ? "fitted" : last.reason.text);
}
BENCHMARK(BM_FitSixThousandFacesToAScan)->Unit(benchmark::kSecond)->Iterations(1);

// The first round's system of that fit, and the points it starts from.
struct RoundSystem {
  SparseRows rows;
  std::vector<Vec3> rhs;
  std::vector<Vec3> start;
};
const RoundSystem& round_system() {
  static const RoundSystem system = [] {
    SubdivFitOptions options;
    options.faces = kFaces;
    SubdivFitWork work;
    SubdivFitResult result;
    RoundSystem made;
    if (!prepare_subdiv_fit(work, result, scan().positions, scan().triangles, options)) return made;
    RowAccumulator gather(work.X.size());
    assemble_fit_round(work, gather, made.rows, made.rhs);
    made.start = work.X;
    return made;
  }();
  return system;
}

// Argument 0: the fit's own stop (200 iterations, a millionth of the first residual); otherwise
// exactly that many iterations, so every solver does the same amount of work.
std::uint64_t most_iterations(const benchmark::State& state) { return state.range(0) ? state.range(0) : 200; }
double tolerance(const benchmark::State& state) { return state.range(0) ? 0.0 : 1e-6; }

void BM_OwnSolverOnARound(benchmark::State& state) {
  const RoundSystem& system = round_system();
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    std::vector<Vec3> X = system.start;
    iterations = solve_sparse_least_squares(system.rows, system.rhs, X, most_iterations(state), tolerance(state));
    benchmark::DoNotOptimize(X.data());
  }
  state.counters["rows"] = static_cast<double>(system.rows.row_count());
  state.counters["unknowns"] = static_cast<double>(system.start.size());
  state.counters["entries"] = static_cast<double>(system.rows.values.size());
  state.counters["iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_OwnSolverOnARound)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(40);

Eigen::SparseMatrix<double> eigen_matrix(const RoundSystem& system) {
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(system.rows.values.size());
  for (std::uint64_t r = 0; r < system.rows.row_count(); ++r) {
    for (std::uint64_t at = system.rows.row_ends[r]; at < system.rows.row_ends[r + 1]; ++at) {
      entries.emplace_back(static_cast<int>(r), static_cast<int>(system.rows.columns[at]), system.rows.values[at]);
    }
  }
  Eigen::SparseMatrix<double> A(static_cast<Eigen::Index>(system.rows.row_count()),
                                static_cast<Eigen::Index>(system.start.size()));
  A.setFromTriplets(entries.begin(), entries.end());
  return A;
}

Eigen::VectorXd coordinate(const std::vector<Vec3>& points, int c) {
  Eigen::VectorXd v(static_cast<Eigen::Index>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) v[static_cast<Eigen::Index>(i)] = points[i][c];
  return v;
}

// Conjugate gradients on the normal equations through A and Aᵀ at each iteration, preconditioned
// by the columns' squared lengths, one coordinate at a time.
void BM_EigenLeastSquaresConjugateGradientOnARound(benchmark::State& state) {
  const RoundSystem& system = round_system();
  const Eigen::SparseMatrix<double> A = eigen_matrix(system);
  Eigen::Index iterations = 0;
  for (auto _ : state) {
    Eigen::LeastSquaresConjugateGradient<Eigen::SparseMatrix<double>> solver;
    solver.setMaxIterations(static_cast<Eigen::Index>(most_iterations(state)));
    solver.setTolerance(tolerance(state));
    solver.compute(A);
    iterations = 0;
    for (int c = 0; c < 3; ++c) {
      Eigen::VectorXd x = solver.solveWithGuess(coordinate(system.rhs, c), coordinate(system.start, c));
      iterations = std::max(iterations, solver.iterations());
      benchmark::DoNotOptimize(x.data());
    }
  }
  state.counters["iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_EigenLeastSquaresConjugateGradientOnARound)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(40);
KELVO_BENCH_PAIR("BM_OwnSolverOnARound/40", "BM_EigenLeastSquaresConjugateGradientOnARound/40", "same");
KELVO_BENCH_PAIR("BM_OwnSolverOnARound/0", "BM_EigenLeastSquaresConjugateGradientOnARound/0", "part");

// Eigen's ConjugateGradient on the normal matrix AᵀA, formed in the timing, as a caller of the bare
// solver would have to: the same method as ours, which forms the normal matrix of the scaled
// columns and solves the three coordinates together.
void eigen_on_the_normal_equations(benchmark::State& state, std::uint64_t most, double tolerance) {
  const RoundSystem& system = round_system();
  const Eigen::SparseMatrix<double> A = eigen_matrix(system);
  Eigen::Index iterations = 0;
  for (auto _ : state) {
    const Eigen::SparseMatrix<double> normal = A.transpose() * A;
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper> solver;
    solver.setMaxIterations(static_cast<Eigen::Index>(most));
    solver.setTolerance(tolerance);
    solver.compute(normal);
    iterations = 0;
    for (int c = 0; c < 3; ++c) {
      const Eigen::VectorXd rhs = A.transpose() * coordinate(system.rhs, c);
      Eigen::VectorXd x = solver.solveWithGuess(rhs, coordinate(system.start, c));
      iterations = std::max(iterations, solver.iterations());
      benchmark::DoNotOptimize(x.data());
    }
  }
  state.counters["iterations"] = static_cast<double>(iterations);
}

void BM_EigenConjugateGradientOnTheNormalEquations(benchmark::State& state) {
  eigen_on_the_normal_equations(state, most_iterations(state), tolerance(state));
}
BENCHMARK(BM_EigenConjugateGradientOnTheNormalEquations)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(40);

// Argument 0: as many iterations as ours takes to its own stop, with no stop of Eigen's own.
void BM_EigenConjugateGradientForOurIterations(benchmark::State& state) {
  static const std::uint64_t ours = [] {
    const RoundSystem& system = round_system();
    std::vector<Vec3> X = system.start;
    return solve_sparse_least_squares(system.rows, system.rhs, X, 200, 1e-6);
  }();
  eigen_on_the_normal_equations(state, ours, 0.0);
}
BENCHMARK(BM_EigenConjugateGradientForOurIterations)->Unit(benchmark::kMillisecond)->Arg(0);
KELVO_BENCH_PAIR("BM_OwnSolverOnARound/0", "BM_EigenConjugateGradientForOurIterations/0", "same");
KELVO_BENCH_PAIR("BM_OwnSolverOnARound/40", "BM_EigenConjugateGradientOnTheNormalEquations/40", "same");
KELVO_BENCH_PAIR("BM_OwnSolverOnARound/0", "BM_EigenConjugateGradientOnTheNormalEquations/0", "part");

}  // namespace
}  // namespace kelvo::mesh
