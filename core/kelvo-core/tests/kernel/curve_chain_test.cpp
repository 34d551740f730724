/*
 * Joins plane curves, body edges or a mixture of both into one wire, and checks both the geometry
 * produced and the exact refusal for input that cannot be joined. Chains of plane curves are
 * placed in space by a frame, chains of edges are picked by index from a body, and composite
 * curves take members of either sort. The words passed for the chain's role and its owner end up
 * in the error text, so they are tested along with the keys. Deliberately broken splines separate
 * faults found by comparing array sizes from those that surface only when Open CASCADE builds the
 * curve.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>

#include <cstdint>
#include <string>
#include <vector>

#include "curves/curve_chain.hpp"
#include "kernel/composite_curve.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kWorld;

// Poles and weights disagree in number.
Curve2d chain_mismatched_spline() {
  // Poles are flat x, y pairs, so four numbers make two poles against a single weight. The knots
  // do fit: multiplicities 2 + 2 equal 2 poles + degree 1 + 1, which leaves the weights as the
  // only fault.
  Curve2d curve;
  curve.kind = Curve2dKind::spline;
  curve.degree = 1;
  curve.poles = {0, 0, 1, 0};
  curve.weights = {1};
  curve.knots = {0, 1};
  curve.multiplicities = {2, 2};
  return curve;
}

// Every array agrees in size, but the knots run backwards, which only Open CASCADE notices.
Curve2d chain_backward_spline() {
  Curve2d curve = chain_mismatched_spline();
  curve.weights = {1, 1};
  curve.knots = {1, 0};
  return curve;
}

// Every edge of the wire carries a 3-D curve, so it can be measured and swept as it is.
void expect_curves_in_space(const TopoDS_Wire& wire) {
  // Counting the edges keeps a wire without edges from passing, as the loop would then check
  // nothing.
  int edges = 0;
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next(), ++edges) {
    double first = 0, last = 0;
    EXPECT_FALSE(BRep_Tool::Curve(TopoDS::Edge(explorer.Current()), first, last).IsNull());
  }
  EXPECT_GT(edges, 0);
}

TEST(CurveChain, JoinsCurvesInOrderWithCurvesInSpace) {
  KernelError error;
  const TopoDS_Wire ring =
      chain_curves_to_wire(kWorld, {test::circle_curve(0, 0, 5)}, "path", "sweep", error);
  // A null wire must end the test here, because the helper below explores it.
  ASSERT_FALSE(ring.IsNull()) << error.message;
  EXPECT_TRUE(BRep_Tool::IsClosed(ring));
  expect_curves_in_space(ring);

  // This frame is turned and shifted so that an ignored origin or axis shows up in the
  // coordinates; with the world frame it would go unnoticed.
  const CurveChain run{{{0, 0, 5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                       {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 10, 4)}};
  const TopoDS_Wire wire = chain_curves_to_wire(run, "path", "sweep", error);
  ASSERT_FALSE(wire.IsNull()) << error.message;
  expect_curves_in_space(wire);
  // The chain's x axis is the world's y and its y axis normal x x, the world's z.
  const std::vector<TopoDS_Edge> edges = wire_edges_in_order(wire);
  ASSERT_EQ(edges.size(), 2u);
  TopoDS_Vertex first, last;
  // Standard_True takes the edge's orientation into account, so last is the end in the direction
  // of travel even if the edge is stored reversed.
  TopExp::Vertices(edges[1], first, last, Standard_True);
  // The plane point (10, 4) maps to origin (0, 0, 5) plus 10 along world y plus 4 along world z,
  // which is (0, 10, 9).
  EXPECT_TRUE(BRep_Tool::Pnt(last).IsEqual(gp_Pnt(0, 10, 9), 1e-9));
  EXPECT_FALSE(error.reports_failure());
}

TEST(CurveChain, RefusesWithTheRoleOfTheChain) {
  struct Case {
    const char* name;
    std::vector<Curve2d> curves;
    const char* what;
    const char* owner;
    const char* key;
    const char* message;
  };
  const Case cases[] = {
      {"no curves for a loft's centerline",
       {},
       "centerline",
       "loft",
       "kernel.owner_needs_chain_no_curves_given",
       "a loft needs a centerline, and no centerline curves were given"},
      {"no curves, words outside the table",
       {},
       "spine",
       "bridge",
       "kernel.owner_needs_chain_no_curves_given",
       "a feature needs a chain, and no curves were given"},
      {"a zero-length line, before the gap after it",
       {test::line_curve(0, 0, 1, 0), test::line_curve(1, 0, 1, 0), test::line_curve(5, 5, 6, 6)},
       "path",
       "sweep",
       "kernel.one_curve_that_degenerate_zero_length",
       "one curve on that path is degenerate — a zero-length line, a zero radius, or a spline "
       "whose control points and knots disagree"},
      {"a circle below a micrometre",
       {test::circle_curve(0, 0, 1e-7)},
       "guide_rail",
       "sweep",
       "kernel.one_curve_that_degenerate_zero_length",
       nullptr},
      {"a spline whose arrays disagree",
       {chain_mismatched_spline()},
       "rail",
       "sweep",
       "kernel.one_curve_that_degenerate_zero_length",
       nullptr},
      {"two curves that do not meet",
       {test::line_curve(0, 0, 1, 0), test::line_curve(2, 0, 3, 0)},
       "curves",
       "projection",
       "kernel.that_chain_not_join_up_one_curve",
       "that run of curves does not join up — one curve does not meet the next. Close the gap in "
       "the sketch, or add a coincident constraint at the ends."},
      {"the second curve meets only the third",
       {test::line_curve(0, 0, 1, 0), test::line_curve(2, 0, 3, 0), test::line_curve(1, 0, 2, 0)},
       "centerline",
       "loft",
       "kernel.that_chain_not_join_up_one_curve",
       nullptr},
      {"a spline Open CASCADE rejects",
       {chain_backward_spline()},
       "path",
       "pattern",
       "kernel.not_build_curve_chain",
       nullptr},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(chain_curves_to_wire(kWorld, c.curves, c.what, c.owner, error).IsNull()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    // A null message means that only the key is compared, since the wording is already covered by
    // another row.
    if (c.message != nullptr) {
      EXPECT_EQ(error.message, c.message) << c.name;
    }
  }
}

TEST(CurveChain, RefusesAPlaneOfNumbersThatAreNotFinite) {
  PlaneFrame frame = kWorld;
  // One bad component is enough. The circle itself is fine, so the refusal must stem from the
  // frame.
  frame.normal.z = test::kNaN;
  KernelError error;
  EXPECT_TRUE(
      chain_curves_to_wire(frame, {test::circle_curve(0, 0, 5)}, "path", "sweep", error).IsNull());
  EXPECT_EQ(error.key, "kernel.not_build_curve_chain");
}

TEST(EdgeChain, JoinsBodyEdgesAndRefusesBadIndices) {
  const Solid box = test::wrapped(test::box_shape(10, 20, 30));
  // The edges along x and y on the bottom share the corner (10, 0, 0). The top edge lies at y =
  // 20, z = 30 and touches neither of them at an end.
  const std::uint64_t bottom_x = test::edge_near(box, {5, 0, 0});
  const std::uint64_t bottom_y = test::edge_near(box, {10, 10, 0});
  const std::uint64_t top_x = test::edge_near(box, {5, 20, 30});
  KernelError error;
  const TopoDS_Wire wire =
      chain_edges_to_wire(box.shape, {bottom_x, bottom_y}, "path", "sweep", error);
  EXPECT_FALSE(wire.IsNull()) << error.message;
  EXPECT_EQ(wire_edges_in_order(wire).size(), 2u);

  struct Case {
    const char* name;
    Shape body;
    std::vector<std::uint64_t> edges;
    const char* key;
    MessageArguments arguments;
  };
  // Indices start at 0, so a box with 12 edges accepts 0 to 11 and 12 is the first one out of
  // range. The arguments are compared as well, because the message is filled in from them.
  const Case cases[] = {
      {"no edges",
       box.shape,
       {},
       "kernel.owner_needs_chain_no_edges_given",
       {{"owner", std::string("sweep")}, {"what", std::string("path")}}},
      {"a body without geometry",
       Shape{},
       {0},
       "kernel.that_chain_names_edges_body_no_geometry",
       {{"what", std::string("path")}}},
      {"an index equal to the edge count",
       box.shape,
       {bottom_x, 12},
       "kernel.that_chain_names_edge_body_has_edges",
       {{"what", std::string("path")}, {"edge", std::uint64_t{12}}, {"edges", std::uint64_t{12}}}},
      {"edges that do not touch",
       box.shape,
       {bottom_x, top_x},
       "kernel.that_chain_not_join_up_one_edge",
       {{"what", std::string("path")}}},
  };
  for (const Case& c : cases) {
    KernelError refusal;
    EXPECT_TRUE(chain_edges_to_wire(c.body, c.edges, "path", "sweep", refusal).IsNull()) << c.name;
    EXPECT_EQ(refusal.key, c.key) << c.name;
    EXPECT_EQ(refusal.arguments, c.arguments) << c.name;
  }
}

// A member given as a plane curve in the world frame; body and edge keep their defaults.
CompositeCurveMember sketch_member(const Curve2d& curve) {
  CompositeCurveMember member;
  member.frame = kWorld;
  member.curve = curve;
  return member;
}

// A member given as an edge of a body; frame and curve keep their defaults.
CompositeCurveMember edge_member(const Solid& body, std::uint64_t edge) {
  CompositeCurveMember member;
  member.body = body.shape;
  member.edge = edge;
  return member;
}

TEST(CompositeCurve, JoinsBodyEdgesAndSketchCurvesIntoAnIndependentWire) {
  KernelError error;
  // One full circle closes on itself, so it needs no second member and yields a closed result with
  // a single edge and no face.
  const Solid ring = make_composite_curve({sketch_member(test::circle_curve(0, 0, 4))}, error);
  ASSERT_FALSE(ring.empty()) << error.message;
  EXPECT_EQ(ring.shape.edge_count(), 1u);
  EXPECT_EQ(ring.shape.face_count(), 0u);
  EXPECT_TRUE(BRep_Tool::IsClosed(occt_shape(ring.shape)));

  // A bare edge wrapped as a body, so index 0 is its only edge. It ends at (10, 0, 0), exactly
  // where the sketch line starts.
  const Solid rod =
      test::wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
  const Solid mixed = make_composite_curve(
      {edge_member(rod, 0), sketch_member(test::line_curve(10, 0, 10, 5))}, error);
  ASSERT_FALSE(mixed.empty()) << error.message;
  EXPECT_EQ(mixed.shape.edge_count(), 2u);
  // Nothing is shared with the rod: not its edge, not its curve.
  const TopoDS_Edge& source = rod.shape.impl()->edges[0];
  double first = 0, last = 0;
  for (const TopoDS_Edge& edge : mixed.shape.impl()->edges) {
    EXPECT_FALSE(edge.IsSame(source));
    EXPECT_NE(BRep_Tool::Curve(edge, first, last), BRep_Tool::Curve(source, first, last));
  }
  // The free end of the sketch line may be first or last among the vertices, as the order in which
  // they are listed is not part of what is tested.
  EXPECT_TRUE(BRep_Tool::Pnt(mixed.shape.impl()->vertices.back()).IsEqual(gp_Pnt(10, 5, 0), 1e-9) ||
              BRep_Tool::Pnt(mixed.shape.impl()->vertices.front()).IsEqual(gp_Pnt(10, 5, 0), 1e-9));
}

TEST(CompositeCurve, RefusesTheFirstUnusableMember) {
  const Solid box = test::wrapped(test::box_shape(10, 20, 30));
  const std::uint64_t bottom_x = test::edge_near(box, {5, 0, 0});
  struct Case {
    const char* name;
    std::vector<CompositeCurveMember> members;
    const char* key;
    MessageArguments arguments;
  };
  // The ordinal counts members from 1 while edge numbers count from 0: the bad edge 12 sits in the
  // second member and gives ordinal 2. The distant line starts at (3, 3) although the one before
  // it ends at (1, 1), giving ordinal 3.
  const Case cases[] = {
      {"no members", {}, "kernel.composite_curve_needs_least_curve", {}},
      {"edge 12 of a box of 12 edges",
       {edge_member(box, bottom_x), edge_member(box, 12)},
       "kernel.curve_composite_curve_names_edge_body",
       {{"ordinal", std::uint64_t{2}}, {"edge", std::uint64_t{12}}, {"edges", std::uint64_t{12}}}},
      {"a degenerate sketch curve",
       {sketch_member(test::line_curve(1, 1, 1, 1))},
       "kernel.one_curve_that_degenerate_zero_length",
       {{"what", std::string("composite_curve")}}},
      {"a third member away from the second",
       {sketch_member(test::line_curve(0, 0, 1, 0)), sketch_member(test::line_curve(1, 0, 1, 1)),
        sketch_member(test::line_curve(3, 3, 4, 4))},
       "kernel.curve_composite_curve_not_meet_one",
       {{"ordinal", std::uint64_t{3}}}},
      {"a spline Open CASCADE rejects",
       {sketch_member(chain_backward_spline())},
       "kernel.not_build_composite_curve",
       {}},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(make_composite_curve(c.members, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    // The guard's reason is Open CASCADE's own wording; only its presence matters.
    if (c.key != std::string_view("kernel.not_build_composite_curve")) {
      EXPECT_EQ(error.arguments, c.arguments) << c.name;
    }
  }
  KernelError error;
  // The role is the key word composite_curve, which must appear in the message as plain words
  // without the underscore.
  make_composite_curve({sketch_member(test::line_curve(1, 1, 1, 1))}, error);
  EXPECT_THAT(error.message, ::testing::HasSubstr("on that composite curve is degenerate"));
}

}  // namespace
}  // namespace kelvo::kernel
