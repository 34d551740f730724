#include <gtest/gtest.h>

#include <GeomProjLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Plane.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>

#include "kelvo/conjugate_radii.hpp"

namespace kelvo::kernel {
namespace {

TEST(ConjugateRadii, AxesOfTheImageEllipse) {
  const double root2 = std::sqrt(2.0);
  const struct {
    const char* name;
    Vec2 u, v;
    EllipseAxes axes;
  } cases[] = {
      {"already the axes", {3, 0}, {0, 2}, {3, 2, 0}},
      // a - c = -5 with e = 0: atan2(0, -5) = pi halves to the top of the range, not -pi/2.
      {"the longer one upright", {0, 3}, {2, 0}, {3, 2, std::numbers::pi / 2.0}},
      {"a circle seen square on", {1, 1}, {-1, 1}, {root2, root2, 0}},
      {"seen edge-on", {2, 0}, {0, 0}, {2, 0, 0}},
      // e comes out -0 here, and atan2(-0, -5) is -pi.
      {"a negative zero product", {-0.0, 3}, {2, -0.0}, {3, 2, std::numbers::pi / 2.0}},
  };
  for (const auto& c : cases) {
    const EllipseAxes axes = ellipse_from_conjugate_radii(c.u, c.v);
    EXPECT_NEAR(axes.major, c.axes.major, 1e-15) << c.name;
    EXPECT_NEAR(axes.minor, c.axes.minor, 1e-15) << c.name;
    EXPECT_EQ(axes.rotation, c.axes.rotation) << c.name;
    EXPECT_FALSE(std::isnan(axes.minor)) << c.name;
  }
}

// A tilted circle projected onto the XY plane by Open CASCADE's own projection: the semi-axes and
// the direction of the major axis must agree with the ones worked out from the two projected radii.
TEST(ConjugateRadii, AgreeWithOpenCascadesProjectionOfATiltedCircle) {
  const gp_Dir normal(0.3, -0.5, 0.81);
  const gp_Ax2 placement(gp_Pnt(1, 2, 3), normal);
  const double r = 4.0;
  const Handle(Geom_Circle) circle = new Geom_Circle(gp_Circ(placement, r));
  const Handle(Geom_Plane) xy = new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)));
  const Handle(Geom_Curve) image = GeomProjLib::ProjectOnPlane(circle, xy, gp_Dir(0, 0, 1), Standard_False);
  const Handle(Geom_Ellipse) ellipse = Handle(Geom_Ellipse)::DownCast(image);
  ASSERT_FALSE(ellipse.IsNull());

  const gp_Dir x = placement.XDirection(), y = placement.YDirection();
  const EllipseAxes axes = ellipse_from_conjugate_radii({r * x.X(), r * x.Y()}, {r * y.X(), r * y.Y()});
  EXPECT_NEAR(axes.major, ellipse->MajorRadius(), 1e-12);
  EXPECT_NEAR(axes.minor, ellipse->MinorRadius(), 1e-12);
  EXPECT_NEAR(axes.minor, r * std::abs(normal.Z()), 1e-12);
  // The major axis is a line, not a direction: compare modulo a half turn.
  const gp_Dir major = ellipse->XAxis().Direction();
  const double rotation = std::atan2(major.Y(), major.X());
  EXPECT_NEAR(std::sin(rotation - axes.rotation), 0.0, 1e-12);
  EXPECT_GT(axes.rotation, -std::numbers::pi / 2.0);
  EXPECT_LE(axes.rotation, std::numbers::pi / 2.0);
}

}  // namespace
}  // namespace kelvo::kernel
