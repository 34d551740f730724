// The camera record's operations, and the box a fit frames, measured on real Open CASCADE shapes.
#include "document/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "test_shapes.hpp"

namespace kelvo::doc {
namespace {

using kernel::test::box_shape;
using kernel::test::wrapped;

TEST(Camera, BearingsWrapIntoTheHalfOpenTurn) {
  const struct {
    double given;
    double wrapped;
  } cases[] = {{180, 180}, {-180, 180}, {360, 0}, {540, 180}, {190, -170}, {-190, 170}, {-90, -90}, {0, 0}, {719, -1}};
  for (const auto& c : cases) EXPECT_EQ(normalize_angle(c.given), c.wrapped) << c.given;
}

TEST(Camera, NamedViewsAreExactNamesAndTheFirstSixAreAxisViews) {
  ASSERT_TRUE(named_view_angles("top"));
  EXPECT_EQ(named_view_angles("top")->azimuth, -90.0);
  EXPECT_EQ(named_view_angles("top")->elevation, 90.0);
  EXPECT_EQ(named_view_angles("bottom")->elevation, -90.0);
  EXPECT_EQ(named_view_angles("left")->azimuth, 180.0);
  // The isometric height is the angle whose tangent is 1/sqrt(2).
  EXPECT_NEAR(named_view_angles("iso")->elevation, std::atan(1 / std::sqrt(2.0)) * 180 / M_PI, 1e-13);
  EXPECT_EQ(named_view_angles("home")->azimuth, named_view_angles("iso")->azimuth);
  EXPECT_EQ(named_view_angles("home")->elevation, named_view_angles("iso")->elevation);
  for (const char* missing : {"Front", "front ", "", "isometric"}) EXPECT_FALSE(named_view_angles(missing)) << missing;

  for (const char* axis : {"front", "back", "left", "right", "top", "bottom"}) EXPECT_TRUE(is_axis_view(axis)) << axis;
  for (const char* other : {"iso", "home", "Top", ""}) EXPECT_FALSE(is_axis_view(other)) << other;
}

TEST(Camera, DefaultsAndComparison) {
  const ViewCamera standard;
  EXPECT_TRUE(cameras_equal(standard, ViewCamera{}));
  ViewCamera flat = standard;
  flat.projection = "orthographic";
  EXPECT_FALSE(cameras_equal(standard, flat));
  ViewCamera lost = standard;
  lost.distance = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(cameras_equal(lost, lost));
}

TEST(CameraFit, FramesTheBoxFromTheSameBearing) {
  ViewCamera turned;
  turned.target = {7, 7, 7};
  turned.azimuth = 12;
  turned.elevation = -4;
  turned.projection = "orthographic";

  const ViewCamera nothing = fit_camera(turned, Bounds3{});
  EXPECT_EQ(nothing.target, (Vec3{0, 0, 0}));
  EXPECT_EQ(nothing.distance, 150.2547409607833);
  EXPECT_EQ(nothing.azimuth, 12);
  EXPECT_EQ(nothing.elevation, -4);
  EXPECT_EQ(nothing.projection, "orthographic");

  Bounds3 point;
  point.add(Vec3{3, -2, 1});
  const ViewCamera on_point = fit_camera(turned, point);
  EXPECT_EQ(on_point.target, (Vec3{3, -2, 1}));
  EXPECT_EQ(on_point.distance, 6.67265091895001e-16);

  Bounds3 box;
  box.add(Box{{-10, 0, 0}, {10, 20, 0}});
  const ViewCamera on_box = fit_camera(turned, box);
  EXPECT_EQ(on_box.target, (Vec3{0, 10, 0}));
  EXPECT_DOUBLE_EQ(on_box.distance, std::sqrt(200.0) * 1.15 / std::sin(M_PI / 8));
}

TEST(SketchCurveBounds, EachKindByItsParameters) {
  using sketch::CurveKind;
  const struct {
    CurveKind kind;
    std::vector<double> params;
    std::size_t poles;
    Vec2 min;
    Vec2 max;
  } cases[] = {
      {CurveKind::point, {3, -4}, 0, {3, -4}, {3, -4}},
      {CurveKind::line, {5, 1, -1, 7}, 0, {-1, 1}, {5, 7}},
      {CurveKind::circle, {1, 2, 3}, 0, {-2, -1}, {4, 5}},
      // A quarter arc still takes the square of its whole circle.
      {CurveKind::arc, {0, 0, 2, 0, M_PI / 2, 2, 0, 0, 2}, 0, {-2, -2}, {2, 2}},
      // Focus 3 from the centre and minor radius 4: the major radius is 5.
      {CurveKind::ellipse, {1, 1, 4, 1, 4}, 0, {-4, -4}, {6, 6}},
      // Two poles, two weights, two knots, then the start and end points.
      {CurveKind::spline, {0, 0, 10, -3, 1, 1, 0, 1, 0, 0, 10, -3}, 2, {0, -3}, {10, 0}},
      {CurveKind::spline, {0, 0, 10, -3, 1, 1, 0, 1, 1, 2, 8, -1}, 0, {1, -1}, {8, 2}},
      // Values the list lacks read as 0.
      {CurveKind::line, {5}, 0, {0, 0}, {5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const Bounds2 box = sketch_curve_bounds(c.kind, c.params, c.poles);
    ASSERT_FALSE(box.empty);
    EXPECT_EQ(box.min, c.min);
    EXPECT_EQ(box.max, c.max);
  }
  EXPECT_TRUE(sketch_curve_bounds(CurveKind::spline, {1, 2}, 0).empty);
}

void expect_box(const Bounds3& box, Vec3 min, Vec3 max) {
  ASSERT_FALSE(box.empty);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(box.min[axis], min[axis], 1e-7) << axis;
    EXPECT_NEAR(box.max[axis], max[axis], 1e-7) << axis;
  }
}

// Two exact boxes (bd:1 at the origin, bd:2 further along X), a mesh body (bd:3) far away, and a
// sketch (sk:1) with one point on a plane standing up along Z.
struct FramedModel : ::testing::Test {
  FramedModel() {
    add_box(box_shape(10, 20, 30));
    add_box(box_shape(10, 10, 10, gp_Pnt(100, 0, 0)));
    BodyDraft mesh;
    mesh.shape_text = "scan";
    mesh.mesh = mesh::Triangles{{500, 500, 500, 501, 500, 500, 500, 501, 500}, {0, 1, 2}};
    d.create_body(std::move(mesh));

    SketchDraft sketch;
    sketch.support.frame = PlaneFrame{{0, 0, 50}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    sketch.fill = [](sketch::Sketch& made) { made.add_point(4, 6, false); };
    d.add_sketch(std::move(sketch));
  }

  void add_box(TopoDS_Shape shape) {
    const kernel::Solid solid = wrapped(std::move(shape));
    BodyDraft draft;
    draft.shape_text = "box";
    draft.face_names = solid.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(solid);
    d.create_body(std::move(draft));
  }

  Document d{"Part", "mm"};
};

TEST_F(FramedModel, NamedBodiesAndSketchesAreFramedAlone) {
  expect_box(model_bounds(d, {"bd:1"}), {0, 0, 0}, {10, 20, 30});
  expect_box(model_bounds(d, {"bd:2", "bd:1"}), {0, 0, 0}, {110, 20, 30});
  // The point (4, 6) of the standing plane lies at x 4, z 56.
  expect_box(model_bounds(d, {"sk:1"}), {4, 0, 56}, {4, 0, 56});
}

TEST_F(FramedModel, WithNothingNamedTheVisibleExactModelIsFramed) {
  const Bounds3 everything = model_bounds(d, {});
  expect_box(everything, {0, 0, 0}, {110, 20, 56});
  // Ids that name nothing framable count as none.
  expect_box(model_bounds(d, {"bd:9", "dp:1", "fc:9.1"}), {0, 0, 0}, {110, 20, 56});

  ASSERT_TRUE(d.set_visible("bd:2", false));
  ASSERT_TRUE(d.set_visible("sk:1", false));
  expect_box(model_bounds(d, {}), {0, 0, 0}, {10, 20, 30});
}

TEST_F(FramedModel, ANamedMeshBodyCountsButAddsNothing) {
  EXPECT_TRUE(model_bounds(d, {"bd:3"}).empty);
  expect_box(model_bounds(d, {"bd:3", "bd:2"}), {100, 0, 0}, {110, 10, 10});
}

TEST_F(FramedModel, FacesAndEdgesAreMeasuredOnTheBodysShape) {
  const Body& body = d.bodies()[0];
  bool top_face_seen = false;
  for (std::uint64_t i = 0; i < body.face_numbers.size(); ++i) {
    const Bounds3 face = model_bounds(d, {body.face_id(i)});
    ASSERT_FALSE(face.empty) << body.face_id(i);
    const int flat_axes = (face.min.x == face.max.x) + (face.min.y == face.max.y) + (face.min.z == face.max.z);
    EXPECT_EQ(flat_axes, 1) << body.face_id(i);
    top_face_seen = top_face_seen || (std::abs(face.min.z - 30) < 1e-7 && std::abs(face.max.z - 30) < 1e-7);
  }
  EXPECT_TRUE(top_face_seen);
  const Bounds3 edge = model_bounds(d, {body.edge_id(0)});
  ASSERT_FALSE(edge.empty);
  EXPECT_EQ((edge.min.x == edge.max.x) + (edge.min.y == edge.max.y) + (edge.min.z == edge.max.z), 2);
  // A face number the body does not have frames nothing, so the visible model is framed instead.
  expect_box(model_bounds(d, {"fc:1.999"}), {0, 0, 0}, {110, 20, 56});
}

TEST(SketchBounds, ASplineIsFramedByItsControlPoints) {
  Document d("Part", "mm");
  SketchDraft draft;
  draft.support.frame = sketch::base_plane_frame(sketch::Plane::xy);
  draft.fill = [](sketch::Sketch& made) {
    made.add_spline({{0, 0}, {5, 8}, {10, 0}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false, false, {}, {}, {});
  };
  d.add_sketch(std::move(draft));
  // The middle control point, not the curve's ends, sets the top of the box.
  expect_box(model_bounds(d, {"sk:1"}), {0, 0, 0}, {10, 8, 0});
}

}  // namespace
}  // namespace kelvo::doc
