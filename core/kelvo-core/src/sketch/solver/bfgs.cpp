// Quasi-Newton descent on F = |r|^2 / 2 with the limited-memory BFGS update and a backtracking
// line search: the last resort when the Gauss-Newton model misleads the other two methods. The
// limited memory keeps a large sketch at a cost linear in its size per step.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "descent.hpp"
#include "tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

constexpr std::size_t kBfgsMemory = 8;
constexpr int kBfgsBacktracks = 40;
constexpr double kBfgsSufficientDecrease = 1e-4;

struct BfgsPair {
  Vector s;
  Vector y;
  double rho;
};

// The two-loop recursion: -H g from the stored pairs.
Vector bfgs_direction(const std::deque<BfgsPair>& pairs, const Vector& g) {
  Vector q = g;
  std::vector<double> alphas(pairs.size());
  for (std::size_t k = pairs.size(); k-- > 0;) {
    alphas[k] = pairs[k].rho * pairs[k].s.dot(q);
    q -= alphas[k] * pairs[k].y;
  }
  const BfgsPair& last = pairs.back();
  q *= last.s.dot(last.y) / last.y.squaredNorm();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const double beta = pairs[k].rho * pairs[k].y.dot(q);
    q += (alphas[k] - beta) * pairs[k].s;
  }
  return -q;
}

}  // namespace

RunResult run_bfgs(const Problem& problem, double scale) {
  Walk walk(problem);
  if (!walk.finite()) return {};
  Vector g = walk.gradient();
  std::deque<BfgsPair> pairs;
  ProgressWatch watch;
  bool least_squares_point = false;

  const int limit = iteration_limit(problem.unknowns());
  for (int iteration = 0; iteration < limit; ++iteration) {
    if (problem.worst_ratio(walk.r(), scale, tolerance::kSolved) <= 1.0) break;
    if (at_least_squares_point(g, walk.r())) {
      least_squares_point = true;
      break;
    }
    // Without history, the exact minimiser of the Gauss-Newton model along -g.
    const double curvature = Vector(walk.jt().transpose() * g).squaredNorm();
    const Vector cauchy = -(curvature > 0.0 ? g.squaredNorm() / curvature : 1.0) * g;
    Vector d = pairs.empty() ? cauchy : bfgs_direction(pairs, g);
    if (!(g.dot(d) < 0.0)) {
      pairs.clear();
      d = cauchy;
    }
    const double slope = g.dot(d);
    double t = 1.0;
    bool moved = false;
    for (int k = 0; k < kBfgsBacktracks; ++k, t *= 0.5) {
      if (walk.trial(t * d) <= walk.f() + kBfgsSufficientDecrease * t * slope) {
        moved = true;
        break;
      }
    }
    if (!moved) {
      walk.reject();
      break;
    }
    walk.accept();
    const Vector s = t * d;
    const Vector g_next = walk.gradient();
    const Vector y = g_next - g;
    g = g_next;
    const double sy = s.dot(y);
    if (sy > std::numeric_limits<double>::epsilon() * s.norm() * y.norm()) {
      pairs.push_back({s, y, 1.0 / sy});
      if (pairs.size() > kBfgsMemory) pairs.pop_front();
    }
    if (s.norm() <= tolerance::kStep * (walk.x().norm() + tolerance::kStep)) break;
    if (watch.stalled(walk.f())) break;
  }
  return {judge(problem, walk.r(), scale), least_squares_point};
}

}  // namespace kelvo::sketch::gcs::detail
