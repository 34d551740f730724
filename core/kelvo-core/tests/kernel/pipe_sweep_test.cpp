/*
 * Checks two kernel operations: sweeping a profile wire along a path, and finding where a swept
 * region passes through a body. The sweep tests fill PipeSweepInputs by hand, run sweep_pipe_shell
 * and then measure the shape or read the history that names the profile edges behind its faces and
 * edges. The span tests move a 10 x 10 square along its normal and compare the heights at which it
 * enters and leaves material, and whether the body covers the whole square there.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>

#include <cmath>
#include <limits>

#include "curves/curve_chain.hpp"
#include "kernel/region_spans.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "sweep/pipe_sweep.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

constexpr double kPipePi = 3.141592653589793;

// A 2 x 2 square about the origin of the XY plane, swept up the Z axis.
PipeSweepInputs square_up_z(double height) {
  PipeSweepInputs inputs;
  inputs.path = BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, height)).Edge()).Wire();
  const TopoDS_Wire square = test::closed_polygon(
      {gp_Pnt(-1, -1, 0), gp_Pnt(1, -1, 0), gp_Pnt(1, 1, 0), gp_Pnt(-1, 1, 0)});
  inputs.profile = square;
  std::uint64_t origin = 0;
  // Edges are taken in wire order and numbered as they come, so profile_edges and edge_origins
  // stay in step and edge k has origin k.
  for (const TopoDS_Edge& edge : wire_edges_in_order(square)) {
    inputs.profile_edges.push_back(edge);
    inputs.edge_origins.push_back(origin++);
  }
  return inputs;
}

// The explorer visits a shape once for each parent that uses it, so an edge shared by two faces
// would count twice. The solids and faces counted here aren't shared.
std::size_t count_of(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
  std::size_t count = 0;
  for (TopExp_Explorer explorer(shape, kind); explorer.More(); explorer.Next()) ++count;
  return count;
}

TEST(SweepPipeShell, AClosedPathGivesASolidRingOrWithKeepSheetItsShell) {
  PipeSweepInputs inputs;
  inputs.path = test::circle_wire(gp_Ax2(), 20.0);
  inputs.closed = true;
  // The square is centred at (20, 0, 0) and stands in the XZ plane, across the circle's direction
  // there.
  inputs.profile = test::closed_polygon(
      {gp_Pnt(19, 0, -1), gp_Pnt(21, 0, -1), gp_Pnt(21, 0, 1), gp_Pnt(19, 0, 1)});
  for (const TopoDS_Edge& edge : wire_edges_in_order(inputs.profile)) {
    inputs.profile_edges.push_back(edge);
    // Takes the size before the push, so the origins run 0, 1, 2, 3.
    inputs.edge_origins.push_back(inputs.edge_origins.size());
  }
  inputs.record_history = true;

  PipeSweepOutput ring;
  KernelError error;
  ASSERT_TRUE(sweep_pipe_shell(inputs, ring, error)) << error.message;
  EXPECT_EQ(count_of(ring.shape, TopAbs_SOLID), 1u);
  // A section of area 4 whose centre travels 2 * pi * 20 sweeps 4 * 125.66, about 502.65.
  EXPECT_NEAR(volume_of(ring.shape), 4.0 * 2.0 * kPipePi * 20.0, 1e-3);

  inputs.keep_sheet = true;
  PipeSweepOutput sheet;
  ASSERT_TRUE(sweep_pipe_shell(inputs, sheet, error)) << error.message;
  // As a sheet the ring has no solid, just one face for each side of the square. Its history stays
  // empty even though record_history is still on.
  EXPECT_EQ(count_of(sheet.shape, TopAbs_SOLID), 0u);
  EXPECT_EQ(count_of(sheet.shape, TopAbs_FACE), 4u);
  EXPECT_TRUE(sheet.history.faces.empty());
  EXPECT_TRUE(sheet.history.edges.empty());
}

TEST(SweepPipeShell, ATwistTurnsEachStationsProfileByItsFraction) {
  PipeSweepInputs inputs = square_up_z(10.0);
  inputs.twist = 90.0;
  inputs.mode = kFixedOrientation;
  KernelError error;
  // The stations are taken from the same path and with the same mode as the sweep itself, so mode
  // has to be set before this call.
  ASSERT_TRUE(path_stations(inputs.path, 2, inputs.mode, inputs.stations, error));
  inputs.twist_axis = path_start_axis(inputs.path);
  PipeSweepOutput output;
  ASSERT_TRUE(sweep_pipe_shell(inputs, output, error)) << error.message;

  // Halfway up the square is turned 45 degrees: its corners reach sqrt(2) along x.
  BRepAlgoAPI_Section middle(output.shape, gp_Pln(gp_Pnt(0, 0, 5), gp::DZ()));
  ASSERT_TRUE(middle.IsDone());
  const Box box = bounding_box(middle.Shape());
  // Without the twist the section would reach 1. At z = 5 half of the 90 degrees has been applied,
  // which turns the corner (1, 1) onto an axis at its full distance of sqrt(2), about 1.414.
  EXPECT_NEAR(box.max[0], std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(box.max[1], std::sqrt(2.0), 1e-4);
}

TEST(SweepPipeShell, HistoryNamesTheProfileEdgesBehindEachSideFaceAndEdge) {
  PipeSweepInputs inputs = square_up_z(10.0);
  inputs.record_history = true;
  PipeSweepOutput output;
  KernelError error;
  ASSERT_TRUE(sweep_pipe_shell(inputs, output, error)) << error.message;
  ASSERT_EQ(output.history.faces.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Side faces are listed in profile edge order, and each has exactly one origin.
    EXPECT_EQ(output.history.faces[i].origins, IndexList{i});
  }
  // Each lateral edge comes from the corner where edge k - 1 meets edge k.
  ASSERT_EQ(output.history.edges.size(), 4u);
  std::vector<IndexList> edge_origins;
  for (const TrackedShape& edge : output.history.edges) edge_origins.push_back(edge.origins);
  // Within a pair the lower number comes first. At k = 0 the edge before is the last one, 3, so
  // the pair reads {0, 3}; k = 1 gives {0, 1}.
  EXPECT_EQ(edge_origins, (std::vector<IndexList>{{0, 3}, {0, 1}, {1, 2}, {2, 3}}));
}

// An end is capped when the material there covers the whole square, and not when part of the
// square sticks out past it.
TEST(RegionSpans, SpansOfMaterialAlongTheRegionsNormal) {
  const Region square = test::rectangle_region(10, 10);
  struct Case {
    const char* name;
    TopoDS_Shape body;
    std::vector<RegionSpan> spans;
  };
  // The wide slab spans -5 to 15 in x and y and covers the square's 0 to 10, so both ends are
  // capped. The narrow one spans 3 to 7 and leaves a rim uncovered. The two slabs are given with
  // the upper one first, yet the spans must come back lowest first. The last body starts at x =
  // 30, clear of the square, and gives no spans.
  const Case cases[] = {
      {"a wide slab caps both ends", test::box_shape(20, 20, 10, gp_Pnt(-5, -5, 5)),
       {{5, 15, true, true}}},
      {"a narrow slab caps neither", test::box_shape(4, 4, 10, gp_Pnt(3, 3, 5)),
       {{5, 15, false, false}}},
      {"two slabs in height order",
       test::compound_of({test::box_shape(20, 20, 2, gp_Pnt(-5, -5, 12)),
                          test::box_shape(20, 20, 2, gp_Pnt(-5, -5, 3))}),
       {{3, 5, true, true}, {12, 14, true, true}}},
      {"a body beside the sweep", test::box_shape(2, 2, 2, gp_Pnt(30, 0, 0)), {}},
  };
  for (const Case& c : cases) {
    KernelError error;
    const std::vector<RegionSpan> spans =
        region_spans_in_body(square, 0, 20, test::wrapped(c.body).shape, error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_NEAR(spans[i].low, c.spans[i].low, 1e-6) << c.name;
      EXPECT_NEAR(spans[i].high, c.spans[i].high, 1e-6) << c.name;
      EXPECT_EQ(spans[i].low_capped, c.spans[i].low_capped) << c.name;
      EXPECT_EQ(spans[i].high_capped, c.spans[i].high_capped) << c.name;
    }
  }
}

TEST(RegionSpans, NoTravelIsQuietAndEndsThatAreNotFiniteAreRefused) {
  const Region square = test::rectangle_region(10, 10);
  const Shape slab = test::wrapped(test::box_shape(20, 20, 10, gp_Pnt(-5, -5, 5))).shape;
  // Serves both calls below: neither a sweep from 5 to 5 nor an empty body is an error, just a
  // result without spans.
  KernelError quiet;
  EXPECT_TRUE(region_spans_in_body(square, 5, 5, slab, quiet).empty());
  EXPECT_FALSE(quiet.reports_failure());
  EXPECT_TRUE(region_spans_in_body(square, 0, 20, Shape(), quiet).empty());
  EXPECT_FALSE(quiet.reports_failure());

  // One case spoils the start with a NaN and the other the end with infinity; both must give the
  // same key, so neither end may go unchecked.
  for (const auto& [start, end] : {std::pair{test::kNaN, 20.0}, std::pair{0.0, std::numeric_limits<double>::infinity()}}) {
    KernelError error;
    EXPECT_TRUE(region_spans_in_body(square, start, end, slab, error).empty());
    EXPECT_EQ(error.key, "kernel.section_two_ends_must_both_finite");
  }
}

}  // namespace
}  // namespace kelvo::kernel
