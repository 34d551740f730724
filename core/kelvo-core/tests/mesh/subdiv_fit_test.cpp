// Limit stencils and the least-squares solver, the quad layout of a scan and the cage fit itself.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "mesh/cage_edit.hpp"
#include "mesh/limit_stencils.hpp"
#include "mesh/quad_layout.hpp"
#include "mesh/subdiv_fit.hpp"
#include "test_surfaces.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace {

// Tests cage fitting from its parts up to the whole: stencil rows against direct refinement, the
// solver and triangle measures on small systems with known answers, the quad layout, and then
// complete fits with their refusals. Cages pass through this helper first, so a bad input is
// reported as such rather than as a wrong result. Rows built by hand or by the stencils are
// multiplied out by one shared function, which lets the solver tests make a right-hand side from a
// chosen answer. The case tables trace each entry by name, so a failure points to its case.
SubdivMesh checked(const WorkingCage& cage) {
  SubdivMesh mesh = validate_cage(cage);
  EXPECT_TRUE(mesh.failure.empty()) << mesh.failure.text;
  return mesh;
}

// Multiplies a sparse matrix by a column of points, one coordinate at a time. Row r owns the
// entries from row_ends[r] up to but not including row_ends[r + 1], so row_ends holds one more
// number than there are rows. A row without entries yields the zero point.
std::vector<Vec3> apply_rows(const SparseRows& rows, const std::vector<Vec3>& points) {
  std::vector<Vec3> out(rows.row_count());
  for (std::uint64_t r = 0; r < rows.row_count(); ++r) {
    for (std::uint64_t at = rows.row_ends[r]; at < rows.row_ends[r + 1]; ++at) {
      for (int c = 0; c < 3; ++c) out[r][c] += rows.values[at] * points[rows.columns[at]][c];
    }
  }
  return out;
}

// Every limit row, applied to the cage, lands where refining and projecting the cage itself does;
// its weights sum to one and its columns ascend.
TEST(LimitStencils, RowsReproduceTheLimitOfTheRefinedCage) {
  const struct {
    const char* name;
    WorkingCage cage;
    std::uint64_t levels;
    // The expected number of rows where it is known beforehand, zero where it is not. Two levels
    // cut the cube's 6 sides into 96 quads, and a closed surface of quads shaped like a sphere has
    // two more points than quads: 98.
    std::uint64_t rows;
  } cases[] = {
      {"cube, two levels", make_box_cage(1, 1, 1, 2, 2, 2), 2, 98},
      {"cube, no level", make_box_cage(1, 1, 1, 2, 2, 2), 0, 8},
      {"sphere of quads and triangles, one level", make_sphere_cage(5, 6, 3), 1, 0},
      {"torus, three levels", make_torus_cage(10, 3, 6, 4), 3, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const SubdivMesh cage = checked(test.cage);
    LimitStencils stencils;
    ASSERT_TRUE(build_limit_stencils(cage, test.levels, stencils));
    SubdivMesh refined = cage;
    CageTopology topology = cage_topology(refined);
    for (std::uint64_t level = 0; level < test.levels; ++level) {
      // The topology describes one particular mesh, so it is built anew after each step; the old
      // one would number edges and faces of the coarser mesh.
      refined = subdivide_step(refined, topology);
      topology = cage_topology(refined);
    }
    const std::vector<Vec3> expected = limit_positions(refined, topology);
    ASSERT_EQ(stencils.rows.row_count(), expected.size());
    if (test.rows) {
      EXPECT_EQ(stencils.rows.row_count(), test.rows);
    }
    // The stencils also carry the refined cage. Its points must match the rows one to one, or row
    // r would not speak of refined point r.
    EXPECT_EQ(stencils.cage.points.size(), refined.points.size());
    // The rows are applied to the points of the coarse cage, not the refined ones: each row must
    // hold the whole way from cage point to limit point.
    const std::vector<Vec3> applied = apply_rows(stencils.rows, cage.points);
    for (std::uint64_t r = 0; r < expected.size(); ++r) {
      double sum = 0.0;
      for (std::uint64_t at = stencils.rows.row_ends[r]; at < stencils.rows.row_ends[r + 1]; ++at) {
        sum += stencils.rows.values[at];
        // The first entry of a row has nothing before it to compare with. The strict comparison
        // also rules out a column named twice in one row.
        if (at > stencils.rows.row_ends[r]) {
          ASSERT_LT(stencils.rows.columns[at - 1], stencils.rows.columns[at]);
        }
      }
      // Weights that sum to one make the limit move along when the whole cage is moved; any other
      // sum would drag the surface towards or away from the origin.
      ASSERT_NEAR(sum, 1.0, 1e-12) << "row " << r;
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(applied[r][c], expected[r][c], 1e-9) << "row " << r;
    }
  }
}

TEST(LimitStencils, AFourQuadPointWeighsItselfItsNeighboursAndItsDiagonals) {
  // The middle point of a box side cut 2 x 2 is where four quads meet.
  const WorkingCage box = make_box_cage(2, 2, 2, 2, 2, 2);
  const SubdivMesh cage = checked(box);
  LimitStencils stencils;
  // At level zero no refinement is mixed in, so the row is the bare limit rule of the point: 16
  // for itself, 4 for each side neighbour and 1 for each diagonal one, over 16 + 4 * 4 + 4 * 1 =
  // 36.
  ASSERT_TRUE(build_limit_stencils(cage, 0, stencils));
  std::uint64_t middle = kNoIndex;
  for (std::uint64_t p = 0; p < box.points.size(); ++p) {
    // Exact comparison will do, as the coordinates of this box are small whole numbers. If no
    // point matches, kNoIndex stays and the next assertion ends the test before it is used as an
    // index.
    if (box.points[p] == Vec3{0, 0, 1}) middle = p;
  }
  ASSERT_NE(middle, kNoIndex);
  const CageTopology topology = cage_topology(cage);
  ASSERT_EQ(topology.valence(middle), 4u);
  std::uint64_t self = 0, sides = 0, diagonals = 0;
  for (std::uint64_t at = stencils.rows.row_ends[middle]; at < stencils.rows.row_ends[middle + 1]; ++at) {
    const Vec3& to = box.points[stencils.rows.columns[at]];
    const double w = stencils.rows.values[at];
    // The neighbours lie in the same box side, one unit apart along x or y. The sum of both
    // distances is therefore 0 for the point itself, 1 across an edge and 2 across a quad.
    const double off = std::abs(to.x) + std::abs(to.y);
    if (off == 0) {
      EXPECT_NEAR(w, 16.0 / 36.0, 1e-15);
      ++self;
    } else if (off == 1) {
      EXPECT_NEAR(w, 4.0 / 36.0, 1e-15);
      ++sides;
    } else {
      EXPECT_NEAR(w, 1.0 / 36.0, 1e-15);
      ++diagonals;
    }
  }
  // The counts matter as much as the weights: a missing neighbour would otherwise go unseen, since
  // the loop checks just the entries it meets.
  EXPECT_EQ(self, 1u);
  EXPECT_EQ(sides, 4u);
  EXPECT_EQ(diagonals, 4u);
}

TEST(LimitStencils, OpenCreasedAndUnrefinedTriangleCagesAreRefused) {
  WorkingCage open = make_box_cage(1, 1, 1, 2, 2, 2);
  // Taking one face away leaves its edges with a single face each. That is still a valid cage, so
  // it passes the check and it is the stencil builder that has to refuse it.
  open.faces.pop_back();
  WorkingCage creased = make_box_cage(1, 1, 1, 2, 2, 2);
  SubdivMesh creased_mesh = checked(creased);
  // The sharpness is set on the checked mesh directly, so that the builder meets a crease on some
  // edge; which edge it is does not matter here.
  creased_mesh.edge_sharpness[3] = 0.5;
  const SubdivMesh triangles = checked(make_sphere_cage(5, 6, 3));
  const struct {
    const char* name;
    SubdivMesh cage;
    std::uint64_t levels;
  } cases[] = {{"an open edge", checked(open), 2},
               {"a crease of 0.5", creased_mesh, 2},
               {"a triangle at no level", triangles, 0}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    LimitStencils stencils;
    stencils.rows.row_ends.push_back(7);  // untouched on refusal
    EXPECT_FALSE(build_limit_stencils(test.cage, test.levels, stencils));
    // A new SparseRows starts with one entry in row_ends, so two after the push means that the
    // refusal neither cleared the output nor added to it.
    EXPECT_EQ(stencils.rows.row_ends.size(), 2u);
  }
}

TEST(LeastSquares, ASquareSystemIsSolvedExactlyAndTheSolverStopsWhenEveryCoordinateIsDone) {
  // Four unknowns, four independent rows of very different scales.
  SparseRows A;
  // Entries are gathered by column for one row at a time, and flush_row closes that row in the
  // matrix. The 4 is the number of columns.
  RowAccumulator gather(4);
  const double rows[4][4] = {{4, 1, 0, 0}, {1, 300, 2, 0}, {0, 2, 0.01, 1}, {0.5, 0, 1, 7}};
  for (const auto& row : rows) {
    for (std::uint32_t j = 0; j < 4; ++j) {
      if (row[j] != 0) gather.add(j, row[j]);
    }
    gather.flush_row(A);
  }
  const std::vector<Vec3> truth = {{1, -2, 3}, {0.5, 0, -1}, {-7, 4, 2}, {2, 2, 2}};
  // Since the right-hand side is made from the known answer, the system has an exact solution and
  // the solver's result can be compared with it directly.
  const std::vector<Vec3> b = apply_rows(A, truth);
  std::vector<Vec3> X(4);
  const std::uint64_t iterations = solve_sparse_least_squares(A, b, X, 200, 1e-12);
  // Staying under the limit of 200 shows that the solver ended by its tolerance and did not just
  // run out of iterations.
  EXPECT_LT(iterations, 200u);
  for (std::size_t j = 0; j < 4; ++j) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(X[j][c], truth[j][c], 1e-6);
  }
  // With nothing to fit, no coordinate has a residual to reduce.
  std::vector<Vec3> zeros(4);
  // The right-hand side and the start are both zero, so the residual is zero before the first step
  // and the count of iterations must be zero too.
  EXPECT_EQ(solve_sparse_least_squares(A, std::vector<Vec3>(4), zeros, 200, 1e-6), 0u);
  // A column no row touches keeps its value; a zero system leaves everything as it was.
  SparseRows none;
  // Two equal ends describe one row with no entries, so the unknown has no influence on the
  // residual of 5. The solver must cope with a zero gradient without dividing by it, and leave the
  // start value alone.
  none.row_ends = {0, 0};
  std::vector<Vec3> kept = {{1, 2, 3}};
  solve_sparse_least_squares(none, {{5, 5, 5}}, kept, 200, 1e-6);
  EXPECT_EQ(kept[0], (Vec3{1, 2, 3}));
}

TEST(LeastSquares, TriangleMeasures) {
  const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  const struct {
    const char* name;
    Vec3 p, a, b, c;
    // Expected weights of a, b and c, in that order. The first point lies 3 above the triangle and
    // is measured by its foot at (0.5, 0.5): a quarter of b, a quarter of c and the remaining half
    // of a. Points outside are drawn to the nearest edge or corner, so no weight is negative. The
    // triangle without area gives its whole weight to its first corner, although its second is
    // nearer.
    std::array<double, 3> weights;
  } cases[] = {
      {"inside", {0.5, 0.5, 3}, a, b, c, {0.5, 0.25, 0.25}},
      {"just beyond the middle of b-c", {1.01, 1.01, 0}, a, b, c, {0, 0.5, 0.5}},
      {"beyond b", {5, -1, 0}, a, b, c, {0, 1, 0}},
      {"three points on a line", {1, 1, 0}, a, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::array<double, 3> w = clamped_barycentric(test.p, test.a, test.b, test.c);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], test.weights[k], 1e-12);
  }
  // No area, or no triangles to share it, gives a length of zero instead of a division by zero.
  EXPECT_EQ(equilateral_edge_length(0, 10), 0.0);
  EXPECT_EQ(equilateral_edge_length(5, 0), 0.0);
  // An equilateral triangle with side 1 has the area sqrt(3) / 4, so a hundred times that area
  // shared among 100 triangles gives back a side of 1.
  EXPECT_NEAR(equilateral_edge_length(std::sqrt(3.0) / 4 * 100, 100), 1.0, 1e-15);
  EXPECT_EQ(triangle_area(a, b, c), 2.0);
}

// Faces of three corners from a flat index list.
std::vector<std::vector<std::uint64_t>> triangle_faces(std::initializer_list<std::uint64_t> corners) {
  std::vector<std::vector<std::uint64_t>> faces;
  // Takes three indices at a time and ends when the position meets the end exactly, so the list
  // must hold a multiple of three.
  for (auto at = corners.begin(); at != corners.end(); at += 3) faces.push_back({at[0], at[1], at[2]});
  return faces;
}

TEST(QuadLayout, TheTriangleTargetIsHalfTheFacesEvenAndAtLeastEight) {
  // Half of 49 is 24.5, which goes up to the next even number, 26; 17 likewise gives 10. Half of 1
  // falls below the floor and gives 8.
  const std::pair<std::int64_t, std::uint64_t> cases[] = {{48, 24}, {49, 26}, {384, 192}, {6000, 3000},
                                                          {17, 10}, {16, 8},  {1, 8}};
  for (const auto& [faces, target] : cases) EXPECT_EQ(layout_triangle_target(faces), target) << faces;
}

TEST(QuadLayout, NeighboursPairIntoTheSquarestFlattestQuads) {
  using Faces = std::vector<std::vector<std::uint64_t>>;
  // A rhombus with a corner of 10 degrees has one of 170 beside it. Both its triangles run their
  // shared edge properly, so it is the shape alone that keeps them apart.
  const double c10 = std::cos(10 * std::numbers::pi / 180);
  const double s10 = std::sin(10 * std::numbers::pi / 180);
  // A middle triangle between a left and a right neighbour; the left one is squarer when its far
  // corner sits at x = -1, worse at -1.5.
  const auto strip = [](double left) {
    return std::vector<Vec3>{{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {left, 1, 0}, {1, 1, 0}};
  };
  // Triangles 0, 1 and 2 are the left, the middle and the right one. The middle one shares an edge
  // with both others but can join just one, so the pairing has to choose.
  const Faces strip_faces = triangle_faces({0, 2, 3, 0, 1, 2, 2, 1, 4});
  const struct {
    const char* name;
    std::vector<Vec3> points;
    Faces faces;
    // The faces expected, in order and with their starting corners. A quad takes the place of its
    // first triangle: in the strip where the right pair wins, the left triangle stays first and
    // the quad follows. The folded square bends by about 66 degrees along its diagonal and is
    // paired all the same.
    Faces paired;
  } cases[] = {
      // The quad starts where the second triangle's run of the shared edge starts.
      {"a unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, triangle_faces({0, 1, 2, 2, 3, 0}),
       {{0, 1, 2, 3}}},
      {"a rhombus with a 170 degree corner", {{0, 0, 0}, {1, 0, 0}, {1 + c10, s10, 0}, {c10, s10, 0}},
       triangle_faces({0, 1, 2, 0, 2, 3}), triangle_faces({0, 1, 2, 0, 2, 3})},
      {"two triangles running their edge the same way", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       triangle_faces({0, 1, 2, 2, 0, 3}), triangle_faces({0, 1, 2, 2, 0, 3})},
      {"a folded square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0.5, 0.8}}, triangle_faces({0, 1, 2, 2, 3, 0}),
       {{0, 1, 2, 3}}},
      {"a strip whose right pair scores lower", strip(-1.5), strip_faces, {{0, 2, 3}, {2, 0, 1, 4}}},
      {"a strip whose pairs tie: the lower first triangle wins", strip(-1), strip_faces, {{2, 3, 0, 1}, {2, 1, 4}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(pair_triangles_into_quads(test.points, test.faces), test.paired);
  }
}

TEST(QuadLayout, AScanIsReducedOnlyPastSixTimesTheTargetThenEvenedAndPaired) {
  // faces 48 lays out 24 triangles: reduced past 144, not at 120 or 144.
  const struct {
    const char* name;
    mesh::Triangles scan;
    // Whether the scan is reduced first. These spheres have 120, 144 and 146 triangles, so the
    // last two stand on either side of the limit of 6 * 24 = 144.
    bool decimated;
  } cases[] = {{"5 T", test::sphere_surface(10, 12, 6), false},
               {"6 T", test::sphere_surface(10, 12, 7), false},
               {"6 T + 2", test::sphere_surface(10, 73, 2), true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The area is summed here and handed to the layout, which derives its edge length from it; the
    // same value serves for the expected length below.
    double area = 0.0;
    const auto& p = test.scan.positions;
    const auto point = [&](std::uint32_t i) { return Vec3{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
    for (std::size_t t = 0; t + 2 < test.scan.triangles.size(); t += 3) {
      area += triangle_area(point(test.scan.triangles[t]), point(test.scan.triangles[t + 1]),
                            point(test.scan.triangles[t + 2]));
    }
    const QuadLayout layout = lay_out_quads(test.scan.positions, test.scan.triangles, area, 48);
    ASSERT_TRUE(layout.reason.empty()) << layout.reason.text;
    EXPECT_EQ(layout.decimated, test.decimated);
    // The length aimed at is 0.93 of the side that 24 equal equilateral triangles covering the
    // same area would have.
    EXPECT_NEAR(layout.edge_length, 0.93 * equilateral_edge_length(area, 24), 1e-12);
    EXPECT_EQ(layout.quads + layout.triangles, layout.layout.faces.size());
    EXPECT_GT(layout.quads, 0u);
    EXPECT_TRUE(validate_cage(layout.layout).failure.empty());
  }
}

// Cuts each face into a fan of triangles from its first corner and adds up the signed volumes of
// the tetrahedra they form with the origin. For a closed cage the sum is positive when the faces
// run counter-clockwise seen from outside, and negative when they run the other way.
double signed_volume(const WorkingCage& cage) {
  double volume = 0.0;
  for (const auto& face : cage.faces) {
    for (std::size_t k = 1; k + 1 < face.size(); ++k) {
      volume += dot3(cage.points[face[0]], cross3(cage.points[face[k]], cage.points[face[k + 1]]));
    }
  }
  return volume / 6.0;
}

mesh::Triangles wound_inward(mesh::Triangles scan) {
  // Swapping two corners turns a triangle over without moving a point. The scan is taken by value,
  // so the caller's copy keeps its winding.
  for (std::size_t t = 0; t + 2 < scan.triangles.size(); t += 3) std::swap(scan.triangles[t + 1], scan.triangles[t + 2]);
  return scan;
}

TEST(SubdivFit, AClosedSphereIsFittedCloselyInQuadsWhicheverWayItIsWound) {
  const mesh::Triangles outward = test::sphere_surface(20, 32, 32);  // 1984 triangles
  for (const mesh::Triangles& scan : {outward, wound_inward(outward)}) {
    SubdivFitResult fit;
    fit_subdiv_cage(fit, scan.positions, scan.triangles, SubdivFitOptions{});
    ASSERT_TRUE(fit.reason.empty()) << fit.reason.text;
    EXPECT_GE(fit.rounds, 1u);
    EXPECT_LE(fit.rounds, 8u);
    EXPECT_LE(fit.deviation_mean, fit.deviation_max);
    EXPECT_LT(fit.deviation_max, 0.4);
    // The scan is small enough for every one of its points to be measured.
    EXPECT_EQ(fit.measured_points, scan.positions.size() / 3);
    EXPECT_EQ(fit.folded, 0u);
    // The cage is the layout refined once: a quad becomes four quads and a triangle three. That is
    // also why every face below has four corners.
    EXPECT_EQ(fit.layout_quads * 4 + fit.layout_triangles * 3, fit.cage.faces.size());
    EXPECT_NEAR(static_cast<double>(fit.cage.faces.size()), 384, 384 * 0.25);
    for (const auto& face : fit.cage.faces) ASSERT_EQ(face.size(), 4u);
    // Must hold for both windings, so a scan wound inward still gives a cage whose faces look
    // outward.
    EXPECT_GT(signed_volume(fit.cage), 0.0);
    // Cage points may lie outside the sphere, since the smooth surface draws inward from its cage.
    // The bound of 24 on a radius of 20 catches points that have run away.
    for (const Vec3& p : fit.cage.points) ASSERT_LT(std::sqrt(dot3(p, p)), 20 * 1.2);
  }
}

TEST(SubdivFit, ScanPointsPastTwoHundredThousandAreMeasuredByStride) {
  mesh::Triangles scan = test::sphere_surface(20, 32, 32);
  // Points no triangle names count for the measure alone.
  while (scan.positions.size() / 3 < 400001) scan.positions.insert(scan.positions.end(), {0, 0, 20});
  SubdivFitResult fit;
  fit_subdiv_cage(fit, scan.positions, scan.triangles, SubdivFitOptions{});
  ASSERT_TRUE(fit.reason.empty()) << fit.reason.text;
  // Every second point of 400001 would still be 200001, one too many, so every third is taken:
  // points 0, 3, 6 and so on to 399999, which are 133334.
  EXPECT_EQ(fit.measured_points, 133334u);
}

TEST(SubdivFit, BadScansAreRefusedWithTheirReasons) {
  const mesh::Triangles sphere = test::sphere_surface(20, 8, 6);
  std::vector<double> ten_points(30, 0.0);
  // Ten points along the x axis, at 0 to 9. Any triangle among them has no area, so the case with
  // the missing corner also shows that corners are checked before the area is.
  for (int i = 0; i < 10; ++i) ten_points[3 * i] = i;
  const struct {
    const char* name;
    std::vector<double> positions;
    std::vector<std::uint32_t> triangles;
    const char* key;
    const char* text;
  } cases[] = {
      {"no index", sphere.positions, {}, "subdiv.fit.no_triangles", "it has no triangles"},
      {"seven indices", sphere.positions, {0, 1, 2, 0, 2, 3, 1}, "subdiv.fit.no_triangles", "it has no triangles"},
      {"point 10 of 10", ten_points, {0, 1, 10, 0, 1, 2}, "subdiv.fit.corner_missing",
       "a triangle names a corner the scan does not have"},
      {"every point on a line", ten_points, {0, 1, 2, 2, 1, 0}, "subdiv.fit.no_area", "its triangles have no area"},
      {"every point in one place", std::vector<double>(12, 3.0), {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2},
       "subdiv.fit.no_area", "its triangles have no area"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    SubdivFitResult fit;
    fit_subdiv_cage(fit, test.positions, test.triangles, SubdivFitOptions{});
    // The key is what programs go by and the text is what people read; both are pinned, so a
    // change of wording shows up here.
    EXPECT_EQ(fit.reason.key, test.key);
    EXPECT_EQ(fit.reason.text, test.text);
  }
}

TEST(SubdivFit, AThinArmedFigureFoldsACoarseCageAndKeepsItsNumbers) {
  const mesh::Triangles figure = test::plus_prism(30, 2, 2);
  SubdivFitOptions options;
  // So few faces cannot follow thin arms, which is what makes the cage fold.
  options.faces = 48;
  SubdivFitResult fit;
  fit_subdiv_cage(fit, figure.positions, figure.triangles, options);
  EXPECT_EQ(fit.reason.key, "subdiv.fit.folds") << fit.reason.text;
  // A fit refused for its folds still gives its cage, rounds and deviations, unlike one refused
  // for a bad scan. The message counts the faces of that same cage.
  EXPECT_GT(fit.folded, 0u);
  EXPECT_GE(fit.rounds, 1u);
  EXPECT_GT(fit.measured_points, 0u);
  EXPECT_GT(fit.deviation_max, 0.0);
  EXPECT_EQ(message_arguments_json(fit.reason.args)["faces"], fit.cage.faces.size());
}

}  // namespace
}  // namespace kelvo::mesh
