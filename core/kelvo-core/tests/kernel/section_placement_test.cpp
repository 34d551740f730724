/*
 * Runs four helpers on shapes small enough to work out by hand: the arc length of the path point
 * nearest a section, the shift of a section's wire with its edge list, the box around a band, and
 * the move of matching circles from one list to another. The tests build their own input and share
 * no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>

#include "curves/curve_chain.hpp"
#include "loft/section_placement.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

// Twenty along x, then a line drawn from x = 30 back to x = 20, used reversed.
TopoDS_Wire path_ending_reversed() {
  BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0)).Edge());
  // This edge has parameter 0 at x = 30, where the path ends. Taking its parameter without the
  // reversal would give 20 there instead of 30.
  wire.Add(TopoDS::Edge(BRepBuilderAPI_MakeEdge(gp_Pnt(30, 0, 0), gp_Pnt(20, 0, 0)).Edge().Reversed()));
  return wire.Wire();
}

TopoDS_Wire ring_about(const gp_Pnt& centre) { return test::circle_wire(gp_Ax2(centre, gp::DX()), 1.0); }

TEST(StationOnPath, ArcLengthOfTheNearestPointAlongThePath) {
  const TopoDS_Wire path = path_ending_reversed();
  const std::pair<gp_Pnt, double> cases[] = {
      {gp_Pnt(25, 0, 0), 25.0},  // the middle of the reversed edge
      {gp_Pnt(5, 0, 0), 5.0},
      {gp_Pnt(20, 0, 0), 20.0},  // the vertex between the two edges
      {gp_Pnt(40, 0, 0), 30.0},  // beyond the end: the last vertex
  };
  for (const auto& [centre, arc_length] : cases) {
    const std::optional<SectionStation> station = station_on_path(path, ring_about(centre));
    ASSERT_TRUE(station.has_value()) << arc_length;
    EXPECT_NEAR(station->arc_length, arc_length, 1e-7);
  }
}

TEST(TranslateSectionWire, EdgesFollowTheWireAndNullEntriesStayNull) {
  const TopoDS_Wire square = test::closed_polygon(
      {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)});
  SectionWire section{square, {}};
  for (const TopoDS_Edge& edge : wire_edges_in_order(square)) section.edges.push_back(edge);
  // A null entry must keep its slot, so that the later entries still line up with the edges of the
  // wire.
  section.edges[1] = TopoDS_Shape();
  const std::optional<SectionWire> moved = translate_section_wire(section, {0, 0, 5});
  ASSERT_TRUE(moved.has_value());
  ASSERT_EQ(moved->edges.size(), 4u);
  EXPECT_TRUE(moved->edges[1].IsNull());
  const std::vector<TopoDS_Edge> moved_edges = wire_edges_in_order(moved->wire);
  // IsSame asks for the same underlying edge in the same place, so an equal copy of the edge would
  // not pass.
  EXPECT_TRUE(moved->edges[0].IsSame(moved_edges[0]));
  EXPECT_NEAR(bounding_box(moved->edges[2]).min[2], 5.0, 1e-9);
}

TEST(BandPrism, ABoxOneMillimetrePastEitherDepth) {
  KernelError error;
  const std::optional<Solid> band = band_prism(0, 5, test::kWorld, -2, 3, 1, 4, error);
  ASSERT_TRUE(band.has_value()) << error.message;
  test::expect_near_box(bounding_box(occt_shape(band->shape)), Box{{-2, 1, -1}, {3, 4, 6}});

  // Zero width, sides in the wrong order and a NaN side give no band, yet none of them counts as a
  // failure.
  for (const auto& [left, right] : {std::pair{2.0, 2.0}, std::pair{3.0, 2.0}, std::pair{test::kNaN, 2.0}}) {
    KernelError quiet;
    EXPECT_FALSE(band_prism(0, 5, test::kWorld, left, right, 1, 4, quiet).has_value());
    EXPECT_FALSE(quiet.reports_failure());
  }
}

TEST(TakeCirclesCentredAt, OnlyCirclesAndArcsOfThatCentreAndRadiusMove) {
  // The line carries the wanted centre and radius, so only a check of the curve's kind keeps it
  // where it is.
  Curve2d line = test::line_curve(0, 0, 1, 0);
  line.center = {5, 5};
  line.radius = 2;
  Curve2d ellipse = test::ellipse_curve(5, 5, 2, 1, 0);
  const Curve2d circle = test::circle_curve(5, 5, 2);
  // Off centre by 5e-7, which still counts as the same centre; a radius of 2.1 does not count as
  // 2.
  const Curve2d arc = test::arc_curve(5 + 5e-7, 5, 2, 0, 1);
  const Curve2d wider = test::arc_curve(5, 5, 2.1, 0, 1);
  std::vector<Curve2d> curves = {line, circle, ellipse, wider, arc};
  // Starts with an entry to show that matches are appended, in their old order, behind what is
  // already there.
  std::vector<Curve2d> taken = {line};
  take_circles_centred_at(curves, 5, 5, 2, taken);
  EXPECT_EQ(curves, (std::vector<Curve2d>{line, ellipse, wider}));
  EXPECT_EQ(taken, (std::vector<Curve2d>{line, circle, arc}));
}

}  // namespace
}  // namespace kelvo::kernel
