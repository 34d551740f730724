// A sketch's profiles handed to the kernel as regions: whatever direction the curves were drawn
// in, the face Open CASCADE builds from a region must cover exactly the profile's net area, with
// one wire per hole.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include <cmath>
#include <numbers>

#include "sketch/geometry_adders.hpp"
#include "sketch/projection.hpp"
#include "region/region_face.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::kernel {
namespace {

namespace sk = kelvo::sketch;
constexpr double kRegionPi = std::numbers::pi;

struct ProfileFace {
  TopoDS_Face face;
  double area = 0.0;
  int wires = 0;
};

ProfileFace profile_face(const sk::Sketch& sketch, const sk::ProfileSet& set, const sk::Profile& profile) {
  int status = -1;
  const Region region = sk::profile_region_loops(sketch, set, profile, status);
  EXPECT_EQ(status, sk::kRegionMade);
  KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  ProfileFace built;
  built.face = make_region_face(region, 0.0, point, normal, error, nullptr);
  EXPECT_FALSE(built.face.IsNull()) << error.message;
  if (built.face.IsNull()) return built;
  GProp_GProps properties;
  // Adaptive: the fixed Gauss rule is not exact along rational boundaries.
  BRepGProp::SurfaceProperties(built.face, properties, 1e-10);
  built.area = properties.Mass();
  for (TopExp_Explorer explorer(built.face, TopAbs_WIRE); explorer.More(); explorer.Next()) ++built.wires;
  return built;
}

TEST(SketchRegionFace, FacesCoverTheProfilesNetArea) {
  sk::Sketch sketch(1, "S", sk::Support{});
  sketch.support.frame = sk::base_plane_frame(sk::Plane::xz);
  // A plate with a rounded right end, its lines drawn every which way.
  sketch.add_line(0, 0, 20, 0, false);
  sketch.add_arc(20, 10, 10, -kRegionPi / 2.0, kRegionPi / 2.0, false);
  sketch.add_line(0, 20, 20, 20, false);  // walked backwards
  sketch.add_line(0, 0, 0, 20, false);    // walked backwards
  // Its holes: a circle, an ellipse and a circle drawn clockwise as a closed rational spline, which
  // the region hands over to be walked backwards.
  sketch.add_circle(5, 5, 2, false);
  sketch.add_ellipse(10, 14, 13, 14, 2, false);  // major sqrt(13), minor 2
  const sk::RationalArc round = sk::arc_to_rational_bspline({22, 10}, 3, 0.4, 0.4 + 2.0 * kRegionPi);
  CurveGeometry spline;
  spline.kind = CurveGeometryKind::spline;
  spline.degree = 2;
  // Its knots and multiplicities are symmetric, so reversing the poles and weights reverses it.
  for (auto pole = round.poles.rbegin(); pole != round.poles.rend(); ++pole) {
    spline.poles.insert(spline.poles.end(), {pole->x, pole->y});
  }
  spline.weights.assign(round.weights.rbegin(), round.weights.rend());
  spline.knots = round.knots;
  spline.multiplicities = round.multiplicities;
  ASSERT_TRUE(sk::add_curve_geometry(sketch, spline, ""));

  // Beside the plate, a periodic cubic: a region of its own.
  sketch.add_spline({{40, 0}, {44, 0}, {45, 3}, {42, 5}, {39, 3}}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5},
                    {1, 1, 1, 1, 1, 1}, 3, true, false, {}, {}, {});

  const sk::ProfileSet set = sk::sketch_profiles(sketch);
  ASSERT_EQ(set.profiles.size(), 5u);
  const sk::Profile& plate = set.profiles[0];
  ASSERT_EQ(plate.holes.size(), 3u);
  const double holes = 4.0 * kRegionPi + std::sqrt(13.0) * 2.0 * kRegionPi + 9.0 * kRegionPi;
  EXPECT_NEAR(plate.area, 400.0 + 50.0 * kRegionPi - holes, 1e-9);

  EXPECT_FALSE(set.profiles[3].boundary[0].forward);

  const ProfileFace face = profile_face(sketch, set, plate);
  EXPECT_EQ(face.wires, 4);
  EXPECT_NEAR(face.area, plate.area, 1e-6 * plate.area);
  for (std::size_t i = 1; i < set.profiles.size(); ++i) {
    const ProfileFace hole = profile_face(sketch, set, set.profiles[i]);
    EXPECT_EQ(hole.wires, 1) << i;
    EXPECT_NEAR(hole.area, set.profiles[i].area, 1e-6 * set.profiles[i].area) << i;
  }
}

}  // namespace
}  // namespace kelvo::kernel
