/*
 * Checks the queries that ask where a body's material lies: ray casting on faces, wall thickness,
 * probing along rays, the nearest face point and the counting of voids. A few shared bodies run
 * through the tests, among them a holed plate, a hollow ball and a cube carried by a location.
 * Simple cases are compared with distances worked out by hand. Ray casting and probing are also
 * compared with slower reference walks built on Open CASCADE's own intersector and classifiers,
 * over seeded random rays and rays along the axes that graze edges and rims.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepClass3d.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <ElCLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

#include "kernel/probe.hpp"
#include "kernel/wall_thickness.hpp"
#include "measure/face_rays.hpp"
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
  // Built once and shared, so tests may keep its address, as the nearest point cases do.
  static const Solid solid = wrapped(BRepAlgoAPI_Cut(sphere_shape(10), sphere_shape(5)).Shape());
  return solid;
}

// The 10 mm cube turned 30 degrees about z and moved, carried by a location rather than copied.
Solid located_cube() {
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), std::numbers::pi / 6);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(3, -4, 7));
  // The product applies the turn first and the move second. The reverse order would swing the
  // moved cube around the z axis to another place.
  return wrapped(BRepBuilderAPI_Transform(box_shape(10, 10, 10), move * turn, Standard_False).Shape());
}

// A 30 x 20 x 5 plate with six holes of radius 2 through it.
Solid holed_plate() {
  TopoDS_Shape plate = box_shape(30, 20, 5);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      // The drill starts at z = -1 and is 7 long, so it ends at z = 6 and passes both faces of the
      // plate by 1 mm. No end cap then coincides with a plate face, which would make the cut
      // harder to resolve.
      const gp_Ax2 axis(gp_Pnt(5 + 10 * i, 5 + 10 * j, -1), gp_Dir(0, 0, 1));
      plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(axis, 2, 7).Shape()).Shape();
    }
  }
  return wrapped(plate);
}

// Asking only the faces whose box a line meets finds exactly what the whole-shape intersector finds,
// and the nearest hit it is asked for.
TEST(FaceRayCaster, FindsWhatTheWholeShapeIntersectorFinds) {
  // A fixed seed makes every run cast the same lines, so the n printed on failure identifies a
  // case that can be repeated.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> coordinate(-12, 42);
  std::uniform_int_distribution<int> pick(0, 2);
  std::size_t hits = 0;
  for (const Solid& body : {holed_plate(), hollow_ball(), located_cube()}) {
    const Shape::Impl& impl = *body.shape.impl();
    IntCurvesFace_ShapeIntersector whole;
    whole.Load(impl.shape, 1e-7);
    const std::vector<TopoDS_Face> faces = impl.faces.to_vector();
    FaceRayCaster caster(faces, 1e-7);
    for (int n = 0; n < 300; ++n) {
      // Random lines, and lines along the axes through the holes' rims and the plate's faces.
      gp_Pnt origin(coordinate(random), coordinate(random), coordinate(random));
      gp_Dir direction(coordinate(random), coordinate(random), coordinate(random) + 0.01);
      if (n % 3 == 0) {
        const double grid[] = {0.0, 3.0, 5.0, 7.0, 15.0, 20.0};
        // Here n is a multiple of 3, so n % 6 is 0 or 3 and x is 0 or 7, while y and z run through
        // the whole grid. A line along y at x = 7 touches the walls of the holes centred at x = 5,
        // whose radius is 2.
        origin = gp_Pnt(grid[n % 6], grid[(n / 6) % 6], grid[(n / 36) % 6]);
        const int axis = pick(random);
        direction = gp_Dir(axis == 0, axis == 1, axis == 2);
      }
      const gp_Lin line(origin, direction);
      // The first range is bounded and cuts off far hits. The second skips the origin itself and
      // is in effect endless.
      for (const auto& [from, to] : {std::pair{0.0, 25.0}, std::pair{1e-7, 2e100}}) {
        whole.Perform(line, from, to);
        std::vector<double> expected;
        for (int k = 1; k <= whole.NbPnt(); ++k) expected.push_back(whole.WParameter(k));
        std::vector<double> found;
        for (const FaceRayCaster::Hit& hit : caster.cast(line, from, to)) found.push_back(hit.w);
        // The two sides may report hits in different orders, so both lists are sorted. Repeated
        // hits, as on an edge shared by two faces, are kept and must match in number too.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        // The comparison is exact, without a tolerance: the caster must reach the same parameters
        // as the reference, not merely close ones.
        ASSERT_EQ(found, expected) << n;
        hits += found.size();
        // The nearest hit past a threshold, found without trying every face.
        const auto past = std::upper_bound(expected.begin(), expected.end(), 5.0);
        const double nearest = caster.nearest(line, from, to, [](const FaceRayCaster::Hit& hit) { return hit.w > 5.0; });
        EXPECT_EQ(nearest, past == expected.end() ? std::numeric_limits<double>::infinity() : *past) << n;
      }
    }
  }
  // Guards against an empty success: if the lines missed the bodies, every comparison above would
  // hold between empty lists.
  EXPECT_GT(hits, 300u);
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
      // These walls have the same thickness everywhere, so the smallest and largest values agree.
      // For the ball that is 10 - 5 = 5.
      EXPECT_NEAR(wall.min_thickness, c.thickness, 1e-6) << c.name;
      EXPECT_NEAR(wall.max_thickness, c.thickness, 1e-6) << c.name;
    }
  }
}

TEST(FaceWallThickness, LeavesFacesWithoutMaterialUndefined) {
  // A sheet still gets one entry for its face, equal to a default one and therefore undefined. A
  // shape without faces gets an empty list.
  EXPECT_EQ(face_wall_thickness(wrapped(sheet_shape(10)).shape), std::vector<FaceWallThickness>(1));
  EXPECT_TRUE(face_wall_thickness(Shape{}).empty());
}

// Sends a single ray and unwraps its spans. A refusal is recorded as a test failure and gives an
// empty list, so front() is never called on an empty result.
std::vector<ProbeSpan> walk(const Solid& body, const ProbeRay& ray) {
  KernelError error;
  const std::vector<std::vector<ProbeSpan>> walked = probe(body.shape, {ray}, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return walked.empty() ? std::vector<ProbeSpan>{} : walked.front();
}

TEST(Probe, WalksRaysThroughMaterialVoidsAndOutside) {
  // The direction has length 2, yet the crossings are expected at 5 and 15: the probe normalises
  // it, and distances are in millimetres and not in multiples of the vector.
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
  // The ray runs at distance √2 from the centre, so half its chord through a sphere is √(radius² -
  // 2): about 9.90 for the outer ball and 4.80 for the cavity. Starting 20 before the middle, it
  // crosses at about 10.10, 15.20, 24.80 and 29.90.
  const double outer = std::sqrt(100.0 - 2.0);
  const double inner = std::sqrt(25.0 - 2.0);
  const double edges[] = {0, 20 - outer, 20 - inner, 20 + inner, 20 + outer, 40};
  const std::int32_t kinds[] = {probe_outside, probe_material, probe_void, probe_material, probe_outside};
  // Has to stop the test on a mismatch, because the loop below indexes arrays sized for exactly
  // five spans.
  ASSERT_EQ(spans.size(), 5u);
  for (std::size_t k = 0; k < spans.size(); ++k) {
    EXPECT_EQ(spans[k].kind, kinds[k]) << k;
    EXPECT_NEAR(spans[k].from, edges[k], 1e-6) << k;
    EXPECT_NEAR(spans[k].to, edges[k + 1], 1e-6) << k;
  }
}

// The walk with every span classified at its middle by Open CASCADE's classifiers, against the
// whole shape's intersector: what the probe must agree with where it reads a crossing instead.
std::vector<ProbeSpan> classified_walk(const Solid& body, const ProbeRay& ray) {
  const TopoDS_Shape& shape = occt_shape(body.shape);
  IntCurvesFace_ShapeIntersector intersector;
  intersector.Load(shape, 1e-7);
  BRepClass3d_SolidClassifier classifier(shape);
  // One solid per lump, rebuilt from its outer shell alone, so its cavities are filled in. A point
  // that is not in the material but is inside such an envelope must lie in a void. A point outside
  // all of them is outside the body.
  std::vector<std::unique_ptr<BRepClass3d_SolidClassifier>> envelopes;
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    BRepBuilderAPI_MakeSolid envelope(BRepClass3d::OuterShell(TopoDS::Solid(solids.Current())));
    envelopes.push_back(std::make_unique<BRepClass3d_SolidClassifier>(envelope.Solid()));
  }
  // With a unit direction, the parameters along the line are millimetres and compare directly with
  // ray.distance.
  const double length = std::hypot(ray.direction.x, ray.direction.y, ray.direction.z);
  const gp_Lin line(to_pnt(ray.origin), gp_Dir(ray.direction.x / length, ray.direction.y / length, ray.direction.z / length));
  // Both ends of the ray are put in as cuts, so only crossings strictly between them are added
  // below.
  std::vector<double> cuts{0.0, ray.distance};
  intersector.Perform(line, 0.0, ray.distance);
  for (int k = 1; k <= intersector.NbPnt(); ++k) {
    if (intersector.WParameter(k) > 0 && intersector.WParameter(k) < ray.distance) cuts.push_back(intersector.WParameter(k));
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<ProbeSpan> spans;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    // Crossings that nearly coincide, as where a ray passes through an edge shared by two faces,
    // would leave a sliver whose middle cannot be judged reliably. Such gaps are skipped and
    // closed up again below.
    if (!(cuts[k + 1] - cuts[k] > 1e-7)) continue;
    const gp_Pnt middle = ElCLib::Value((cuts[k] + cuts[k + 1]) / 2, line);
    classifier.Perform(middle, 1e-7);
    std::int32_t kind = probe_outside;
    // A point on the boundary counts as material, so a ray sliding along a face is reported as
    // inside the body.
    if (classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON) {
      kind = probe_material;
    } else {
      for (const auto& envelope : envelopes) {
        envelope->Perform(middle, 1e-7);
        // Only a point strictly inside the envelope makes a void. One on its surface stays
        // outside.
        if (envelope->State() == TopAbs_IN) {
          kind = probe_void;
          break;
        }
      }
    }
    // Neighbouring stretches of the same kind become one span, so a crossing that changes nothing,
    // such as a touch on a rim, leaves no trace in the result.
    if (!spans.empty() && spans.back().kind == kind) {
      spans.back().to = cuts[k + 1];
    } else {
      // Starts where the last span ended and not at the cut itself, so a skipped sliver goes to
      // the span that follows it and the spans stay contiguous.
      spans.push_back({spans.empty() ? 0.0 : spans.back().to, cuts[k + 1], kind});
    }
  }
  // A sliver skipped at the far end would leave the walk short, so the last span is stretched to
  // the full distance.
  if (!spans.empty()) spans.back().to = ray.distance;
  return spans;
}

TEST(Probe, AgreesWithClassifyingEverySpan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-15, 45);
  const double grid[] = {0.0, 2.5, 3.0, 5.0, 7.0, 10.0};
  // The ball reaches x = 10 and the box starts at x = 12, so a ray along x can leave one solid,
  // cross open space and enter the other. That also tests a body with more than one envelope.
  const TopoDS_Shape two_lumps = test::compound_of({occt_shape(hollow_ball().shape), box_shape(5, 5, 5, gp_Pnt(12, 0, 0))});
  for (const Solid& body : {holed_plate(), hollow_ball(), located_cube(), wrapped(two_lumps)}) {
    // Across the seams of the holes' walls and of the balls.
    std::vector<ProbeRay> rays{{{-15, 5, 2.5}, {1, 0, 0}, 60}, {{-15, 15, 1}, {1, 0, 0}, 60}, {{-20, 0, 1}, {1, 0, 0}, 60}};
    for (int n = 0; n < 120; ++n) {
      // Random rays, and rays along the axes over faces, rims and edges.
      if (n % 2 == 0) {
        const int axis = n % 3;
        // The start is moved 15 back along the ray's own axis. For n = 4 the axis is y and the ray
        // starts at (7, -15, 0), so on the plate it runs along the bottom face and touches the
        // rims of the holes centred at x = 5.
        rays.push_back({{grid[n % 6] - (axis == 0 ? 15 : 0), grid[(n / 6) % 6] - (axis == 1 ? 15 : 0),
                         grid[(n / 36) % 6] - (axis == 2 ? 15 : 0)},
                        {double(axis == 0), double(axis == 1), double(axis == 2)},
                        60});
      } else {
        // The added 1 keeps every distance at 1 mm or more. The reference walk gives no span at
        // all for a ray shorter than its crossing tolerance, so it could not judge one.
        rays.push_back({{coordinate(random), coordinate(random), coordinate(random)},
                        {coordinate(random), coordinate(random), coordinate(random)},
                        std::abs(coordinate(random)) + 1});
      }
    }
    KernelError error;
    const std::vector<std::vector<ProbeSpan>> walked = probe(body.shape, rays, error);
    // The sizes must agree before the loop indexes both lists. A refusal returns an empty list and
    // stops here with its message.
    ASSERT_EQ(walked.size(), rays.size()) << error.message;
    for (std::size_t n = 0; n < rays.size(); ++n) EXPECT_EQ(walked[n], classified_walk(body, rays[n])) << n;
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
    // Trying the empty body as well shows the order of the checks: the complaint is still about
    // the ray, so rays are examined before the body.
    for (const Solid& body : {ten_mm_cube(), Solid{}}) {
      KernelError error;
      // The bad ray comes second, after a good one, and the whole batch is still refused: no
      // partial result is returned.
      EXPECT_TRUE(probe(body.shape, {good, c.ray}, error).empty()) << c.name;
      EXPECT_EQ(error.key, c.key) << c.name;
      EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument) << c.name;
    }
  }
  KernelError error;
  // With a valid ray, the missing body is the only thing left to report, and its kind is failed
  // instead of invalid_argument.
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
  // About 5.05, so the point lies 0.05 outside the cavity of radius 5 and almost 5 from the outer
  // sphere. Scaling it by 5 / r gives the nearest point on the cavity wall. The expected normal
  // points to the origin, out of the material and into the void.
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
  // The tie is settled by face order, so the answer does not vary between equally near faces.
  EXPECT_EQ(centre.face, 0u);
  EXPECT_NEAR(centre.distance, 5.0, 1e-9);

  KernelError no_face;
  nearest_face_point(Shape{}, {0, 0, 0}, no_face);
  EXPECT_EQ(no_face.key, "kernel.body_no_face_find_point");
  KernelError not_finite;
  // A refused query returns a result whose distance is zero, so callers must read the error to
  // tell it from a point lying on a face.
  EXPECT_EQ(nearest_face_point(ten_mm_cube().shape, {0, kNaN, 0}, not_finite).distance, 0.0);
  EXPECT_EQ(not_finite.key, "kernel.point_three_coordinates_millimetres_given_coordinate");
  EXPECT_EQ(not_finite.kind, KernelError::Kind::invalid_argument);
}

TEST(CountVoids, CountsTheInnerShellsOfEverySolid) {
  EXPECT_EQ(count_voids(hollow_ball().shape), 1u);
  gp_Trsf aside;
  aside.SetTranslation(gp_Vec(30, 0, 0));
  const TopoDS_Shape& ball = occt_shape(hollow_ball().shape);
  // Moved gives the same ball under another location, and both instances have to count. The small
  // box adds a solid without a cavity, so the total is 1 + 0 + 1 = 2.
  EXPECT_EQ(count_voids(wrapped(test::compound_of({ball, box_shape(1, 1, 1, gp_Pnt(20, 0, 0)), ball.Moved(aside)})).shape),
            2u);
  EXPECT_EQ(count_voids(ten_mm_cube().shape), 0u);
  EXPECT_EQ(count_voids(Shape{}), 0u);
}

}  // namespace
}  // namespace kelvo::kernel
