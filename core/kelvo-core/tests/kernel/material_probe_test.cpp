#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/probe.hpp"
#include "kernel/wall_thickness.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::kNaN;
using test::sheet_shape;
using test::sphere_shape;
using test::ten_mm_cube;
using test::wrapped;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A ball of radius 10 about the origin with a spherical cavity of radius 5: one void.
const Solid& hollow_ball() {
  static const Solid solid = wrapped(BRepAlgoAPI_Cut(sphere_shape(10), sphere_shape(5)).Shape());
  return solid;
}

// The 10 mm cube turned 30 degrees about z and moved, carried by a location rather than copied.
Solid located_cube() {
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), std::numbers::pi / 6);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(3, -4, 7));
  return wrapped(BRepBuilderAPI_Transform(box_shape(10, 10, 10), move * turn, Standard_False).Shape());
}

TEST(FaceWallThickness, MeasuresTheMaterialBehindEveryFace) {
  struct Case {
    const char* name;
    Solid body;
    double thickness;
  };
  // The cavity's wall faces into the cavity, so its rays run outward through the shell.
  const Case cases[] = {
      {"a 10 mm cube", ten_mm_cube(), 10.0},
      {"a located cube", located_cube(), 10.0},
      {"a hollow ball", hollow_ball(), 5.0},
  };
  for (const Case& c : cases) {
    const std::vector<FaceWallThickness> walls = face_wall_thickness(c.body.shape);
    ASSERT_EQ(walls.size(), c.body.shape.face_count()) << c.name;
    for (const FaceWallThickness& wall : walls) {
      EXPECT_TRUE(wall.defined) << c.name;
      EXPECT_NEAR(wall.min_thickness, c.thickness, 1e-6) << c.name;
      EXPECT_NEAR(wall.max_thickness, c.thickness, 1e-6) << c.name;
    }
  }
}

TEST(FaceWallThickness, LeavesFacesWithoutMaterialUndefined) {
  EXPECT_EQ(face_wall_thickness(wrapped(sheet_shape(10)).shape), std::vector<FaceWallThickness>(1));
  EXPECT_TRUE(face_wall_thickness(Shape{}).empty());
}

std::vector<ProbeSpan> walk(const Solid& body, const ProbeRay& ray) {
  KernelError error;
  const std::vector<std::vector<ProbeSpan>> walked = probe(body.shape, {ray}, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return walked.empty() ? std::vector<ProbeSpan>{} : walked.front();
}

TEST(Probe, WalksRaysThroughMaterialVoidsAndOutside) {
  EXPECT_EQ(walk(ten_mm_cube(), {{-5, 5, 5}, {2, 0, 0}, 30}),
            (std::vector<ProbeSpan>{{0, 5, probe_outside}, {5, 15, probe_material}, {15, 30, probe_outside}}));
  EXPECT_EQ(walk(ten_mm_cube(), {{5, 5, 5}, {0, 0, 1}, 20}),
            (std::vector<ProbeSpan>{{0, 5, probe_material}, {5, 20, probe_outside}}));
  // Along a face of the cube the whole way: on the body counts as material.
  EXPECT_EQ(walk(ten_mm_cube(), {{0, 5, 5}, {0, 1, 0}, 5}), (std::vector<ProbeSpan>{{0, 5, probe_material}}));
  // Shorter than the crossing tolerance: still one span, judged at its middle.
  EXPECT_EQ(walk(ten_mm_cube(), {{5, 5, 5}, {1, 0, 0}, 1e-8}), (std::vector<ProbeSpan>{{0, 1e-8, probe_material}}));

  // Off the axes, clear of the balls' seams and poles: 1 mm up and 1 mm across.
  const std::vector<ProbeSpan> spans = walk(hollow_ball(), {{-20, 1, 1}, {1, 0, 0}, 40});
  const double outer = std::sqrt(100.0 - 2.0);
  const double inner = std::sqrt(25.0 - 2.0);
  const double edges[] = {0, 20 - outer, 20 - inner, 20 + inner, 20 + outer, 40};
  const std::int32_t kinds[] = {probe_outside, probe_material, probe_void, probe_material, probe_outside};
  ASSERT_EQ(spans.size(), 5u);
  for (std::size_t k = 0; k < spans.size(); ++k) {
    EXPECT_EQ(spans[k].kind, kinds[k]) << k;
    EXPECT_NEAR(spans[k].from, edges[k], 1e-6) << k;
    EXPECT_NEAR(spans[k].to, edges[k + 1], 1e-6) << k;
  }
}

TEST(Probe, RefusesBadRaysBeforeLookingAtTheBody) {
  struct Case {
    const char* name;
    ProbeRay ray;
    const char* key;
  };
  const char* const kBadRay = "kernel.probe_needs_direction_length_positive_distance";
  const Case cases[] = {
      {"no direction", {{0, 0, 0}, {0, 0, 0}, 10}, kBadRay},
      {"a direction that is not finite", {{0, 0, 0}, {kInfinity, 0, 0}, 10}, kBadRay},
      {"a direction that is not a number", {{0, 0, 0}, {kNaN, 1, 0}, 10}, kBadRay},
      {"no distance", {{0, 0, 0}, {1, 0, 0}, 0}, kBadRay},
      {"a negative distance", {{0, 0, 0}, {1, 0, 0}, -1}, kBadRay},
      {"an infinite distance", {{0, 0, 0}, {1, 0, 0}, kInfinity}, kBadRay},
      {"a distance that is not a number", {{0, 0, 0}, {1, 0, 0}, kNaN}, kBadRay},
      {"an origin that is not finite", {{kNaN, 0, 0}, {1, 0, 0}, 10}, "kernel.point_three_coordinates_millimetres_given_coordinate"},
  };
  const ProbeRay good{{-5, 5, 5}, {1, 0, 0}, 30};
  for (const Case& c : cases) {
    for (const Solid& body : {ten_mm_cube(), Solid{}}) {
      KernelError error;
      EXPECT_TRUE(probe(body.shape, {good, c.ray}, error).empty()) << c.name;
      EXPECT_EQ(error.key, c.key) << c.name;
      EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument) << c.name;
    }
  }
  KernelError error;
  EXPECT_TRUE(probe(Shape{}, {good}, error).empty());
  EXPECT_EQ(error.key, "kernel.body_no_probe");
  EXPECT_EQ(error.kind, KernelError::Kind::failed);
  // A tiny direction still points somewhere.
  EXPECT_EQ(walk(ten_mm_cube(), {{-5, 5, 5}, {1e-300, 0, 0}, 30}).size(), 3u);
}

TEST(NearestFacePoint, FindsThePointItsNormalAndWhetherTheFaceIsOutside) {
  struct Case {
    const char* name;
    const Solid* body;
    Vec3 point;
    Vec3 nearest;
    Vec3 normal;
    bool outer;
  };
  const double r = std::sqrt(3.5 * 3.5 * 2 + 1);  // of the point inside the hollow ball's wall
  const Case cases[] = {
      {"above the cube", &ten_mm_cube(), {4, 5, 13}, {4, 5, 10}, {0, 0, 1}, true},
      {"in the ball's wall next to the cavity",
       &hollow_ball(),
       {3.5, 3.5, 1},
       {3.5 * 5 / r, 3.5 * 5 / r, 5 / r},
       {-3.5 / r, -3.5 / r, -1 / r},
       false},
  };
  for (const Case& c : cases) {
    KernelError error;
    const NearestFacePoint found = nearest_face_point(c.body->shape, c.point, error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    test::expect_near_point(found.point, c.nearest, 1e-6);
    test::expect_near_point(found.normal, c.normal, 1e-6);
    EXPECT_EQ(found.on_outer_shell, c.outer) << c.name;
    EXPECT_NEAR(found.distance, std::hypot(c.point.x - c.nearest.x, c.point.y - c.nearest.y, c.point.z - c.nearest.z),
                1e-6)
        << c.name;
  }

  // The centre is 5 mm from all six faces: the first face wins.
  KernelError error;
  const NearestFacePoint centre = nearest_face_point(ten_mm_cube().shape, {5, 5, 5}, error);
  EXPECT_EQ(centre.face, 0u);
  EXPECT_NEAR(centre.distance, 5.0, 1e-9);

  KernelError no_face;
  nearest_face_point(Shape{}, {0, 0, 0}, no_face);
  EXPECT_EQ(no_face.key, "kernel.body_no_face_find_point");
  KernelError not_finite;
  EXPECT_EQ(nearest_face_point(ten_mm_cube().shape, {0, kNaN, 0}, not_finite).distance, 0.0);
  EXPECT_EQ(not_finite.key, "kernel.point_three_coordinates_millimetres_given_coordinate");
  EXPECT_EQ(not_finite.kind, KernelError::Kind::invalid_argument);
}

TEST(CountVoids, CountsTheInnerShellsOfEverySolid) {
  EXPECT_EQ(count_voids(hollow_ball().shape), 1u);
  gp_Trsf aside;
  aside.SetTranslation(gp_Vec(30, 0, 0));
  const TopoDS_Shape& ball = occt_shape(hollow_ball().shape);
  EXPECT_EQ(count_voids(wrapped(test::compound_of({ball, box_shape(1, 1, 1, gp_Pnt(20, 0, 0)), ball.Moved(aside)})).shape),
            2u);
  EXPECT_EQ(count_voids(ten_mm_cube().shape), 0u);
  EXPECT_EQ(count_voids(Shape{}), 0u);
}

}  // namespace
}  // namespace kelvo::kernel
