/*
 * Builds wires from loops of 2-D curves on a plane and on a cylinder, and checks closure, edge
 * order, orientation and the error keys of refused loops. The widest check rebuilds each loop with
 * Open CASCADE's own wire builder and compares the two wires as serialized bytes, then the edge
 * lists by position and orientation. The helpers between the tests serve that comparison: one
 * makes the reference wire, one turns a shape into bytes, one finds an edge within its wire and
 * one turns a loop round.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BinTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "curves/boundary_wire.hpp"
#include "curves/curves.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::arc_curve;
using test::circle_curve;
using test::ellipse_curve;
using test::line_curve;
using test::polygon_loop;
using test::rectangle_loop;

Handle(Geom_Surface) xy_plane() { return new Geom_Plane(gp_Ax3()); }

// The vertex is taken with the edge's orientation counted in, so for a reversed edge this is where
// the walk along the wire enters it, not where its underlying curve begins.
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
  // Corner i is where edge i must begin, so an edge list that is rotated or runs the other way
  // round fails even though the wire is closed.
  const gp_Pnt corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(start_point(edges[i]).Distance(corners[i]), 1e-9) << i;
}

TEST(BoundaryWire, RefusesAtTheFirstBadCurve) {
  struct Case {
    const char* name;
    std::vector<Curve2d> loop;
    std::string_view key;
    // How many edges are already in the caller's list when the loop is refused. In the gap case
    // the line to (1, 0) has been added before the one starting at (1.1, 0) fails to meet it,
    // hence 1.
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
  // The arc's own curve runs from (4, 0) to (2, 0). Walking it backwards shows in the edge's
  // orientation, and the start point below is (2, 0) because that orientation is honoured.
  EXPECT_EQ(edges[1].Orientation(), TopAbs_REVERSED);
  EXPECT_LT(start_point(edges[1]).Distance(gp_Pnt(2, 0, 0)), 1e-9);
}

TEST(BoundaryWire, MappedCircleIsTheExactImageUnderTheMap) {
  // The map takes (x, y) to (2x + 5, 2y - 1). The circle's centre (1, 2) lands on (7, 3) and its
  // radius 3 becomes 6. Both axes scale alike, so the image is still a circle and one distance can
  // be checked all along it.
  AffineMap2d scale_and_shift;
  scale_and_shift.tx = 5;
  scale_and_shift.axx = 2;
  scale_and_shift.ty = -1;
  scale_and_shift.ayy = 2;
  const Handle(Geom2d_BSplineCurve) mapped = mapped_pcurve(circle_curve(1, 2, 3), scale_and_shift);
  ASSERT_FALSE(mapped.IsNull());
  // A circle has no exact polynomial spline, so the exact image needs weights.
  EXPECT_TRUE(mapped->IsRational());
  const gp_Pnt2d centre(7, 3);
  for (int i = 0; i <= 16; ++i) {
    const double t = mapped->FirstParameter() +
                     (mapped->LastParameter() - mapped->FirstParameter()) * i / 16.0;
    EXPECT_NEAR(mapped->Value(t).Distance(centre), 6.0, 1e-9) << t;
  }
  // A circle of radius zero has no curve to map, and the answer is a null handle that a caller has
  // to check for.
  EXPECT_TRUE(mapped_pcurve(circle_curve(0, 0, 0), scale_and_shift).IsNull());
}

TEST(BoundaryWire, WrappedWireOnACylinderWordsItsGapsAsWrapped) {
  const Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 5.0);
  AffineMap2d onto_cylinder;
  // With radius 5, a factor of 0.2 turns a length along x into the angle that spans the same
  // length on the cylinder. The shift by half a turn puts x from -1 to 1 at angles within 0.2 of
  // pi, well away from the seam at angle 0.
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
  // The first line ends at (1, 0) and the second starts at (1, 0.5), so they miss each other along
  // the cylinder's axis. The key differs from the one a gap in the plane gives.
  EXPECT_TRUE(make_wrapped_boundary_wire({line_curve(0, 0, 1, 0), line_curve(1, 0.5, 1, 1)},
                                         onto_cylinder, cylinder, gap, gap_edges)
                  .IsNull());
  EXPECT_EQ(gap.key, "kernel.boundary_not_join_up_once_wrapped");
}

// The wire as the library's builder joins it, one edge at a time: what every boundary wire was
// built with, and must still be, byte for byte.
TopoDS_Wire library_wire(const std::vector<Curve2d>& loop, const Handle(Geom_Surface)& surface,
                         const AffineMap2d* map, std::vector<TopoDS_Shape>& edges) {
  BRepBuilderAPI_MakeWire wire;
  for (const Curve2d& curve : loop) {
    const Handle(Geom2d_Curve) pcurve = map != nullptr ? mapped_pcurve(curve, *map) : spline_to_geom2d(curve);
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(pcurve, surface, pcurve->FirstParameter(), pcurve->LastParameter()).Edge();
    // The edge is made along the curve's own direction, and a backward curve then only flips the
    // orientation. Swapping the parameters instead would store a different edge and the bytes
    // would differ.
    if (!curve.forward) edge.Reverse();
    wire.Add(edge);
    if (!wire.IsDone()) return {};
    // The builder can replace the edge it was given with a copy that shares the previous edge's
    // vertex. Its last added edge is therefore the one to keep, since the local one may not be in
    // the wire.
    edges.push_back(wire.Edge());
  }
  return wire.Wire();
}

std::string brep_bytes(const TopoDS_Shape& shape) {
  std::ostringstream stream;
  // Triangles and normals are left out, and the format version is pinned so that both wires are
  // written alike.
  BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
  return stream.str();
}

// Where the wire holds the edge, orientation included; -1 when it does not.
int position_in(const TopoDS_Wire& wire, const TopoDS_Shape& edge) {
  int position = 0;
  for (TopoDS_Iterator edges(wire); edges.More(); edges.Next(), ++position) {
    // Equality here means the same underlying shape, location and orientation. Two wires built
    // separately share no edges, which is why the test compares positions within each wire rather
    // than the edges themselves.
    if (edges.Value().IsEqual(edge)) return position;
  }
  return -1;
}

// Both steps are needed: lines A to B and B to C become C to B and B to A. Reordering without
// flipping the directions, or the reverse, would leave ends that do not meet.
std::vector<Curve2d> reversed_loop(std::vector<Curve2d> loop) {
  std::reverse(loop.begin(), loop.end());
  for (Curve2d& curve : loop) curve.forward = !curve.forward;
  return loop;
}

// Lines, arcs, a spline and an ellipse, each way round, closed and open, with ends that meet only
// within a vertex's tolerance, pinched and on a cylinder: the boundary wire is the library's.
TEST(BoundaryWire, IsTheLibrarysWireByteForByte) {
  const Curve2d spline = test::cubic_curve({4, 0, 5, 1, 5, 2, 4, 3});
  const std::vector<Curve2d> slot = {line_curve(0, 0, 4, 0), arc_curve(4, 1, 1, -1.5707963267948966, 1.5707963267948966),
                                     line_curve(4, 2, 0, 2), arc_curve(0, 1, 1, 1.5707963267948966, 4.71238898038469)};
  std::vector<Curve2d> gapped = polygon_loop(30, 20, 3, -2);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> nudge(-4e-8, 4e-8);
  // Only the starts move while the ends stay, so each joint opens by at most 4e-8 on each axis,
  // about 5.7e-8 in all. That is below Open CASCADE's usual vertex tolerance of 1e-7, so the loop
  // must still join. The fixed seed repeats the same gaps on every run.
  for (Curve2d& curve : gapped) curve.start = {curve.start[0] + nudge(random), curve.start[1] + nudge(random)};
  struct Case {
    const char* name;
    std::vector<Curve2d> loop;
  };
  const std::vector<Case> cases = {
      {"a polygon of 100 lines", polygon_loop(100, 50)},
      {"the same walked backwards", reversed_loop(polygon_loop(100, 50))},
      {"a slot of lines and arcs", slot},
      {"the slot walked backwards", reversed_loop(slot)},
      {"ends meeting within a vertex's tolerance", gapped},
      {"a spline closed by a line", {spline, line_curve(4, 3, 4, 0)}},
      {"an ellipse alone", {ellipse_curve(0, 0, 3, 2, 0.3)}},
      {"two arcs making a circle", {arc_curve(0, 0, 2, 0, 3.141592653589793), arc_curve(0, 0, 2, 3.141592653589793, 6.283185307179586)}},
      {"an open chain", {line_curve(0, 0, 2, 0), arc_curve(3, 0, 1, 0, 3.141592653589793, false), line_curve(4, 0, 6, 1)}},
      {"a loop touching itself at a corner", {line_curve(0, 0, 2, 0), line_curve(2, 0, 2, 2), line_curve(2, 2, 4, 2),
                                              line_curve(4, 2, 4, 4), line_curve(4, 4, 2, 4), line_curve(2, 4, 2, 2),
                                              line_curve(2, 2, 0, 2), line_curve(0, 2, 0, 0)}},
  };
  const Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 5.0);
  AffineMap2d onto_cylinder;
  // A full turn takes 2 pi / 0.05, about 125.7 units of x, which leaves room for wide loops. On
  // radius 5 the lengths along x shrink to a quarter.
  onto_cylinder.axx = 0.05;
  for (const Case& c : cases) {
    for (const bool wrapped : {false, true}) {
      const Handle(Geom_Surface) surface = wrapped ? cylinder : xy_plane();
      std::vector<TopoDS_Shape> expected_edges;
      const TopoDS_Wire expected = library_wire(c.loop, surface, wrapped ? &onto_cylinder : nullptr, expected_edges);
      // The reference has to exist first, or there would be nothing to compare the wire's bytes
      // with.
      ASSERT_FALSE(expected.IsNull()) << c.name;
      KernelError error;
      std::vector<TopoDS_Shape> edges;
      const TopoDS_Wire wire = wrapped ? make_wrapped_boundary_wire(c.loop, onto_cylinder, surface, error, edges)
                                       : make_boundary_wire(c.loop, surface, error, &edges);
      ASSERT_FALSE(wire.IsNull()) << c.name << ": " << error.message;
      EXPECT_EQ(brep_bytes(wire), brep_bytes(expected)) << c.name << (wrapped ? ", wrapped" : "");
      ASSERT_EQ(edges.size(), expected_edges.size()) << c.name;
      // The edge list is a separate result from the wire, so matching bytes say nothing about it.
      // Each listed edge must sit at the same place in its own wire as the library's does.
      for (std::size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(position_in(wire, edges[i]), position_in(expected, expected_edges[i])) << c.name << " " << i;
        EXPECT_EQ(edges[i].Orientation(), expected_edges[i].Orientation()) << c.name << " " << i;
      }
    }
  }
}

TEST(BoundaryWire, EdgesJoinIntoAWireOnlyWhenEachMeetsTheLast) {
  KernelError error;
  std::vector<TopoDS_Shape> edges;
  make_boundary_wire(rectangle_loop(0, 0, 1, 1), xy_plane(), error, &edges);
  EXPECT_TRUE(wire_is_closed(make_wire_from_edges(edges)));
  // This edge starts at (5, 5), far from both ends of the unit square's first side, so the two
  // cannot join and the result is a null wire.
  const TopoDS_Shape apart = BRepBuilderAPI_MakeEdge(gp_Pnt(5, 5, 0), gp_Pnt(6, 5, 0)).Edge();
  EXPECT_TRUE(make_wire_from_edges({edges[0], apart}).IsNull());
}

}  // namespace
}  // namespace kelvo::kernel
