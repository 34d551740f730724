/*
 * Checks the geometry helpers behind sweeps and lofts on shapes small enough to work out by hand.
 * Straight segments, circles and arcs stand in for paths, rails and profiles, so each expected
 * point or distance follows from the coordinates. Several cases sit just inside or just outside a
 * tolerance, and their numbers must move with it. Where a helper answers through reference
 * arguments, the tests look at those as well as at the returned flag.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>

#include <cmath>

#include "curves/curve_chain.hpp"
#include "shape_probes.hpp"
#include "sweep/path_twist.hpp"
#include "sweep/sweep_support.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

TopoDS_Wire segment_wire(const gp_Pnt& from, const gp_Pnt& to) {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(from, to).Edge()).Wire();
}

// Standard_True makes the lookup respect the orientation of the edge, so this is the point where
// the wire starts as it is traversed, even if its first edge is reversed.
gp_Pnt first_vertex_point(const TopoDS_Wire& wire) {
  return BRep_Tool::Pnt(TopExp::FirstVertex(wire_edges_in_order(wire).front(), Standard_True));
}

TEST(GuideRailReach, ReachesOrMissesEachEndOfThePath) {
  const TopoDS_Wire path = segment_wire(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10));
  struct Case {
    const char* name;
    gp_Pnt rail_from;
    gp_Pnt rail_to;
    bool reaches;
    // Distance left between the rail and the plane at the end of the path it fails to reach. With
    // the path running from z = 0 to z = 10, a rail stopping at z = 9.5 misses by 0.5.
    double miss;
    bool at_start;
  };
  const Case cases[] = {
      {"ends within 1e-6 of the end plane", {5, 0, 0}, {5, 0, 10 - 5e-7}, true, 0, false},
      {"ends 0.5 short of the end", {5, 0, 0}, {5, 0, 9.5}, false, 0.5, false},
      {"starts 0.5 past the start", {5, 0, 0.5}, {5, 0, 10}, false, 0.5, true},
      {"crosses both planes between samples", {5, 0, -3.01}, {5, 0, 13.03}, true, 0, false},
  };
  for (const Case& c : cases) {
    double miss = -1.0;
    // Starts as the opposite of the expected answer, and `miss` as a negative number, so a helper
    // that left either untouched would fail.
    bool at_start = !c.at_start;
    const bool reaches = guide_rail_reaches_path_ends(path, segment_wire(c.rail_from, c.rail_to),
                                                      miss, at_start);
    EXPECT_EQ(reaches, c.reaches) << c.name;
    // On success the two outputs are not checked, so their values in the rows that reach are only
    // placeholders.
    if (!c.reaches) {
      EXPECT_NEAR(miss, c.miss, 1e-9) << c.name;
      EXPECT_EQ(at_start, c.at_start) << c.name;
    }
  }
}

TEST(RollProfile, KeepsTheSeamOfCirclesWhereTheCarriedCopyHasIt) {
  gp_Trsf carry;
  carry.SetTranslation(gp_Vec(0, 0, 10));
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp::DZ()), 3.141592653589793 / 2);
  gp_Trsf twisted = carry;
  // Multiply puts the turn on the right, so a point is turned first and then lifted. The turn axis
  // runs along the lift, so the other order would give the same result here.
  twisted.Multiply(turn);

  const TopoDS_Wire round = test::circle_wire(gp_Ax2(), 2.0);
  TopoDS_Wire rolled;
  ASSERT_TRUE(roll_profile(round, carry, twisted, rolled));
  // Turning a circle about its centre only moves its seam. The seam starts at (2, 0, 0) and must
  // end where `carry` alone puts it, at (2, 0, 10), not at the (0, 2, 10) that `twisted` would
  // give.
  EXPECT_LT(first_vertex_point(rolled).Distance(gp_Pnt(2, 0, 10)), 1e-6);

  const TopoDS_Wire square = test::closed_polygon(
      {gp_Pnt(-1, -1, 0), gp_Pnt(1, -1, 0), gp_Pnt(1, 1, 0), gp_Pnt(-1, 1, 0)});
  ASSERT_TRUE(roll_profile(square, carry, twisted, rolled));
  // A square has real corners, so it does take the turn: the quarter turn sends (-1, -1) to (1,
  // -1), and the lift adds z = 10.
  EXPECT_LT(first_vertex_point(rolled).Distance(gp_Pnt(1, -1, 10)), 1e-9);
}

TEST(RotateSection, StartsAtTheChosenEdgeModuloTheCount) {
  LoftSection section;
  for (int i = 0; i < 5; ++i) {
    section.edges.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(i, 0, 0), gp_Pnt(i + 1, 0, 0)).Edge());
    section.first_origins.push_back(i);
    section.second_origins.push_back(10 + i);
  }
  // 7 modulo 5 edges is 2, so the section starts at its third edge, and both origin lists turn by
  // the same amount to stay in step with the edges.
  const LoftSection rotated = rotate_section(section, 7);
  EXPECT_TRUE(rotated.edges.front().IsSame(section.edges[2]));
  EXPECT_EQ(rotated.first_origins, (std::vector<std::uint64_t>{2, 3, 4, 0, 1}));
  EXPECT_EQ(rotated.second_origins, (std::vector<std::uint64_t>{12, 13, 14, 10, 11}));

  // The second origins may be missing while the edges are there; the rotation must then leave the
  // list empty rather than index into it.
  section.second_origins.clear();
  EXPECT_TRUE(rotate_section(section, 1).second_origins.empty());
}

TEST(SamePlane, ParallelOrOppositeNormalsAndAnOriginOnThePlane) {
  const PlaneFrame base = test::kWorld;
  const auto shifted = [](double dz, Vec3 normal) {
    PlaneFrame frame = test::kWorld;
    // The shift of 3 and 4 stays within the base plane and must not matter; only dz takes the
    // origin off it.
    frame.origin = {3, 4, dz};
    frame.normal = normal;
    return frame;
  };
  // The limit on the offset lies between these two lines: 1e-6 still counts as the same plane and
  // 1.1e-6 does not.
  EXPECT_TRUE(same_plane(base, shifted(0.000001, {0, 0, 1})));
  EXPECT_FALSE(same_plane(base, shifted(0.0000011, {0, 0, 1})));
  EXPECT_TRUE(same_plane(base, shifted(0.0, {0, 0, -1})));
  EXPECT_FALSE(same_plane(base, shifted(0.0, {0, 1e-6, 1})));
  // A zero normal has no direction to compare, so it must not pass as parallel.
  EXPECT_FALSE(same_plane(base, shifted(0.0, {0, 0, 0})));
}

TEST(PathStations, StationsRunFromTheStartToExactlyTheEnd) {
  const TopoDS_Wire straight = segment_wire(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
  for (const int mode : {0, kFixedOrientation}) {
    std::vector<PathStation> stations;
    KernelError error;
    ASSERT_TRUE(path_stations(straight, 4, mode, stations, error)) << error.message;
    // Four intervals give five stations, both ends included.
    ASSERT_EQ(stations.size(), 5u);
    for (std::size_t i = 0; i < stations.size(); ++i) {
      EXPECT_DOUBLE_EQ(stations[i].fraction, i / 4.0);
      const gp_XYZ moved = stations[i].motion.TranslationPart();
      EXPECT_NEAR(moved.X(), 2.5 * i, 1e-9) << "mode " << mode;
      // The length of the whole translation equals its x part, so the motion has not drifted in y
      // or z.
      EXPECT_NEAR(moved.Modulus(), 2.5 * i, 1e-9) << "mode " << mode;
    }
    // An exact comparison, unlike those above: the last vertex must sit on the end of the path
    // without rounding.
    EXPECT_EQ(BRep_Tool::Pnt(stations.back().vertex).X(), 10.0) << "mode " << mode;
  }
  // Following an arc, the motion turns the start frame onto the frame at each station.
  const TopoDS_Wire arc = test::arc_wire(gp_Ax2(), 5.0, 0.0, 3.141592653589793 / 2);
  std::vector<PathStation> stations;
  KernelError error;
  ASSERT_TRUE(path_stations(arc, 6, 0, stations, error)) << error.message;
  const gp_Pnt end = BRep_Tool::Pnt(stations.back().vertex);
  EXPECT_LT(end.Distance(gp_Pnt(0, 5, 0)), 1e-7);
  // The motion is measured from the start of the path, so applying it to the start point (5, 0, 0)
  // must land on the end of the arc, and the start tangent +Y must become -X.
  EXPECT_LT(gp_Pnt(5, 0, 0).Transformed(stations.back().motion).Distance(end), 1e-6);
  const gp_Dir turned = gp_Dir(0, 1, 0).Transformed(stations.back().motion);
  EXPECT_LT(turned.Angle(gp_Dir(-1, 0, 0)), 1e-6);
}

TEST(PathStations, ATooShortPathIsRefusedInEitherMode) {
  const TopoDS_Wire tiny = segment_wire(gp_Pnt(0, 0, 0), gp_Pnt(5e-7, 0, 0));
  for (const int mode : {0, kFixedOrientation}) {
    std::vector<PathStation> stations;
    KernelError error;
    EXPECT_FALSE(path_stations(tiny, 6, mode, stations, error));
    EXPECT_EQ(error.key, "kernel.path_too_short_twist_along");
    // A refusal must not leave a partial list of stations behind.
    EXPECT_TRUE(stations.empty());
  }
}

TEST(PathStartAxis, TheStartTangentOrPlusZWhereItVanishes) {
  const gp_Ax1 axis = path_start_axis(segment_wire(gp_Pnt(1, 2, 3), gp_Pnt(1, 6, 3)));
  EXPECT_LT(axis.Location().Distance(gp_Pnt(1, 2, 3)), 1e-12);
  EXPECT_LT(axis.Direction().Angle(gp::DY()), 1e-12);

  TColgp_Array1OfPnt poles(1, 4);
  poles(1) = gp_Pnt(0, 0, 0);
  // Repeats the first pole. The derivative at the start of a cubic Bezier curve is three times the
  // step between its first two poles, so it is zero here, although the curve then sets off along
  // X.
  poles(2) = gp_Pnt(0, 0, 0);
  poles(3) = gp_Pnt(1, 0, 0);
  poles(4) = gp_Pnt(2, 1, 0);
  const Handle(Geom_BezierCurve) stalled = new Geom_BezierCurve(poles);
  const TopoDS_Wire path = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(stalled).Edge()).Wire();
  EXPECT_LT(path_start_axis(path).Direction().Angle(gp::DZ()), 1e-12);
}

}  // namespace
}  // namespace kelvo::kernel
