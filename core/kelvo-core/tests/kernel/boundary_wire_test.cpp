#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>

#include <string>

#include "curves/boundary_wire.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::arc_curve;
using test::circle_curve;
using test::line_curve;
using test::rectangle_loop;

Handle(Geom_Surface) xy_plane() { return new Geom_Plane(gp_Ax3()); }

gp_Pnt start_point(const TopoDS_Shape& edge) {
  return BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(edge), Standard_True));
}

TEST(BoundaryWire, SquareGivesClosedWireWithItsEdgesInLoopOrder) {
  KernelError error;
  std::vector<TopoDS_Shape> edges;
  const TopoDS_Wire wire = make_boundary_wire(rectangle_loop(0, 0, 4, 3), xy_plane(), error, &edges);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_TRUE(wire_is_closed(wire));
  ASSERT_EQ(edges.size(), 4u);
  const gp_Pnt corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(start_point(edges[i]).Distance(corners[i]), 1e-9) << i;
}

TEST(BoundaryWire, RefusesAtTheFirstBadCurve) {
  struct Case {
    const char* name;
    std::vector<Curve2d> loop;
    std::string_view key;
    std::size_t edges_before;
  };
  const Case cases[] = {
      {"line shorter than the smallest length", {line_curve(0, 0, 5e-7, 0)},
       "kernel.curve_region_boundary_degenerate_zero_length", 0},
      {"circle below the smallest radius", {circle_curve(0, 0, 5e-7)},
       "kernel.curve_region_boundary_degenerate_zero_length", 0},
      {"gap before the second line", {line_curve(0, 0, 1, 0), line_curve(1.1, 0, 1.1, 1)},
       "kernel.boundary_not_join_up_curve_not", 1},
      {"empty loop", {}, "kernel.boundary_not_close", 0},
  };
  for (const Case& c : cases) {
    KernelError error;
    std::vector<TopoDS_Shape> edges;
    EXPECT_TRUE(make_boundary_wire(c.loop, xy_plane(), error, &edges).IsNull()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(edges.size(), c.edges_before) << c.name;
  }
}

TEST(BoundaryWire, OpenChainIsAnOpenWireAndReversedCurvesGiveReversedEdges) {
  KernelError error;
  std::vector<TopoDS_Shape> edges;
  // A line to (2, 0), then the upper half circle about (3, 0) walked from its end back to its
  // start: from (2, 0) round to (4, 0).
  const TopoDS_Wire wire = make_boundary_wire(
      {line_curve(0, 0, 2, 0), arc_curve(3, 0, 1, 0, 3.141592653589793, false)}, xy_plane(), error,
      &edges);
  ASSERT_FALSE(wire.IsNull()) << error.message;
  EXPECT_FALSE(wire_is_closed(wire));
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1].Orientation(), TopAbs_REVERSED);
  EXPECT_LT(start_point(edges[1]).Distance(gp_Pnt(2, 0, 0)), 1e-9);
}

TEST(BoundaryWire, MappedCircleIsTheExactImageUnderTheMap) {
  AffineMap2d scale_and_shift;
  scale_and_shift.tx = 5;
  scale_and_shift.axx = 2;
  scale_and_shift.ty = -1;
  scale_and_shift.ayy = 2;
  const Handle(Geom2d_BSplineCurve) mapped = mapped_pcurve(circle_curve(1, 2, 3), scale_and_shift);
  ASSERT_FALSE(mapped.IsNull());
  EXPECT_TRUE(mapped->IsRational());
  const gp_Pnt2d centre(7, 3);
  for (int i = 0; i <= 16; ++i) {
    const double t = mapped->FirstParameter() +
                     (mapped->LastParameter() - mapped->FirstParameter()) * i / 16.0;
    EXPECT_NEAR(mapped->Value(t).Distance(centre), 6.0, 1e-9) << t;
  }
  EXPECT_TRUE(mapped_pcurve(circle_curve(0, 0, 0), scale_and_shift).IsNull());
}

TEST(BoundaryWire, WrappedWireOnACylinderWordsItsGapsAsWrapped) {
  const Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 5.0);
  AffineMap2d onto_cylinder;
  onto_cylinder.tx = 3.141592653589793;
  onto_cylinder.axx = 0.2;
  KernelError error;
  std::vector<TopoDS_Shape> edges;
  const TopoDS_Wire wire =
      make_wrapped_boundary_wire(rectangle_loop(-1, 0, 2, 3), onto_cylinder, cylinder, error, edges);
  ASSERT_FALSE(wire.IsNull()) << error.message;
  EXPECT_TRUE(wire_is_closed(wire));
  EXPECT_EQ(edges.size(), 4u);

  KernelError gap;
  std::vector<TopoDS_Shape> gap_edges;
  EXPECT_TRUE(make_wrapped_boundary_wire({line_curve(0, 0, 1, 0), line_curve(1, 0.5, 1, 1)},
                                         onto_cylinder, cylinder, gap, gap_edges)
                  .IsNull());
  EXPECT_EQ(gap.key, "kernel.boundary_not_join_up_once_wrapped");
}

TEST(BoundaryWire, EdgesJoinIntoAWireOnlyWhenEachMeetsTheLast) {
  KernelError error;
  std::vector<TopoDS_Shape> edges;
  make_boundary_wire(rectangle_loop(0, 0, 1, 1), xy_plane(), error, &edges);
  EXPECT_TRUE(wire_is_closed(make_wire_from_edges(edges)));
  const TopoDS_Shape apart = BRepBuilderAPI_MakeEdge(gp_Pnt(5, 5, 0), gp_Pnt(6, 5, 0)).Edge();
  EXPECT_TRUE(make_wire_from_edges({edges[0], apart}).IsNull());
}

}  // namespace
}  // namespace kelvo::kernel
