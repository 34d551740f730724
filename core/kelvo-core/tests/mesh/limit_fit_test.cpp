// The exact fit of a cage's limit surface: the cubic basis, the patch solve against a dense QR of the
// same least-squares problem, the knot ladder, and whole fits of closed, creased and open cages.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "mesh/cage_edit.hpp"
#include "mesh/limit_fit.hpp"
#include "patch_fit_rows.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace {

// Checks the limit-surface fit from its smallest parts upward, so a failure in an early test
// usually explains those after it. Knots and basis come first, then the linear solve and a single
// patch, then fit_cage_surface on whole cages. The single-patch test rebuilds the least-squares
// system as a dense matrix from cubic_basis and patch_tangent_rows, so it vouches for the solve
// and relies on the basis tests for the values put into it. Random input comes from a Numbers made
// inside the test that uses it, which leaves the tests independent of the order they run in.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A seeded generator of its own, so every run sees the same numbers.
struct Numbers {
  std::mt19937_64 engine{20261218};
  // Keeps the top 53 bits of the draw and divides by 2^53, which a double holds exactly, giving a
  // fraction from 0 up to but not including 1. This avoids the standard distributions, whose
  // results may differ between libraries for the same engine.
  double next(double low, double high) {
    return low + (high - low) * (static_cast<double>(engine() >> 11) / 9007199254740992.0);
  }
  // The braces fix the order of the three draws as x, y, z; as arguments of a plain function call
  // their order would be unspecified.
  Vec3 point(double spread) { return {next(-spread, spread), next(-spread, spread), next(-spread, spread)}; }
};

// Takes the cage by value, so the caller's copy keeps its creases.
WorkingCage with_every_edge_creased(WorkingCage cage, double sharpness) {
  for (const std::vector<std::uint64_t>& face : cage.faces) {
    for (std::size_t k = 0; k < face.size(); ++k) {
      const std::uint64_t a = face[k], b = face[(k + 1) % face.size()];
      // Two faces that share an edge walk it in opposite directions, so a < b picks it from just
      // one of them. This needs a closed, consistently wound cage such as the box: a border edge
      // walked from the higher index to the lower would be missed.
      if (a < b) cage.creases.push_back({a, b, sharpness});
    }
  }
  return cage;
}

// The level follows the shortest span: 0.5 gives 3, 0.25 gives 4 and 0.125 gives 5, while a single
// whole span still gets 3. Pass 3 halves just the first and last quarters, so its shortest span is
// 0.125 although the middle spans stay at 0.25.
TEST(PatchBasis, KnotLadderAndSamplingLevels) {
  const struct {
    std::uint64_t pass;
    std::vector<double> knots;
    std::uint64_t level;
  } cases[] = {
      {0, {0.0, 1.0}, 3},
      {1, {0.0, 0.5, 1.0}, 3},
      {2, {0.0, 0.25, 0.5, 0.75, 1.0}, 4},
      {3, {0.0, 0.125, 0.25, 0.5, 0.75, 0.875, 1.0}, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(knot_ladder(c.pass), c.knots) << c.pass;
    EXPECT_EQ(sampling_level(c.knots, 0), c.level) << c.pass;
  }
  EXPECT_EQ(knot_ladder(16).size(), 33u);
  EXPECT_EQ(knot_ladder(2, false), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  // A crease that stays sharp for four levels samples at least there.
  EXPECT_EQ(sampling_level(knot_ladder(0), 4), 4u);
}

TEST(PatchBasis, SumsToOneWithDerivativesOfTheValues) {
  for (std::uint64_t pass = 0; pass <= 3; ++pass) {
    const std::vector<double> knots = knot_ladder(pass);
    for (double t : {0.0, 0.1, 0.125, 0.3, 0.5, 0.74, 0.999, 1.0}) {
      const CubicBasis basis = cubic_basis(knots, t);
      // The span indexes the knot at its left end, so span + 1 must be a knot too. At t = 1 that
      // calls for the last span, not one past it: with five knots the answer is 3.
      EXPECT_LE(basis.span, knots.size() - 2);
      EXPECT_NEAR(basis.value[0] + basis.value[1] + basis.value[2] + basis.value[3], 1.0, 1e-14);
      const double h = 1e-6;
      // Values on two sides of a knot belong to different spans, where value[k] stands for a
      // different pole, so their difference would mean nothing. This also skips t = 0 and t = 1,
      // where one of the two points falls outside the knots.
      if (t - h < knots[basis.span] || t + h > knots[basis.span + 1]) continue;  // a difference across a knot
      const CubicBasis before = cubic_basis(knots, t - h);
      const CubicBasis after = cubic_basis(knots, t + h);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(basis.derivative[k], (after.value[k] - before.value[k]) / (2 * h), 1e-6) << pass << " " << t;
      }
    }
  }
  EXPECT_EQ(cubic_basis(knot_ladder(2), 1.0).span, 3u);
}

// The order and signs matter: axes[0] cross axes[1] gives back the normal (0, 0, 1).
TEST(PatchBasis, TangentPlaneAxesOfUp) {
  const std::array<Vec3, 2> axes = tangent_plane_axes({0.0, 0.0, 1.0});
  EXPECT_EQ(axes[0], (Vec3{0.0, 1.0, 0.0}));
  EXPECT_EQ(axes[1], (Vec3{-1.0, 0.0, 0.0}));
}

TEST(PatchBasis, DistanceIsZeroOnThePatchAndNeverMoreThanWhereItStarts) {
  Numbers numbers;
  FittedPatch patch;
  patch.knots = knot_ladder(1);
  for (std::uint64_t i = 0; i < 5; ++i) {
    for (std::uint64_t j = 0; j < 5; ++j) {
      // Three knots make five poles each way, stored with j running fastest, so pole (i, j) is at
      // i * 5 + j.
      patch.poles.push_back({double(i), double(j), 0.3 * std::sin(double(i + 2 * j))});
    }
  }
  const Vec3 on = patch_derivatives(patch, 0.3, 0.6).s;
  EXPECT_NEAR(patch_distance(patch, on, 0.45, 0.5), 0.0, 1e-9);
  for (int trial = 0; trial < 20; ++trial) {
    const Vec3 off = numbers.point(8.0);
    const double u = numbers.next(0, 1), v = numbers.next(0, 1);
    const Vec3 start = patch_derivatives(patch, u, v).s;
    const double from_start = std::sqrt(dot3({start.x - off.x, start.y - off.y, start.z - off.z},
                                             {start.x - off.x, start.y - off.y, start.z - off.z}));
    // Compared with no tolerance: the search may settle on a point that is merely nearest locally,
    // but its answer may not be worse than the start it was given.
    EXPECT_LE(patch_distance(patch, off, u, v), from_start);
  }
  // Past the corner the parameters stay clamped: the corner pole is the nearest point.
  EXPECT_NEAR(patch_distance(patch, {-3.0, -4.0, 0.0}, 0.2, 0.2), 5.0, 1e-9);
}

TEST(PatchSolve, SingularSystemsAreSaidSo) {
  // The second row is twice the first, so elimination leaves no second pivot.
  std::vector<double> a{1.0, 2.0, 2.0, 4.0};
  std::vector<double> b{1.0, 2.0};
  EXPECT_FALSE(solve_linear_system(a, b, 2));
  // Row by row this reads 2y = 4 and 3x + y = 5, so x = 1 and y = 2. The leading zero forces a row
  // exchange, and the solution replaces the right-hand side in d.
  std::vector<double> c{0.0, 2.0, 3.0, 1.0};
  std::vector<double> d{4.0, 5.0};
  ASSERT_TRUE(solve_linear_system(c, d, 2));
  EXPECT_NEAR(d[0], 1.0, 1e-15);
  EXPECT_NEAR(d[1], 2.0, 1e-15);
  // Two coincident samples give no curve rather than poles that are not numbers.
  EXPECT_TRUE(fit_edge_curve({{0, 0, 0}, {0, 0, 0}}, knot_ladder(1), {}, {}).empty());
}

// The patch's interior poles against the dense least-squares solution of the same stacked system:
// every grid sample's three coordinates, then the tangent rows.
TEST(PatchSolve, SeparableFitWithTangentRowsEqualsADenseQr) {
  Numbers numbers;
  for (const std::vector<double>& knots :
       {std::vector<double>{0.0, 1.0}, std::vector<double>{0.0, 0.5, 1.0}, std::vector<double>{0.0, 0.3, 0.7, 1.0}}) {
    // With m knots there are d = m + 2 poles each way: an outer ring set by the side curves and m
    // x m unknown poles inside. For m = 3 that is 25 poles, 16 on the ring and 9 to solve for.
    const std::uint64_t m = knots.size();
    const std::uint64_t d = m + 2;
    const std::uint64_t N = 16;
    SampleGrid grid{N, {}};
    for (std::uint64_t i = 0; i <= N; ++i) {
      for (std::uint64_t j = 0; j <= N; ++j) {
        const double u = double(i) / N, v = double(j) / N;
        grid.points.push_back({4 * u + numbers.next(-0.1, 0.1), 4 * v + numbers.next(-0.1, 0.1),
                               std::sin(3 * u) * std::cos(2 * v) + numbers.next(-0.1, 0.1)});
      }
    }
    std::array<std::vector<Vec3>, 4> sides;
    for (std::vector<Vec3>& side : sides) {
      for (std::uint64_t k = 0; k < d; ++k) side.push_back(numbers.point(3.0));
    }
    // Corners shared as the curves of a quad share them.
    sides[3].front() = sides[0].front();
    sides[1].front() = sides[0].back();
    sides[2].front() = sides[3].back();
    sides[2].back() = sides[1].back();
    std::array<std::vector<LimitNormal>, 4> normals;
    for (int s : {0, 2, 3}) {  // side 1 lies on a sharp edge: no rows
      normals[s].resize(N + 1);
      // Samples 0 and N are the corners and get no normal here.
      for (std::uint64_t j = 1; j < N; ++j) {
        const Vec3 n = unit_vector_or_zero(Vec3{numbers.next(-0.3, 0.3), numbers.next(-0.3, 0.3), 1.0});
        normals[s][j] = {n.x, n.y, n.z, true};
      }
    }
    const std::array<const std::vector<Vec3>*, 4> side_of{&sides[0], &sides[1], &sides[2], &sides[3]};
    const std::array<const std::vector<LimitNormal>*, 4> normals_of{&normals[0], &normals[1], &normals[2],
                                                                     &normals[3]};
    const PatchFit fit = fit_patch(grid, knots, side_of, normals_of, 20.0);
    ASSERT_TRUE(fit.solved);

    const std::vector<Vec3>& ring = fit.patch.poles;  // the ring is fixed; the interior is what is checked
    // Takes the same knots, sides, normals and 20.0 as fit_patch; a difference in any of them
    // would compare two different problems.
    const std::vector<TangentRow> rows = patch_tangent_rows(grid, knots, side_of, normals_of, 20.0, ring);
    ASSERT_FALSE(rows.empty());
    // The three coordinates are solved together because a tangent row has coefficients on all
    // three axes. For m = 3 there are 27 unknowns against 3 x 17 x 17 = 867 sample equations, plus
    // the tangent rows.
    const std::uint64_t unknowns = 3 * m * m;
    const auto variable = [&](std::uint64_t r, std::uint64_t c, int axis) { return (r * m + c) * 3 + axis; };
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * (N + 1) * (N + 1) + rows.size(), unknowns);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(A.rows());
    std::uint64_t equation = 0;
    for (std::uint64_t i = 0; i <= N; ++i) {
      const CubicBasis bu = cubic_basis(knots, double(i) / N);
      for (std::uint64_t j = 0; j <= N; ++j) {
        const CubicBasis bv = cubic_basis(knots, double(j) / N);
        for (int axis = 0; axis < 3; ++axis, ++equation) {
          double target = grid.at(i, j)[axis];
          for (int k = 0; k < 4; ++k) {
            for (int l = 0; l < 4; ++l) {
              const std::uint64_t r = bu.span + k, c = bv.span + l;
              const double w = bu.value[k] * bv.value[l];
              // Poles 1 to m are unknowns and shift down by one to become columns of A. Poles 0
              // and m + 1 lie on the known ring, so their share moves to the right-hand side.
              if (r >= 1 && r <= m && c >= 1 && c <= m) {
                A(equation, variable(r - 1, c - 1, axis)) += w;
              } else {
                target -= w * ring[r * d + c][axis];
              }
            }
          }
          b(equation) = target;
        }
      }
    }
    for (const TangentRow& row : rows) {
      for (const TangentRow::Entry& e : row.entries) {
        // The entries already count interior poles from 0, so they take no shift. The equation
        // counter carries on from the last sample, which puts these rows below the samples.
        for (int axis = 0; axis < 3; ++axis) A(equation, variable(e.row, e.column, axis)) += e.coefficient[axis];
      }
      b(equation++) = row.target;
    }
    // Works on A itself rather than on its normal equations, which would square the condition
    // number and eat into the 1e-9 allowed below.
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(b);
    for (std::uint64_t r = 0; r < m; ++r) {
      for (std::uint64_t c = 0; c < m; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
          EXPECT_NEAR(fit.patch.pole(r + 1, c + 1)[axis], x(variable(r, c, axis)), 1e-9) << m;
        }
      }
    }
  }
}

TEST(LimitFit, AQuadballMeetsTheDefaultsWithOnePatchPerQuad) {
  const SurfaceFit fit = fit_cage_surface(make_quadball_cage(2, 10.0), SurfaceFitOptions{});
  ASSERT_TRUE(fit.refusal.empty()) << fit.refusal.text;
  EXPECT_TRUE(fit.met);
  EXPECT_TRUE(fit.closed);
  // Six sides of 2 x 2 quads.
  EXPECT_EQ(fit.faces, 24u);
  EXPECT_EQ(fit.patches.size(), 24u);
  EXPECT_LE(fit.deviation, 0.01);
  EXPECT_LE(fit.seam_angle, 0.5);
  // Inside the cage's sphere: a two-face cage's surface shrinks to a radius near 8.4.
  EXPECT_GT(fit.limit_volume, 4.0 / 3.0 * std::numbers::pi * 8.3 * 8.3 * 8.3);
  EXPECT_LT(fit.limit_volume, 4.0 / 3.0 * std::numbers::pi * 1000.0);
}

TEST(LimitFit, ShapesOfCageGiveTheirPatchCountsAndClosure) {
  // Five quads in a row and a triangle at the end: an open sheet split into quads.
  WorkingCage fan;
  for (int i = 0; i <= 5; ++i) fan.points.push_back({double(i), 0.0, 0.0});
  for (int i = 0; i <= 5; ++i) fan.points.push_back({double(i), 1.0, 0.0});
  fan.points.push_back({6.0, 0.5, 0.0});
  // The bottom row is points 0 to 5, the top row 6 to 11 and the tip 12, so i + 6 is the point
  // above i.
  for (std::uint64_t i = 0; i < 5; ++i) fan.faces.push_back({i, i + 1, i + 7, i + 6});
  fan.faces.push_back({5, 12, 11});
  const struct {
    const char* name;
    WorkingCage cage;
    std::uint64_t faces;
    bool closed;
  } cases[] = {
      {"five quads and a triangle", fan, 23, false},
      {"plane", make_plane_cage(20.0, 10.0, 2, 2), 4, false},
      {"sharp box", with_every_edge_creased(make_box_cage(1, 1, 1, 2.0, 2.0, 2.0), kInf), 6, true},
  };
  for (const auto& c : cases) {
    const SurfaceFit fit = fit_cage_surface(c.cage, SurfaceFitOptions{});
    ASSERT_TRUE(fit.refusal.empty()) << c.name << ": " << fit.refusal.text;
    EXPECT_EQ(fit.faces, c.faces) << c.name;
    EXPECT_EQ(fit.patches.size(), c.faces) << c.name;
    EXPECT_EQ(fit.closed, c.closed) << c.name;
    EXPECT_TRUE(fit.met) << c.name << " " << fit.deviation << " " << fit.seam_angle;
    if (!c.closed) {
      EXPECT_EQ(fit.limit_volume, 0.0) << c.name;
    }
  }
  // Every edge infinitely sharp: no seam is measured, and the box is its cage.
  const SurfaceFit box = fit_cage_surface(cases[2].cage, SurfaceFitOptions{});
  EXPECT_EQ(box.seam_angle, 0.0);
  EXPECT_NEAR(box.limit_volume, 8.0, 1e-9);
}

// Running out of budget differs from a refusal: the fit of the last pass that could be measured
// comes back with its patches and met left false.
TEST(LimitFit, TheBudgetStopsTheLadderAndTheLastFitIsKept) {
  SurfaceFitOptions options;
  options.tolerance = 1e-12;  // never met
  // Pass 2 is measured at level 5 (6 x 33^2 = 6534 points); pass 3 would need level 6 (25350).
  options.sample_budget = 10000;
  const SurfaceFit fit = fit_cage_surface(make_box_cage(1, 1, 1, 2.0, 2.0, 2.0), options);
  EXPECT_FALSE(fit.met);
  EXPECT_EQ(fit.spans(), 4u);
  // The level the fit was sampled at, one below the level it was measured at.
  EXPECT_EQ(fit.level, 4u);
  EXPECT_GT(fit.deviation, 0.0);
  EXPECT_EQ(fit.patches.size(), 6u);
}

TEST(LimitFit, ACreaseTooDeepForTheBudgetIsRefused) {
  WorkingCage ball = make_quadball_cage(2, 10.0);
  // Unlike an infinite crease, a finite one asks for as many levels as its sharpness. At level 9
  // the 24 patches already need 24 x 513^2 = 6316056 samples, above the 4000000 reported below.
  ball.creases.push_back({ball.faces[0][0], ball.faces[0][1], 9.0});
  const SurfaceFit fit = fit_cage_surface(ball, SurfaceFitOptions{});
  EXPECT_EQ(fit.refusal.key, "subdiv.crease_too_deep");
  // The sharpness travels as text and the sample count as a number, and the comparison tells the
  // two apart.
  EXPECT_EQ(message_arguments_json(fit.refusal.args), (json{{"sharpness", "9"}, {"samples", 4000000}}));
  EXPECT_TRUE(fit.patches.empty());
}

}  // namespace
}  // namespace kelvo::mesh
