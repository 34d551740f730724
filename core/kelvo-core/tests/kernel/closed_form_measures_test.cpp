// The closed-form measures beside Open CASCADE's integration, which the order keys of faces and
// edges were always taken from: within their stated error, and giving the same keys, on
// extrusions of random polygons, slots and holed discs in random places.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "kernel/extrusion.hpp"
#include "measure/closed_form_measures.hpp"
#include "naming/face_keys.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::line_curve;

// A full turn in radians.
constexpr double kTurn = 6.283185307179586;

// A closed loop through the corners, counter-clockwise when `forward`.
std::vector<Curve2d> loop_through(const std::vector<Vec2>& corners) {
  std::vector<Curve2d> loop;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec2& a = corners[i];
    // The remainder wraps the last corner back to the first, so n corners give n lines and the
    // loop closes without the first corner being repeated in the list.
    const Vec2& b = corners[(i + 1) % corners.size()];
    loop.push_back(line_curve(a[0], a[1], b[0], b[1]));
  }
  return loop;
}

// Corners at equal angles about the centre, each at a random distance between half the radius and
// the whole of it. Because the angle only ever advances one way, the outline cannot cross itself.
// Outer loops run counter-clockwise and holes clockwise.
std::vector<Vec2> star(std::mt19937_64& random, Vec2 centre, double radius, int sides, bool clockwise) {
  std::uniform_real_distribution<double> reach(0.5 * radius, radius);
  std::vector<Vec2> corners;
  for (int i = 0; i < sides; ++i) {
    const double angle = (clockwise ? -kTurn : kTurn) * i / sides;
    const double r = reach(random);
    corners.push_back({centre[0] + r * std::cos(angle), centre[1] + r * std::sin(angle)});
  }
  return corners;
}

// A right-handed frame of unit axes, tilted at random, with its origin up to 1000 from zero along
// each axis. x is made perpendicular to the normal and y follows from both, so only the normal and
// a second vector are random.
PlaneFrame random_frame(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> place(-1000.0, 1000.0);
  const gp_Dir normal(unit(random), unit(random), unit(random) + 1e-3);
  // The second vector's z lies between 1 and 3, so it cannot have zero length.
  const gp_Dir x = gp_Dir(normal.XYZ().Crossed(gp_XYZ(unit(random), unit(random), unit(random) + 2.0)));
  const gp_Dir y = normal.Crossed(x);
  return {{place(random), place(random), place(random)}, {x.X(), x.Y(), x.Z()}, {y.X(), y.Y(), y.Z()},
          {normal.X(), normal.Y(), normal.Z()}};
}

// A slot of two half circles joined by lines, `length` between its centres.
std::vector<Curve2d> slot(Vec2 at, double length, double radius) {
  const double quarter = kTurn / 4;
  // The curves run counter-clockwise, each starting where the one before ends. With centres (0, 0)
  // and (4, 0) and radius 1: (0, -1) to (4, -1), round to (4, 1), back to (0, 1), and round to (0,
  // -1).
  return {line_curve(at[0], at[1] - radius, at[0] + length, at[1] - radius),
          test::arc_curve(at[0] + length, at[1], radius, -quarter, quarter),
          line_curve(at[0] + length, at[1] + radius, at[0], at[1] + radius),
          test::arc_curve(at[0], at[1], radius, quarter, 3 * quarter)};
}

// The regions: random stars, some with a hole, random slots and discs with round holes, on random
// frames; and a sliver whose centre lies on a half unit of the keys, which the closed form must
// leave to the integration.
std::vector<Region> regions() {
  // The fixed seed repeats the same regions on each run with a given standard library. All draws
  // share this one generator, so adding or moving a draw changes every region after it.
  std::mt19937_64 random(124);
  std::uniform_int_distribution<int> sides(3, 60);
  std::uniform_real_distribution<double> size(0.5, 200.0);
  std::vector<Region> made;
  for (int i = 0; i < 40; ++i) {
    const double radius = size(random);
    Region region{random_frame(random), loop_through(star(random, {0.3 * radius, -0.2 * radius}, radius, sides(random), false)), {}};
    if (i % 2 == 0) {
      // The hole shares the star's centre and reaches 0.2 of the radius at most. The tightest
      // outline, a triangle with all corners at half the radius, still keeps its sides 0.25 of the
      // radius away, so the hole stays inside.
      region.holes.push_back(loop_through(star(random, {0.3 * radius, -0.2 * radius}, 0.2 * radius, sides(random), true)));
    }
    made.push_back(std::move(region));
  }
  for (int i = 0; i < 10; ++i) {
    const double radius = size(random);
    made.push_back({random_frame(random), slot({radius, -radius / 3}, 2 * radius, radius / 2), {}});
    Region disc{random_frame(random), {test::circle_curve(radius / 5, radius / 7, radius)}, {}};
    for (int k = 0; k < 4; ++k) {
      // The holes reach 0.6 + 1/6, about 0.77 of the radius, and neighbouring centres are about
      // 0.85 of it apart, so they touch neither the rim nor each other.
      disc.holes.push_back({test::circle_curve(radius / 5 + 0.6 * radius * std::cos(kTurn * k / 4),
                                               radius / 7 + 0.6 * radius * std::sin(kTurn * k / 4), radius / 6)});
    }
    made.push_back(std::move(disc));
  }
  // The frame is the world's own axes, so the centre stays at x = 1.5e-6 exactly where a rotated
  // frame would blur it.
  made.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, loop_through({{0, 0}, {3e-6, 0}, {3e-6, 2}, {0, 2}}), {}});
  return made;
}

TEST(ClosedFormMeasures, AgreeWithTheIntegrationWithinTheirErrorAndGiveItsKeys) {
  std::size_t faces = 0, closed_faces = 0, edges = 0, closed_edges = 0;
  for (const Region& region : regions()) {
    KernelError error;
    const Solid prism = make_prism_impl(region, -2.0, 7.5, error, nullptr);
    ASSERT_FALSE(prism.empty()) << error.message;
    const gp_Dir normal(region.frame.normal[0], region.frame.normal[1], region.frame.normal[2]);
    // The centre of the prism's starting plane: the same -2.0 as the extrusion's start, and the
    // 9.5 given to the face key below is 7.5 - (-2.0). The three must change together.
    const gp_Pnt start = gp_Pnt(region.frame.origin[0], region.frame.origin[1], region.frame.origin[2])
                             .Translated(gp_Vec(normal) * -2.0);
    for (const TopoDS_Face& face : prism.shape.impl()->faces) {
      ++faces;
      GProp_GProps integrated;
      BRepGProp::SurfaceProperties(face, integrated, Standard_False, Standard_False);
      const gp_Pnt centre = integrated.CentreOfMass();
      // The surface is left unrestricted to the face's bounds, since only its type and its plane
      // or cylinder are read.
      const BRepAdaptor_Surface surface(face, Standard_False);
      const std::optional<ClosedFormMeasure> closed =
          surface.GetType() == GeomAbs_Plane      ? straight_face_measure(face, surface.Plane())
          : surface.GetType() == GeomAbs_Cylinder ? cylinder_face_measure(face, surface.Cylinder())
                                                  : std::nullopt;
      // Having no closed form is allowed here and only lowers the count checked at the end.
      if (closed) {
        ++closed_faces;
        EXPECT_LE(std::fabs(closed->size - integrated.Mass()), closed->size_error);
        EXPECT_LE(std::fabs(closed->centre.X() - centre.X()), closed->centre_error);
        EXPECT_LE(std::fabs(closed->centre.Y() - centre.Y()), closed->centre_error);
        EXPECT_LE(std::fabs(closed->centre.Z() - centre.Z()), closed->centre_error);
      }
      // The key is compared for every face, with or without a closed form, so falling back must
      // give the integration's units too.
      const FaceKey key = prism_face_key(face, start, normal, 9.5);
      EXPECT_EQ(key.z, order_key_units(centre.Z()));
      EXPECT_EQ(key.y, order_key_units(centre.Y()));
      EXPECT_EQ(key.x, order_key_units(centre.X()));
      EXPECT_EQ(key.area, order_key_units(integrated.Mass()));
    }
    for (const TopoDS_Edge& edge : prism.shape.impl()->edges) {
      ++edges;
      GProp_GProps integrated;
      BRepGProp::LinearProperties(edge, integrated, Standard_False, Standard_False);
      const gp_Pnt centre = integrated.CentreOfMass();
      if (const auto closed = straight_edge_measure(edge)) {
        ++closed_edges;
        EXPECT_LE(std::fabs(closed->size - integrated.Mass()), closed->size_error);
        EXPECT_LE(closed->centre.Distance(centre), closed->centre_error);
      }
      const EdgeKey key = edge_order_key(edge);
      EXPECT_EQ(key.z, order_key_units(centre.Z()));
      EXPECT_EQ(key.y, order_key_units(centre.Y()));
      EXPECT_EQ(key.x, order_key_units(centre.X()));
      EXPECT_EQ(key.length, order_key_units(integrated.Mass()));
    }
  }
  // The closed form must answer for nearly all of them, or it saves nothing.
  EXPECT_GT(closed_faces, faces * 9 / 10);
  // Multiplying before dividing keeps the whole-number threshold close: of 95 edges, more than 85
  // must have a closed form.
  EXPECT_GT(closed_edges, edges * 9 / 10);
}

TEST(ClosedFormMeasures, ASettledKeyHasOneUnitsThroughoutItsError) {
  EXPECT_TRUE(order_key_settled(1.2e-6, 1e-9));
  EXPECT_FALSE(order_key_settled(1.5e-6, 1e-12));  // on the half unit
  // The error spans 1.4989e-6 to 1.5009e-6, which straddles the half unit, so the rounding could
  // go either way.
  EXPECT_FALSE(order_key_settled(1.4999e-6, 1e-9));
  EXPECT_TRUE(order_key_settled(-2.2e-6, 1e-9));
  // A value that is not a number is never settled, even with no error at all.
  EXPECT_FALSE(order_key_settled(std::nan(""), 0.0));
}

}  // namespace
}  // namespace kelvo::kernel
