/*
 * Extends open sheets outward from a chosen boundary edge and checks area, box, face count and the
 * history that links new elements to old ones. The sheets are a square, discs with and without a
 * hole, and a quarter cylinder, so the expected areas have simple formulas. Edges are picked by
 * kind, radius or position rather than by fixed index, apart from the plain disc's. A second test
 * goes through the requests that must be refused and the key and kind each one reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include <functional>
#include <limits>
#include <numbers>

#include "kernel/sheet_extension.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::edge_near;
using test::wrapped;

constexpr double kPi = std::numbers::pi;

// A flat disc of the radius at the origin, with a hole of `hole` radius when that is above 0.
Solid flat_disc(double radius, double hole = 0) {
  BRepBuilderAPI_MakeFace face(test::circle_wire(gp_Ax2(), radius));
  // The inner wire has to run against the outer one, so that the material lies between the two
  // circles.
  if (hole > 0) face.Add(TopoDS::Wire(test::circle_wire(gp_Ax2(), hole).Reversed()));
  return wrapped(face.Face());
}

// The first edge the test accepts.
std::uint64_t edge_where(const Solid& solid, const std::function<bool(const EdgeMeasure&)>& wanted) {
  for (std::uint64_t e = 0; e < solid.shape.edge_count(); ++e) {
    KernelError error;
    // The error of a single measurement is not looked at; only a search that ends without a match
    // fails the test.
    if (wanted(measure_edge(solid.shape, e, error))) return e;
  }
  ADD_FAILURE() << "no such edge";
  return 0;
}

std::uint64_t circle_of_radius(const Solid& solid, double radius) {
  // The curve kind is tested first, so the radius is compared for circles alone.
  return edge_where(solid, [&](const EdgeMeasure& edge) { return edge.curve == "circle" && std::abs(edge.radius - radius) < 1e-9; });
}

// A quarter of a cylinder's side, radius 10 about Z, from z 0 to 10: an arc swept straight up.
Solid swept_arc() {
  // Parameters 0 to pi / 2 give an arc 5 pi long, so the side has an area of 50 pi, and raising it
  // from 10 to 15 high makes 75 pi.
  const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(new Geom_Circle(gp_Ax2(), 10), 0, kPi / 2).Edge();
  return wrapped(BRepPrimAPI_MakePrism(arc, gp_Vec(0, 0, 10)).Shape());
}

TEST(ExtendSheet, GrowsStripsAndRingsThatMergeIntoTheirFaces) {
  const Solid square = wrapped(test::sheet_shape(10));
  const Solid ring = flat_disc(20, 10);
  const Solid arc = swept_arc();
  // Both arcs of the side are circles, with centres of mass at z 0 and z 10; the height picks the
  // upper one.
  const std::uint64_t top_of_arc =
      edge_where(arc, [](const EdgeMeasure& edge) { return edge.curve == "circle" && edge.centroid.z > 9; });
  // Expected areas: the disc grows to radius 15, giving 225 pi. The hole shrinks from 10 to 6,
  // giving (400 - 36) pi. The square becomes 10 by 15, which is 150.
  const struct {
    const char* name;
    Solid sheet;
    std::uint64_t edge;
    double distance;
    double area;
    Box box;
  } cases[] = {
      {"disc rim out 5", flat_disc(10), 0, 5, 225 * kPi, {{-15, -15, 0}, {15, 15, 0}}},
      {"ring hole in 4", ring, circle_of_radius(ring, 10), 4, (400 - 36) * kPi, {{-20, -20, 0}, {20, 20, 0}}},
      {"square edge out 5", square, edge_near(square, {5, 0, 0}), 5, 150, {{0, -5, 0}, {10, 10, 0}}},
      {"swept arc top up 5", arc, top_of_arc, 5, 75 * kPi, {{0, 0, 0}, {10, 10, 15}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    // Leftover entries, which must be gone afterwards: the check below accepts exactly one face.
    history.faces.resize(4);
    const Solid grown = extend_sheet(c.sheet.shape, {c.edge}, c.distance, error, history);
    ASSERT_FALSE(grown.empty()) << error.message;
    EXPECT_FALSE(error.reports_failure());
    EXPECT_TRUE(grown.shape.is_sheet());
    // The tolerance scales with the expected area, one part in a million.
    EXPECT_NEAR(area_of(occt_shape(grown.shape)), c.area, 1e-6 * c.area);
    test::expect_near_box(grown.bounds(), c.box);
    // The added strip must not remain as a face of its own; it merges into the face it extends,
    // whose origin is face 0 of the sheet.
    ASSERT_EQ(grown.shape.face_count(), 1u);
    EXPECT_THAT(history.faces, ElementsAre(CombineOrigins{{0}, {}}));
    ASSERT_EQ(history.edges.size(), grown.shape.edge_count());
    ASSERT_EQ(history.vertices.size(), grown.shape.vertex_count());
    // One entry per edge, each of them empty: no edge is recorded as coming from a face. The same
    // goes for vertices coming from edges.
    EXPECT_EQ(history.edges_from_faces, std::vector<CombineOrigins>(grown.shape.edge_count()));
    EXPECT_EQ(history.vertices_from_edges, std::vector<CombineOrigins>(grown.shape.vertex_count()));
  }
  // The square's side edges run on along the strip and keep their names; the strip's far edge is new.
  KernelError error;
  CombineHistory history;
  const Solid grown = extend_sheet(square.shape, {edge_near(square, {5, 0, 0})}, 5, error, history);
  // The side now runs from y = -5 to 10, so its middle moves from 5 to 2.5, while its origin is
  // still the old side.
  EXPECT_THAT(history.edges[edge_near(grown, {0, 2.5, 0})].first, ElementsAre(edge_near(square, {0, 5, 0})));
  EXPECT_THAT(history.edges[edge_near(grown, {5, 10, 0})].first, ElementsAre(edge_near(square, {5, 10, 0})));
  EXPECT_THAT(history.edges[edge_near(grown, {5, -5, 0})].first, IsEmpty());
  EXPECT_THAT(history.vertices[test::vertex_near(grown, {10, 10, 0})].first,
              ElementsAre(test::vertex_near(square, {10, 10, 0})));
}

// Refusals fall into two kinds: `failed` for a request that is wrong in itself, and
// `extension_impossible` for a valid boundary edge whose extension has no result.
TEST(ExtendSheet, RefusesWhatItCannotBuildExactly) {
  const Solid ring = flat_disc(20, 10);
  const Solid channel = test::open_channel();
  const Solid tube_side = wrapped(BRepPrimAPI_MakeCylinder(10, 10).Face());
  const Solid half_disc = wrapped(BRepBuilderAPI_MakeFace(
      BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_Circle(gp_Ax2(), 10), 0, kPi).Edge(),
                              BRepBuilderAPI_MakeEdge(gp_Pnt(-10, 0, 0), gp_Pnt(10, 0, 0)).Edge())
          .Wire()).Face());
  const Solid wire = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge());
  constexpr auto kInfinity = std::numeric_limits<double>::infinity();
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto impossible = KernelError::Kind::extension_impossible;
  const std::uint64_t hole = circle_of_radius(ring, 10);
  const struct {
    const char* name;
    // A reference, yet the temporary in the first row is fine: brace initialization of an
    // aggregate extends its life to that of the table.
    const Solid& sheet;
    std::vector<std::uint64_t> edges;
    double distance;
    std::string_view key;
    KernelError::Kind kind;
  } cases[] = {
      {"no body", Solid{}, {0}, 1, "kernel.extend_needs_sheet_body_operand_no", failed},
      {"a wire", wire, {0}, 1, "kernel.extend_needs_sheet_body_operand_no", failed},
      {"no edges", ring, {}, 1, "kernel.extend_needs_least_boundary_edge_extend", failed},
      {"distance 0, before the bad edge", ring, {99}, 0, "kernel.extend_needs_positive_finite_distance", failed},
      {"distance -1", ring, {hole}, -1, "kernel.extend_needs_positive_finite_distance", failed},
      {"infinity", ring, {hole}, kInfinity, "kernel.extend_needs_positive_finite_distance", failed},
      {"not a number", ring, {hole}, test::kNaN, "kernel.extend_needs_positive_finite_distance", failed},
      {"edge past the list", ring, {hole, 2}, 1, "kernel.extend_asked_edge_sheet_not_hold", failed},
      {"interior edge", channel, {edge_near(channel, {0, 5, 0})}, 1, "kernel.extend_takes_free_boundary_edges_interior",
       failed},
      {"seam", tube_side, {test::seam_edge(tube_side)}, 1, "kernel.extend_takes_free_boundary_edges_interior", failed},
      {"hole closed by 10", ring, {hole}, 10, "kernel.extension_reaches_circle_centre_no_band", impossible},
      {"hole closed by 12", ring, {hole}, 12, "kernel.extension_reaches_circle_centre_no_band", impossible},
      {"arc rim", half_disc, {circle_of_radius(half_disc, 10)}, 1,
       "kernel.edge_perpendicular_extension_no_closed_form", impossible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    history.faces.resize(2);
    EXPECT_TRUE(extend_sheet(c.sheet.shape, c.edges, c.distance, error, history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
}

}  // namespace
}  // namespace kelvo::kernel
