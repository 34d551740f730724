/*
 * Checks the end points, tangents and lengths measured on single edges, and the corners found
 * along whole wires. Both depend on direction: an edge is read the way it is used, and corners are
 * placed by the distance travelled from the wire's start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "curves/wire_measures.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"

namespace kelvo::kernel {
namespace {

using test::near_point;

TEST(EdgeEnds, FollowTheDirectionTheEdgeIsUsedIn) {
  const TopoDS_Edge line = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0)).Edge();
  const EdgeEndTangents forward = edge_ends(line);
  EXPECT_TRUE(forward.valid);
  EXPECT_TRUE(forward.straight);
  EXPECT_DOUBLE_EQ(forward.length, 4);
  // Reversing flips only the orientation flag and keeps the curve, so start, end and both tangents
  // have to be swapped or negated from that flag.
  const EdgeEndTangents reversed = edge_ends(TopoDS::Edge(line.Reversed()));
  EXPECT_TRUE(near_point(reversed.start, {4, 0, 0}));
  EXPECT_TRUE(near_point(reversed.end, {0, 0, 0}));
  EXPECT_TRUE(near_point(reversed.start_tangent, {-1, 0, 0}));
  EXPECT_TRUE(near_point(reversed.end_tangent, {-1, 0, 0}));
}

TEST(WireCorners, ReportsTurnsButNotTheClosingOneNorSmoothJoins) {
  BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0), gp_Pnt(2, 2, 0),
                                    gp_Pnt(0, 2, 0), Standard_True);
  const WireCorners corners = wire_corners(square.Wire());
  EXPECT_TRUE(corners.straight);
  EXPECT_DOUBLE_EQ(corners.length, 8);
  ASSERT_EQ(corners.corners.size(), 3u);
  // With sides of 2 the turns lie at 2, 4 and 6; the one at 8 is back at the start and is left
  // out.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(corners.corners[i].at, 2.0 * (i + 1));
  EXPECT_TRUE(near_point(corners.corners[0].point, {2, 0, 0}));
  EXPECT_TRUE(near_point(corners.corners[0].incoming, {1, 0, 0}));
  EXPECT_TRUE(near_point(corners.corners[0].outgoing, {0, 1, 0}));

  // A line running on into the arc that leaves tangent to it: no corner, and not straight.
  const TopoDS_Edge lead = BRepBuilderAPI_MakeEdge(gp_Pnt(-3, 0, 0), gp_Pnt(0, 0, 0)).Edge();
  // Leaving (0, 0) along +X and ending at (1, 1) makes a quarter circle of radius 1, hence the pi
  // / 2 in the length.
  const TopoDS_Edge bend =
      BRepBuilderAPI_MakeEdge(
          GC_MakeArcOfCircle(gp_Pnt(0, 0, 0), gp_Vec(1, 0, 0), gp_Pnt(1, 1, 0)).Value())
          .Edge();
  const WireCorners smooth = wire_corners(BRepBuilderAPI_MakeWire(lead, bend).Wire());
  EXPECT_TRUE(smooth.corners.empty());
  EXPECT_FALSE(smooth.straight);
  EXPECT_NEAR(smooth.length, 3 + 3.141592653589793 / 2, 1e-9);
}

}  // namespace
}  // namespace kelvo::kernel
