/*
 * Follows chains of smoothly joined edges on a cube with rounded vertical edges, on a plain cube
 * and on wires of two segments. A starting edge is found by a point near it, and the chain comes
 * back as a list of edge indices. The rounded cube is built once and shared, while each wire is
 * built for the angle under test. Refusals are read from the error object passed to the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakePolygon.hxx>

#include <cmath>
#include <numbers>

#include "kernel/fillet.hpp"
#include "kernel/tangent_edge_chain.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::edge_near;
using test::ten_mm_cube;

// The cube with its four vertical edges rounded: its top rim is four lines and four arcs.
const Solid& rounded_cube() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The listed points are the middles of the vertical edges, halfway up the cube.
  static const Solid rounded = [] {
    std::vector<FilletEdge> verticals;
    for (const Vec3 at : {Vec3{0, 0, 5}, Vec3{10, 0, 5}, Vec3{10, 10, 5}, Vec3{0, 10, 5}}) {
      verticals.push_back({edge_near(ten_mm_cube(), at), 2.0, {}});
    }
    KernelError error;
    Solid solid = fillet_edges(ten_mm_cube(), verticals, error);
    EXPECT_FALSE(solid.empty()) << error.message;
    return solid;
  }();
  return rounded;
}

TEST(TangentEdgeChain, FollowsARoundedRimAllTheWayAroundAndNoFurther) {
  const Solid& rounded = rounded_cube();
  KernelError error;
  const std::vector<std::uint64_t> rim = tangent_edge_chain(rounded.shape, edge_near(rounded, {5, 0, 10}), error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(rim.size(), 8u);
  // The chain is ordered by edge index and not by the walk around the rim, which is why the chain
  // started from an arc can be compared with this one directly.
  EXPECT_TRUE(std::is_sorted(rim.begin(), rim.end()));
  std::size_t arcs = 0;
  for (const std::uint64_t edge : rim) {
    const EdgeMeasure measured = measure_edge(rounded.shape, edge, error);
    // Where an arc meets a line, an edge of the rounded wall also runs down from the rim at a
    // right angle. A centroid off z = 10 would mean that the chain had taken that turn.
    EXPECT_NEAR(measured.centroid.z, 10.0, 1e-9) << "edge " << edge << " is off the top rim";
    if (measured.curve == "circle") ++arcs;
  }
  EXPECT_EQ(arcs, 4u);
  // Starting from an arc gives the same chain.
  const std::uint64_t arc = rim[std::distance(rim.begin(), std::find_if(rim.begin(), rim.end(), [&](std::uint64_t e) {
                                                return measure_edge(rounded.shape, e, error).curve == "circle";
                                              }))];
  EXPECT_EQ(tangent_edge_chain(rounded.shape, arc, error), rim);

  // A box's edges all meet at right angles: each is a chain of one.
  const std::uint64_t top_front = edge_near(ten_mm_cube(), {5, 0, 10});
  EXPECT_THAT(tangent_edge_chain(ten_mm_cube().shape, top_front, error), ElementsAre(top_front));
}

// Three points whose second segment turns off the first's line by the given angle.
Solid bent_polyline(double degrees) {
  // With 0 degrees the third point is (20, 0, 0), straight ahead, and with 90 it is (10, 10, 0).
  // Both segments are 10 long at any angle, so only the bend varies.
  const double turn = degrees * std::numbers::pi / 180.0;
  BRepBuilderAPI_MakePolygon polygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                     gp_Pnt(10 + 10 * std::cos(turn), 10 * std::sin(turn), 0));
  return wrap_shape(polygon.Wire());
}

TEST(TangentEdgeChain, ChainsOnlyWithinAThousandthOfADegree) {
  struct Case {
    double bend;
    std::size_t chain;
  };
  // The cases close in on the limit from both sides, 0.0005 below and 0.002 above; at 0.002
  // degrees the far end is only about 0.00035 off the straight line. A chain of 1 is the starting
  // edge alone.
  for (const Case c : {Case{0.0, 2}, Case{0.0005, 2}, Case{0.002, 1}, Case{0.1, 1}, Case{90.0, 1}}) {
    const Solid wire = bent_polyline(c.bend);
    ASSERT_EQ(wire.shape.edge_count(), 2u);
    KernelError error;
    EXPECT_EQ(tangent_edge_chain(wire.shape, 0, error).size(), c.chain) << "bent by " << c.bend << " degrees";
    EXPECT_FALSE(error.reports_failure()) << error.message;
  }
}

TEST(TangentEdgeChain, RefusesABodyWithoutGeometryOrAnEdgeItDoesNotHave) {
  KernelError none;
  EXPECT_TRUE(tangent_edge_chain(Shape{}, 0, none).empty());
  EXPECT_EQ(none.key, "kernel.body_no_solid_no_edges_follow");

  // The edge count is the first index out of range, since the 12 edges are numbered 0 to 11.
  const std::size_t count = ten_mm_cube().shape.edge_count();
  KernelError past;
  EXPECT_TRUE(tangent_edge_chain(ten_mm_cube().shape, count, past).empty());
  EXPECT_EQ(past.key, "kernel.body_only_edges_no_edge_index");
  EXPECT_EQ(past.message, "that body has only 12 edges, so there is no edge at index 12");
}

}  // namespace
}  // namespace kelvo::kernel
