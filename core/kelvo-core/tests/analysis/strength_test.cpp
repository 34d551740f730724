// The strength check's cube model, element and solver on real shapes: the element's algebra, the
// sizing rule's published figures, the beam formula, and the faults a query refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/strength_check.hpp"
#include "analysis/strength_solver.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

namespace kt = kernel::test;

TEST(StrengthElement, MatrixIsSymmetricStrainFreeUnderTranslationAndDHasItsDiagonal) {
  const std::vector<double> ke = hex_element_stiffness(3500.0, 0.36, 2.5);
  double largest = 0.0;
  for (const double value : ke) largest = std::max(largest, std::abs(value));
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 24; ++j) EXPECT_EQ(ke[i * 24 + j], ke[j * 24 + i]);
  }
  for (const Vec3& shift : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.3, -0.7, 2}}) {
    for (int i = 0; i < 24; ++i) {
      double sum = 0.0;
      for (int a = 0; a < 8; ++a) sum += ke[i * 24 + 3 * a] * shift.x + ke[i * 24 + 3 * a + 1] * shift.y +
                                         ke[i * 24 + 3 * a + 2] * shift.z;
      EXPECT_LT(std::abs(sum), 1e-9 * largest);
    }
  }
  const Matrix6 d = isotropic_elasticity(3500.0, 0.36);
  const double lambda = 3500.0 * 0.36 / ((1 - 0.72) * 1.36), mu = 3500.0 / 2.72;
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(d[i * 6 + i], lambda + 2 * mu);
  EXPECT_DOUBLE_EQ(d[1], lambda);
  EXPECT_DOUBLE_EQ(d[5 * 6 + 5], mu);
}

TEST(StrengthElement, DenseSolveSwapsRows) {
  // The first pivot is zero, so only a row swap solves it.
  std::vector<double> a{0, 2, 1, 1, 1, 1, 2, 1, 3};
  std::vector<double> b{7, 6, 13};
  solve_dense(a, 3, b, 1);
  EXPECT_NEAR(b[0], 1.0, 1e-12);
  EXPECT_NEAR(b[1], 2.0, 1e-12);
  EXPECT_NEAR(b[2], 3.0, 1e-12);
}

TEST(StrengthGrid, SizingRuleTable) {
  struct Case {
    Vec3 extents;
    double side;
    std::uint64_t nx, ny, nz;
  };
  const Case cases[] = {
      {{100, 100, 100}, 3.684031, 28, 28, 28},       // the volume rule
      {{500, 500, 1}, 1.649696, 304, 304, 1},        // a quarter of the thickness would be 16 M cubes: the budget
      {{1000, 1000, 0.01}, 1.650046, 607, 607, 1},   // grown in 5 % steps until it fits
      {{100, 100, 5}, 1.25, 80, 80, 4},              // a quarter of the thinnest extent
  };
  for (const Case& c : cases) {
    const double side = choose_cell_size(c.extents);
    EXPECT_NEAR(side, c.side, 5e-7) << c.extents.x << " x " << c.extents.z;
    const CellGrid grid = make_cell_grid({{0, 0, 0}, c.extents}, side);
    EXPECT_EQ(grid.nx, c.nx);
    EXPECT_EQ(grid.ny, c.ny);
    EXPECT_EQ(grid.nz, c.nz);
    EXPECT_LE(grid.cell_count(), max_strength_cells);
  }
  // An extent below one cube gets one layer centred on it.
  const CellGrid thin = make_cell_grid({{0, 0, 0}, {10, 10, 0.5}}, 2.0);
  EXPECT_EQ(thin.nz, 1u);
  EXPECT_DOUBLE_EQ(thin.origin.z, -0.75);
}

TEST(StrengthGrid, CubeCornersAndNumbering) {
  const CellGrid grid = make_cell_grid({{0, 0, 0}, {3, 2, 2}}, 1.0);
  const std::uint64_t cell = grid.cell_index(1, 1, 1);
  EXPECT_EQ(cell, 1u + (1u + 2u) * 3u);
  const auto nodes = grid.element_nodes(cell);
  const Vec3 expected[] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}, {1, 1, 2}, {2, 1, 2}, {2, 2, 2}, {1, 2, 2}};
  for (int a = 0; a < 8; ++a) EXPECT_EQ(grid.node_point(nodes[a]), expected[a]);
  EXPECT_EQ(grid.cell_centre(cell), (Vec3{1.5, 1.5, 1.5}));
}

TEST(StrengthGrid, InsideCubesOfABoxAndACylinder) {
  CellGrid cube = make_cell_grid({{0, 0, 0}, {100, 100, 100}}, choose_cell_size({100, 100, 100}));
  kernel::KernelError error;
  mark_inside_cells(cube, kt::body(kt::box_shape(100, 100, 100)), error);
  ASSERT_FALSE(error.reports_failure());
  EXPECT_EQ(cube.inside_count(), 21952u);

  EXPECT_NEAR(cube.modelled_volume(), 1e6, 1e3);

  // A cylinder of radius 10 at 1 mm cubes: the cubes cut by the rim count their share, so the
  // modelled volume keeps to the cylinder's where whole cubes would not.
  CellGrid round = make_cell_grid({{-10, -10, 0}, {10, 10, 5}}, 1.0);
  mark_inside_cells(round, kt::body(kt::cylinder_shape(10, 5)), error);
  ASSERT_FALSE(error.reports_failure());
  const double volume = 3.14159265358979 * 100 * 5;
  EXPECT_NEAR(round.modelled_volume(), volume, 0.005 * volume);
  for (std::uint64_t cell = 0; cell < round.cell_count(); ++cell) {
    const Vec3 c = round.cell_centre(cell);
    const double r = std::sqrt(c.x * c.x + c.y * c.y);
    if (r < 9) EXPECT_DOUBLE_EQ(round.fill[cell], 1.0);
    if (r > 10.8) EXPECT_EQ(round.inside[cell], 0);
  }

  // A slab 2.3 mm thick on a 1 mm grid, centred: three cubes through it, the outer two 0.65 full,
  // so a wall the grid overhangs is modelled as thick as it is.
  CellGrid slab = make_cell_grid({{0, 0, 0}, {4, 4, 2.3}}, 1.0);
  mark_inside_cells(slab, kt::body(kt::box_shape(4, 4, 2.3)), error);
  ASSERT_FALSE(error.reports_failure());
  EXPECT_EQ(slab.nz, 3u);
  EXPECT_NEAR(slab.modelled_volume(), 4 * 4 * 2.3, 1e-9);
}

TEST(StrengthGrid, FaceCellsLoadNodesAndTheFill) {
  CellGrid grid = make_cell_grid({{0, 0, 0}, {4, 1, 1}}, 1.0);
  grid.inside = {1, 1, 0, 1};  // two pieces: cubes 0-1 and cube 3
  // A small triangle on the x = 0 end touches the first cube only.
  const std::vector<std::uint64_t> end = face_cells(grid, {0, 0.4, 0.4, 0, 0.6, 0.4, 0, 0.5, 0.6});
  EXPECT_EQ(end, (std::vector<std::uint64_t>{0}));
  // A triangle far from every centre touches nothing.
  EXPECT_TRUE(face_cells(grid, {0, 0, 9, 1, 0, 9, 0, 1, 9}).empty());
  // Cube 1's corners less those it shares with the held cube 0.
  EXPECT_EQ(load_nodes(grid, {1}, {0}), (std::vector<std::uint64_t>{2, 7, 12, 17}));
  EXPECT_TRUE(load_nodes(grid, {0}, {0}).empty());
  EXPECT_EQ(unheld_cells(grid, {0}), (std::vector<std::uint64_t>{3}));
  EXPECT_TRUE(unheld_cells(grid, {0, 3}).empty());
}

TEST(StrengthGrid, ThinnestWallIsTheMedianThicknessAlongTheThinnestAxis) {
  kernel::KernelError error;
  EXPECT_NEAR(thinnest_wall(kt::body(kt::box_shape(100, 10, 20)), {{0, 0, 0}, {100, 10, 20}}, 2.0, error), 10, 1e-6);
  // A plate with a hole: rays through the hole cross nothing, and the rest cross 10.
  EXPECT_NEAR(thinnest_wall(kt::body(kt::drilled_plate_shape()), {{0, 0, 0}, {20, 20, 10}}, 1.0, error), 10, 1e-6);
  EXPECT_FALSE(error.reports_failure());
}

// The hold fixes the held cubes' corners on the face's side, so a cantilever is clamped at its end
// and not a cube inside it; a held cube every corner of which free cubes share fixes all eight.
TEST(StrengthSolver, AHoldFixesTheCornersOnItsFacesSide) {
  CellGrid grid = make_cell_grid({{0, 0, 0}, {4, 1, 1}}, 1.0);
  grid.inside.assign(grid.cell_count(), 1);
  std::vector<std::uint8_t> fixed;
  held_nodes(grid, {0}, fixed);
  for (std::uint64_t node = 0; node < grid.node_count(); ++node) {
    EXPECT_EQ(fixed[node], node % 5 == 0 ? 1 : 0) << node;  // the x = 0 corners alone
  }
  CellGrid block = make_cell_grid({{0, 0, 0}, {3, 3, 3}}, 1.0);
  block.inside.assign(block.cell_count(), 1);
  const std::uint64_t middle = block.cell_index(1, 1, 1);
  held_nodes(block, {middle}, fixed);
  for (const std::uint64_t node : block.element_nodes(middle)) EXPECT_EQ(fixed[node], 1);
  EXPECT_EQ(std::count(fixed.begin(), fixed.end(), 1), 8);
}

std::string face_name(std::uint64_t face) { return "fc:1." + std::to_string(face); }

// The box's faces in the kernel's order: the x = 0 and x = max ends first.
StrengthRequest cantilever_request() {
  StrengthRequest request;
  request.fixed = {0};
  request.loads = {{1, {0, 0, -10}}};
  request.cell_size = 2.5;
  return request;
}

// Every figure of a report in hexadecimal, so two reports compare bit for bit.
std::string exact_text(const StrengthReport& report) {
  std::string text;
  const auto put = [&](double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a ", value);
    text += buffer;
  };
  const auto put_point = [&](const std::optional<Vec3>& point) {
    if (!point) text += "- ";
    if (point) for (const double v : {point->x, point->y, point->z}) put(v);
  };
  put(report.displacement.max);
  put_point(report.displacement.at);
  put_point(report.displacement.direction);
  put(report.stress.max);
  put_point(report.stress.at);
  text += report.stress.face.value_or("-") + " ";
  put(report.safety_factor.value_or(-1));
  for (const HotFace& hot : report.hot_faces) {
    text += hot.face + " ";
    put(hot.stress);
  }
  put(static_cast<double>(report.iterations));
  return text;
}

TEST(StrengthCheck, CantileverBendsAsTheBeamFormulaSays) {
  const kernel::Shape beam = kt::body(kt::box_shape(100, 10, 10));
  const StrengthResult result = check_strength(beam, cantilever_request(), face_name);
  ASSERT_EQ(result.fault, StrengthResult::none);
  const StrengthReport& report = result.report;
  EXPECT_EQ(report.cells, 640u);
  EXPECT_TRUE(report.converged);
  const double beam_formula = 10.0 * std::pow(100.0, 3) / (3 * 3500.0 * (10.0 * 1000.0 / 12.0));
  const double deflection = report.displacement.max;
  EXPECT_NEAR(deflection, beam_formula, 0.15 * beam_formula);
  EXPECT_LT(deflection, beam_formula);
  ASSERT_TRUE(report.displacement.direction);
  EXPECT_LT(report.displacement.direction->z, -0.99);
  EXPECT_TRUE(report.stress.face);
  EXPECT_FALSE(report.across_layers);
  ASSERT_TRUE(report.safety_factor);
  EXPECT_NEAR(*report.safety_factor, 50.0 / report.stress.max, 1e-5);

  // The same bytes on any thread count.
  std::string first;
  for (const unsigned threads : {1u, 2u, 8u}) {
    StrengthRequest request = cantilever_request();
    request.limits.threads = threads;
    const std::string text = exact_text(check_strength(beam, request, face_name).report);
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << threads << " threads";
  }
}

TEST(StrengthSolver, ElementPassGivesTheSameBytesOnAnyThreadCount) {
  CellGrid grid = make_cell_grid({{0, 0, 0}, {20, 20, 20}}, 1.0);
  grid.inside.assign(grid.cell_count(), 1);
  const ElementList elements = inside_elements(grid);
  const std::vector<double> ke = hex_element_stiffness(3500.0, 0.36, 1.0);
  std::vector<double> p(3 * grid.node_count());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::sin(0.37 * static_cast<double>(i)) * 1e-3;
  const std::vector<std::uint8_t> free(p.size(), 1);
  std::vector<double> serial, split;
  apply_stiffness(elements, ke, free, p, serial, 1);
  for (const unsigned threads : {2u, 3u, 8u}) {
    apply_stiffness(elements, ke, free, p, split, threads);
    EXPECT_EQ(std::memcmp(serial.data(), split.data(), serial.size() * sizeof(double)), 0) << threads;
  }
}

TEST(StrengthSolver, IterationCapLeavesItUnconvergedWithItsNumbers) {
  CellGrid grid = make_cell_grid({{0, 0, 0}, {100, 10, 10}}, 2.5);
  grid.inside.assign(grid.cell_count(), 1);
  std::vector<std::uint64_t> held, pushed;
  for (std::uint64_t k = 0; k < grid.nz; ++k) {
    for (std::uint64_t j = 0; j < grid.ny; ++j) {
      held.push_back(grid.cell_index(0, j, k));
      pushed.push_back(grid.cell_index(grid.nx - 1, j, k));
    }
  }
  std::sort(held.begin(), held.end());
  const StrengthSolution solution = solve_strength(grid, held, {{pushed, {0, 0, -10}}}, {}, {.max_iterations = 3});
  EXPECT_FALSE(solution.converged);
  EXPECT_EQ(solution.iterations, 3);
  EXPECT_GT(solution.relative_residual, 1e-7);
  double moved = 0.0;
  for (const double u : solution.displacements) moved = std::max(moved, std::abs(u));
  EXPECT_GT(moved, 0.0);
  // A held corner stays put.
  EXPECT_EQ(solution.displacements[3 * grid.node_index(1, 2, 2) + 2], 0.0);
}

TEST(StrengthSolver, UniformTensionGivesForceOverAreaMidBar) {
  CellGrid grid = make_cell_grid({{0, 0, 0}, {100, 10, 10}}, 2.5);
  grid.inside.assign(grid.cell_count(), 1);
  std::vector<std::uint64_t> held, pulled;
  for (std::uint64_t k = 0; k < grid.nz; ++k) {
    for (std::uint64_t j = 0; j < grid.ny; ++j) {
      held.push_back(grid.cell_index(0, j, k));
      pulled.push_back(grid.cell_index(grid.nx - 1, j, k));
    }
  }
  std::sort(held.begin(), held.end());
  const StrengthSolution solution = solve_strength(grid, held, {{pulled, {1000, 0, 0}}}, {}, {});
  ASSERT_TRUE(solution.converged);
  // 1000 N over 10 x 10 mm.
  const double mid = solution.stresses[6 * grid.cell_index(20, 1, 1)];
  EXPECT_NEAR(mid, 10.0, 0.2);
}

TEST(StrengthCheck, ZeroLoadAndCompressionAcrossLayers) {
  const kernel::Shape beam = kt::body(kt::box_shape(100, 10, 10));
  StrengthRequest still = cantilever_request();
  still.loads = {{1, {}}};
  const StrengthReport zero = check_strength(beam, still, face_name).report;
  EXPECT_TRUE(zero.converged);
  EXPECT_EQ(zero.iterations, 0);
  EXPECT_EQ(zero.displacement.max, 0.0);
  EXPECT_FALSE(zero.displacement.at || zero.displacement.direction);
  EXPECT_EQ(zero.stress.max, 0.0);
  EXPECT_FALSE(zero.stress.at || zero.stress.face);
  EXPECT_FALSE(zero.safety_factor);
  EXPECT_TRUE(zero.hot_faces.empty());

  // A column pressed from the top, printed upright: nothing pulls its layers apart.
  const kernel::Shape column = kt::body(kt::box_shape(10, 10, 40));
  StrengthRequest pressed;
  pressed.fixed = {4};  // z = 0
  pressed.loads = {{5, {0, 0, -500}}};
  pressed.cell_size = 2.5;
  pressed.build_direction = Vec3{0, 0, 1};
  const StrengthReport report = check_strength(column, pressed, face_name).report;
  ASSERT_TRUE(report.across_layers);
  EXPECT_FALSE(report.across_layers->at);
  EXPECT_FALSE(report.across_layers->safety_factor);
  ASSERT_TRUE(report.safety_factor);
  EXPECT_NEAR(*report.safety_factor, 50.0 / report.stress.max, 1e-4);
  ASSERT_TRUE(report.build_direction);
  EXPECT_EQ(report.build_direction->z, 1.0);
  EXPECT_EQ(report.build_direction->x, 0.0);
}

TEST(StrengthCheck, HotFacesAreTheTenHighestHighestFirst) {
  const kernel::Shape rounded = kt::body(kt::rounded_box_shape(40, 30, 20, 4, 2));
  ASSERT_GT(rounded.face_count(), 10u);
  StrengthRequest request;
  request.fixed = {0};
  request.loads = {{rounded.face_count() - 1, {30, 20, -50}}};
  request.cell_size = 2.0;
  const StrengthResult result = check_strength(rounded, request, face_name);
  ASSERT_EQ(result.fault, StrengthResult::none);
  const std::vector<HotFace>& hot = result.report.hot_faces;
  ASSERT_EQ(hot.size(), 10u);
  for (std::size_t n = 1; n < hot.size(); ++n) EXPECT_GE(hot[n - 1].stress, hot[n].stress);
  EXPECT_EQ(hot[0].stress, result.report.stress.max);
}

TEST(StrengthCheck, FaultsTheQueryRefuses) {
  const kernel::Shape beam = kt::body(kt::box_shape(100, 10, 10));
  StrengthRequest fine = cantilever_request();
  fine.cell_size = 100.0 / 2000.0;  // 2000 x 200 x 200 = 80 M cubes
  StrengthResult result = check_strength(beam, fine, face_name);
  EXPECT_EQ(result.fault, StrengthResult::too_many_cells);
  EXPECT_EQ(result.cell_count, 80e6);
  EXPECT_EQ(result.suggested, 0.31);  // cbrt(10000 / 400000) * 1.05 = 0.307
  EXPECT_EQ(round_up_two_figures(0.8734), 0.88);
  EXPECT_EQ(round_up_two_figures(12.31), 13.0);
  EXPECT_EQ(round_up_two_figures(0.88), 0.88);

  StrengthRequest held = cantilever_request();
  held.loads = {{0, {0, 0, -10}}};
  result = check_strength(beam, held, face_name);
  EXPECT_EQ(result.fault, StrengthResult::load_held);
  EXPECT_EQ(result.face, 0u);

  const kernel::Solid pieces = kt::cubes_in_a_row(10, 10, 5);
  StrengthRequest apart;
  apart.fixed = {0};
  apart.loads = {{1, {0, 0, -1}}};
  apart.cell_size = 2.5;
  result = check_strength(pieces.shape, apart, face_name);
  EXPECT_EQ(result.fault, StrengthResult::unheld);
  EXPECT_EQ(result.unheld_count, 64u);
}

}  // namespace
}  // namespace kelvo::analysis
