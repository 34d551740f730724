/*
 * Checks the questions that can be asked of a finished body: what a face or edge is and measures,
 * which faces meet at an edge, which faces enclose a cavity, and how far a shape reaches. The
 * tests build small OCCT shapes whose answers can be worked out by hand and mostly hand them over
 * through `wrapped`. Faces, edges and vertices are asked for by literal index, so the expectations
 * also pin the order in which a body numbers them. Refusals come back through a KernelError, and
 * several tests share one across calls and look at it once at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <cmath>
#include <limits>
#include <numbers>

#include "kelvo/messages.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::UnorderedElementsAre;
using test::box_shape;
using test::cylinder_shape;
using test::sheet_shape;
using test::sphere_shape;
using test::wrapped;

// The tolerance holds for each axis by itself, not for the distance between the points: being off
// by 0.9e-9 on all three axes passes, although the points are then about 1.56e-9 apart.
void expect_near(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(actual[axis], expected[axis], tolerance) << "axis " << axis;
  }
}

TEST(FaceAt, DescribesPlanesCylindersSpheresAndOtherSurfaces) {
  KernelError error;
  // Index 1 is the face at x = 10, so its area is 20 * 30 = 600 and its centroid (10, 10, 15).
  const Face right = face_at(wrapped(box_shape(10, 20, 30)).shape, 1, error);
  EXPECT_EQ(right.key, "Right");
  EXPECT_EQ(right.surface, "plane");
  EXPECT_EQ(right.surface_kind, "plane");
  EXPECT_TRUE(right.has_normal);
  expect_near(right.normal, {1, 0, 0});
  EXPECT_NEAR(right.area, 600, 1e-6);
  expect_near(right.centroid, {10, 10, 15});
  // Compared exactly, minimum corner first: the box of a flat face has no thickness in x, and
  // padding it by a shape tolerance would fail here.
  EXPECT_EQ(right.box, (Box{10, 0, 0, 10, 20, 30}));
  EXPECT_FALSE(right.has_axis);
  EXPECT_FALSE(right.has_sphere);

  const Face side = face_at(wrapped(cylinder_shape(5, 10)).shape, 2, error);
  EXPECT_EQ(side.key, "Side");
  EXPECT_EQ(side.surface, "cylinder");
  EXPECT_TRUE(side.has_axis);
  // A cylinder's axis has no natural starting point, so the one reported sits level with the
  // face's centroid. The next check ties that height to 5, half of the cylinder's 10.
  expect_near(side.axis_point, {0, 0, side.centroid[2]});
  EXPECT_NEAR(side.centroid[2], 5, 1e-6);
  // Only the line of the axis is fixed here, not whether it points up or down.
  EXPECT_NEAR(std::fabs(side.axis[2]), 1, 1e-12);
  EXPECT_EQ(side.radius, 5);

  const Face ball = face_at(wrapped(sphere_shape(4, gp_Pnt(1, 2, 3))).shape, 0, error);
  // `surface` lumps a sphere and a cone together as "other", while `surface_kind` tells them
  // apart.
  EXPECT_EQ(ball.surface, "other");
  EXPECT_EQ(ball.surface_kind, "sphere");
  EXPECT_TRUE(ball.has_sphere);
  expect_near(ball.sphere_centre, {1, 2, 3});
  EXPECT_EQ(ball.sphere_radius, 4);

  const Solid cone = wrapped(BRepPrimAPI_MakeCone(5, 2, 10).Shape());
  // Guards the literal index below: the cone has two flat ends and one slanted face, and the
  // slanted one must be the last of the three, at index 2.
  ASSERT_EQ(cone.face_labels.back(), "Face");
  const Face lateral = face_at(cone.shape, 2, error);
  EXPECT_EQ(lateral.surface, "other");
  EXPECT_EQ(lateral.surface_kind, "cone");
  // A cone has an axis in geometry, yet none is reported for it: `has_axis` goes with the cylinder
  // above.
  EXPECT_FALSE(lateral.has_normal || lateral.has_axis || lateral.has_sphere);
  EXPECT_FALSE(error.reports_failure());
}

// The kind is set before each call and must read the same after a refusal that fills in the key
// and the message.
TEST(FaceAt, RefusesMissingBodiesAndIndicesWithoutChangingTheKind) {
  struct Case {
    Shape shape;
    std::uint64_t index;
    const char* key;
    const char* message;
  };
  // Each index is the first one past the end: a box has faces 0 to 5, a sphere only face 0. The
  // sphere row also holds the message to the singular "1 face".
  const Case cases[] = {
      {Shape{}, 0, "kernel.body_no_solid_no_faces_measure",
       "that body has no solid, so it has no faces to measure"},
      {wrapped(box_shape(1, 1, 1)).shape, 6, "kernel.body_only_faces_no_face_index",
       "that body has only 6 faces, so there is no face at index 6"},
      {wrapped(sphere_shape(1)).shape, 1, "kernel.body_only_faces_no_face_index",
       "that body has only 1 face, so there is no face at index 1"},
  };
  for (const Case& c : cases) {
    KernelError error;
    error.kind = KernelError::Kind::invalid_argument;
    const Face answer = face_at(c.shape, c.index, error);
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument);
    // A refused call hands back a blank Face, so no half-filled description can be mistaken for an
    // answer.
    EXPECT_TRUE(answer.key.empty() && answer.surface.empty() && answer.area == 0.0);
  }
  KernelError error;
  face_at(wrapped(box_shape(1, 1, 1)).shape, 6, error);
  // The numbers in the message also travel as named arguments, so they can be read without parsing
  // the text.
  EXPECT_EQ(message_arguments_json(error.arguments), (json{{"faces", 6}, {"index", 6}}));
}

TEST(MeasureEdge, DescribesLinesCirclesAndEllipses) {
  KernelError error;
  // Edge 0 of the box runs along x between (0,0,0) and (10,0,0), which gives the length 10 and the
  // midpoint (5,0,0).
  const EdgeMeasure line = measure_edge(wrapped(box_shape(10, 20, 30)).shape, 0, error);
  EXPECT_EQ(line.curve, "line");
  EXPECT_NEAR(line.length, 10, 1e-9);
  EXPECT_TRUE(line.has_direction);
  EXPECT_NEAR(std::fabs(line.direction[0]), 1, 1e-12);
  EXPECT_TRUE(line.has_midpoint);
  expect_near(line.midpoint, {5, 0, 0});
  EXPECT_FALSE(line.closed);
  // Zero stands for "no single radius"; the ellipse below, with radii 4 and 2, reports it too.
  EXPECT_EQ(line.radius, 0);
  EXPECT_EQ(edge_box(wrapped(box_shape(10, 20, 30)).shape, 0, error), (Box{0, 0, 0, 10, 0, 0}));

  const EdgeMeasure circle = measure_edge(wrapped(cylinder_shape(5, 10)).shape, 0, error);
  EXPECT_EQ(circle.curve, "circle");
  EXPECT_TRUE(circle.closed);
  // A closed edge has no two ends to lie midway between, so the centre is given instead.
  EXPECT_FALSE(circle.has_midpoint);
  EXPECT_TRUE(circle.has_centre);
  EXPECT_EQ(circle.radius, 5);
  EXPECT_NEAR(circle.length, 10 * std::numbers::pi, 1e-9);

  const gp_Elips ellipse(gp_Ax2(gp_Pnt(1, 1, 1), gp_Dir(0, 0, 1)), 4, 2);
  // A bare edge with no face or solid around it can still be measured.
  const EdgeMeasure oval =
      measure_edge(wrapped(BRepBuilderAPI_MakeEdge(ellipse).Shape()).shape, 0, error);
  EXPECT_EQ(oval.curve, "ellipse");
  EXPECT_TRUE(oval.has_centre);
  expect_near(oval.centre, {1, 1, 1});
  EXPECT_EQ(oval.radius, 0);
  EXPECT_FALSE(error.reports_failure());

  // Must follow the check that nothing has failed, because it fills the same error. Edges run from
  // 0 to 11, so 12 is the first index refused.
  measure_edge(wrapped(box_shape(1, 1, 1)).shape, 12, error);
  EXPECT_EQ(error.message, "that body has only 12 edges, so there is no edge at index 12");
}

TEST(EdgeEndVertices, NamesBothEndsOfAnOpenEdgeOnly) {
  KernelError error;
  const Solid box = wrapped(box_shape(10, 20, 30));
  const EdgeEnds ends = edge_end_vertices(box.shape, 0, error);  // (0,0,0) to (10,0,0)
  EXPECT_TRUE(ends.found);
  // Compared without order, since which end counts as first is not fixed here.
  EXPECT_THAT((std::vector<std::uint64_t>{ends.first, ends.last}), UnorderedElementsAre(0u, 1u));
  const EdgeEnds circle = edge_end_vertices(wrapped(cylinder_shape(5, 10)).shape, 0, error);
  // A full circle is an answer of "not found", not a failure. The zeros that come with it are also
  // a real vertex index, so callers have to look at `found` before using them.
  EXPECT_FALSE(circle.found);
  EXPECT_EQ(circle.first, 0u);
  EXPECT_EQ(circle.last, 0u);
  EXPECT_FALSE(error.reports_failure());
}

TEST(PointAlongEdge, WalksByArcLength) {
  const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2);
  const Solid arc = wrapped(BRepBuilderAPI_MakeEdge(circle, 0, std::numbers::pi / 2).Shape());
  struct Case {
    double fraction;
    Vec3 point;
    Vec3 tangent;
  };
  // On a circle a share of the length is the same share of the angle, so 0.5 of the quarter turn
  // is 45 degrees: 2 * cos 45 = sqrt 2 for both coordinates. The tangent there is (-r/2, r/2),
  // about (-0.707, 0.707), of unit length whatever the circle's radius.
  const double r = std::sqrt(2.0);
  const Case cases[] = {{0, {2, 0, 0}, {0, 1, 0}},
                        {1, {0, 2, 0}, {-1, 0, 0}},
                        {0.5, {r, r, 0}, {-r / 2, r / 2, 0}}};
  for (const Case& c : cases) {
    KernelError error;
    Vec3 point{}, tangent{};
    ASSERT_TRUE(arc.shape.point_along_edge(0, c.fraction, point, tangent, error)) << c.fraction;
    expect_near(point, c.point);
    expect_near(tangent, c.tangent);
  }
}

TEST(PointAlongEdge, RefusesSharesOutsideTheEdge) {
  const Solid box = wrapped(box_shape(1, 1, 1));
  // NaN needs its own case: it compares false with both bounds, so a test for "below 0 or above 1"
  // alone would let it through.
  for (double fraction : {-0.1, 1.1, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
    KernelError error;
    Vec3 point{}, tangent{};
    EXPECT_FALSE(box.shape.point_along_edge(0, fraction, point, tangent, error));
    EXPECT_EQ(error.key, "kernel.edge_fraction_outside") << fraction;
  }
  KernelError error;
  Vec3 point{}, tangent{};
  // The fraction is fine here, so the refusal is about the absent body and carries a different
  // key.
  EXPECT_FALSE(Shape{}.point_along_edge(0, 0.5, point, tangent, error));
  EXPECT_EQ(error.key, "kernel.body_no_solid_no_edges_measure");
}

TEST(FacesOfEdge, CountsTheFacesMeetingThere) {
  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  // A sheet's edge borders one face and a box's edge two.
  EXPECT_EQ(wrapped(sheet_shape(4)).shape.faces_of_edge(0), 1u);
  EXPECT_EQ(wrapped(box_shape(1, 1, 1)).shape.faces_of_edge(5), 2u);
  EXPECT_EQ(cylinder.shape.faces_of_edge(1), 2u) << "the seam meets its face twice";
  // The cylinder has edges 0 to 2, so index 3 is out of range. That counts as zero faces, as does
  // a shape with no body.
  EXPECT_EQ(cylinder.shape.faces_of_edge(3), 0u);
  EXPECT_EQ(Shape{}.faces_of_edge(0), 0u);

  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(occt_shape(cylinder.shape), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  // Here each face is listed once, so the seam gives only face 2, although `faces_of_edge` above
  // counted that face twice. The circle, edge 0, joins the flat face 0 to the side.
  EXPECT_EQ(edge_face_indices(cylinder.shape, edge_faces, 1), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(edge_face_indices(cylinder.shape, edge_faces, 0), (std::vector<std::uint64_t>{0, 2}));
}

TEST(EnclosedFaces, FlagsOnlyTheFacesOfACavity) {
  const TopoDS_Shape block = box_shape(20, 20, 20, gp_Pnt(-10, -10, -10));
  const Solid hollow = wrapped(BRepAlgoAPI_Cut(block, sphere_shape(3)).Shape());
  const std::vector<bool> flags = enclosed_faces(hollow.shape);
  ASSERT_EQ(flags.size(), hollow.shape.face_count());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // The cavity's round wall is the only face with the plain label "Face", which finds it without
    // assuming where the cut puts it in the order.
    EXPECT_EQ(flags[i], hollow.face_labels[i] == "Face") << "face " << i;
  }
  // A solid without a cavity still gets one false per face; only a shape with no body gives an
  // empty list.
  const std::vector<bool> plain = enclosed_faces(wrapped(block).shape);
  EXPECT_EQ(plain, std::vector<bool>(6, false));
  EXPECT_TRUE(enclosed_faces(Shape{}).empty());
}

TEST(ExtentAlong, GivesSignedHeightsAlongADirection) {
  const TopoDS_Shape cube = box_shape(10, 10, 10);
  double low = 0, high = 0;
  ASSERT_TRUE(extent_along(cube, gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), low, high));
  EXPECT_NEAR(low, 0, 1e-9);
  EXPECT_NEAR(high, 10, 1e-9);
  // Turning the direction round negates the heights and swaps them: 0 to 10 becomes -10 to 0, with
  // low still the smaller.
  ASSERT_TRUE(extent_along(cube, gp_Pnt(0, 0, 0), gp_Dir(0, 0, -1), low, high));
  EXPECT_NEAR(low, -10, 1e-9);
  EXPECT_NEAR(high, 0, 1e-9);
  BRep_Builder builder;
  TopoDS_Compound empty;
  builder.MakeCompound(empty);
  // A compound with nothing in it has no extent, which is told by the return value.
  EXPECT_FALSE(extent_along(empty, gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), low, high));
}

TEST(EdgeOnConicSegment, DrawsAnEdgeOnCircleAsALine) {
  const PlaneFrame frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The circle's normal lies in the frame's plane, so it is seen from the side: a segment along y
  // from -5 to 5, as long as the diameter, 10. Which end comes first is left open by the fabs
  // below.
  const gp_Circ edge_on(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 5);
  Curve2d line;
  ASSERT_TRUE(edge_on_conic_segment(frame, BRepBuilderAPI_MakeEdge(edge_on), line));
  EXPECT_EQ(line.kind, Curve2dKind::line);
  EXPECT_TRUE(line.forward);
  EXPECT_NEAR(line.start[0], 0, 1e-9);
  EXPECT_NEAR(line.end[0], 0, 1e-9);
  EXPECT_NEAR(std::fabs(line.end[1] - line.start[1]), 10, 1e-9);
  // A straight edge is no conic, so it is turned down even though it lies in the plane.
  EXPECT_FALSE(edge_on_conic_segment(
      frame, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), line));
}

TEST(PlaneFaceCoveringBody, CoversTheBodyOrRefusesAZeroNormal) {
  TopoDS_Face face;
  EXPECT_FALSE(plane_face_covering_body(Shape{}, {0, 0, 0}, {0, 0, 0}, face));
  EXPECT_FALSE(plane_face_covering_body(
      Shape{}, {0, 0, 0}, {0, 0, std::numeric_limits<double>::quiet_NaN()}, face));
  // The normal need not have unit length. With no body to cover, the face reaches 10 each way from
  // the world origin, not from the given point, which only sets the height z = 7.
  ASSERT_TRUE(plane_face_covering_body(Shape{}, {3, 4, 7}, {0, 0, 2}, face));
  EXPECT_EQ(bounding_box(face), (Box{-10, -10, 7, 10, 10, 7}));
}

}  // namespace
}  // namespace kelvo::kernel
