/*
 * Checks the two ways of copying sketch curves: reflection across an axis, and rigid placement as
 * used by linear, circular and path patterns. Both append a new curve to the sketch, which the
 * tests read back as the last one or by the returned number. A shared fixture supplies curves
 * whose flags, angles or spline data a copy could get wrong. The main contrast is handedness: a
 * reflection reverses turning, so arc ends swap and curvature changes sign, while a placement
 * keeps both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "curve_tools_fixture.hpp"
#include "sketch/mirror.hpp"
#include "sketch/pattern.hpp"

namespace kelvo::sketch {
namespace {

using test::degrees;
using test::kHalfTurn;

// A sketch with one curve of each kind that carries something a copy must get right.
struct CopySketch {
  // Must stay the first member. Members are initialised in declaration order, and the numbers
  // below come from calls on this sketch.
  Sketch sketch{1, "Copies", Support{}};
  std::uint64_t arc = sketch.add_arc(1, 2, 3, 0, kHalfTurn / 2, true);
  std::uint64_t line = sketch.add_line(1, 2, 4, 6, false);
  std::uint64_t axis = sketch.add_line(0, -5, 0, 5, false);
  std::uint64_t circle = sketch.add_circle(2, 3, 1.25, false);
  std::uint64_t ellipse = sketch.add_ellipse(5, 0, 7, 1, 1, false);
  // The closing arguments are two fit points, (1, 0) and (3, 2), their parameters, and a tangent
  // at fit point 1 with direction (1, 0) and curvature 0.5.
  std::uint64_t spline =
      sketch.add_spline({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5},
                        {1, 1, 1, 1, 1, 1}, 3, true, false, {1, 0, 3, 2}, {0.5, 2}, {{1, {1, 0}, 0.5}});
  std::uint64_t projected = sketch.add_line(0, 0, 2, 0, false);

  CopySketch() {
    sketch.set_centerline(axis, true);
    sketch.set_projected_from(projected, "ed:1.2");
  }
  // Refers to whichever curve is newest at the time of the call, so call it again after each copy.
  const SketchCurve& last() const { return sketch.curves.back(); }
};

TEST(Mirror, PointsAndAxes) {
  const struct {
    Vec2 point, a, b, image;
  } cases[] = {
      {{3, 4}, {0, 0}, {1, 0}, {3, -4}},
      {{3, 4}, {0, 0}, {0, 1}, {-3, 4}},
      {{2, 2}, {0, 0}, {5, 5}, {2, 2}},
      {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
  };
  for (const auto& c : cases) {
    const Vec2 image = reflect_point(c.point, c.a, c.b);
    EXPECT_NEAR(image.x, c.image.x, 1e-15);
    EXPECT_NEAR(image.y, c.image.y, 1e-15);
  }
  // Reflecting x = 0 must not give negative zero, which an equality check would let through.
  EXPECT_FALSE(std::signbit(reflect_point({0, 4}, {0, 0}, {1, 0}).x));
  // The tolerance lies between these two gaps: 1e-7 counts as the same point and 1e-6 does not.
  EXPECT_FALSE(points2_differ({0, 0}, {1e-7, 0}));
  EXPECT_TRUE(points2_differ({0, 0}, {0, 1e-6}));
}

TEST(Mirror, EachKindIsReflectedAsANewCurve) {
  CopySketch s;
  const Vec2 a{0, 0}, b{1, 0};  // the x axis
  ASSERT_TRUE(mirror_curve(s.sketch, s.arc, a, b));
  // Reflection in the x axis negates angles and reverses direction, so the ends swap to stay
  // counter-clockwise. The old end at 90 becomes the start at -90, stored as 270, and the old
  // start at 0 becomes the end at 360.
  EXPECT_EQ(s.last().params[3], 1.5 * kHalfTurn);  // 0..90 degrees becomes 270..360
  EXPECT_EQ(s.last().params[4], 2 * kHalfTurn);
  EXPECT_EQ(s.last().params[1], -2.0);
  EXPECT_TRUE(s.last().construction);

  ASSERT_TRUE(mirror_curve(s.sketch, s.line, a, b));
  EXPECT_EQ(s.last().params, (std::vector<double>{1, -2, 4, -6}));
  ASSERT_TRUE(mirror_curve(s.sketch, s.circle, a, b));
  EXPECT_EQ(s.last().params, (std::vector<double>{2, -3, 1.25}));
  ASSERT_TRUE(mirror_curve(s.sketch, s.ellipse, a, b));
  EXPECT_EQ(s.last().params, (std::vector<double>{5, 0, 7, -1, 1}));
  const std::uint64_t mirrored_axis = *mirror_curve(s.sketch, s.axis, {-1, 0}, {-1, 1});
  EXPECT_TRUE(s.sketch.find_curve(mirrored_axis)->centerline);
  const std::uint64_t mirrored_projection = *mirror_curve(s.sketch, s.projected, a, b);
  EXPECT_EQ(s.sketch.find_curve(mirrored_projection)->projected_from, "");

  ASSERT_TRUE(mirror_curve(s.sketch, s.spline, a, b));
  const SketchCurve& spline = s.last();
  // Poles are stored as x, y pairs, so 3 and 5 are the y values of the second and third poles.
  // Negative zero equals zero here, so either sign passes.
  EXPECT_EQ(spline.params[3], -0.0);
  EXPECT_EQ(spline.params[5], -3.0);
  ASSERT_TRUE(spline.spline->periodic);
  EXPECT_EQ(spline.spline->fit_points, (std::vector<double>{1, 0, 3, -2}));
  EXPECT_EQ(spline.spline->fit_tangents[0].index, 1u);
  EXPECT_EQ(spline.spline->fit_tangents[0].tangent, (Vec2{1, 0}));
  // A left turn becomes a right turn in the mirror, so the signed curvature flips while the
  // tangent along the axis stays as it was.
  EXPECT_EQ(spline.spline->fit_tangents[0].curvature, -0.5);

  EXPECT_EQ(s.sketch.constraints.size(), 0u);
  EXPECT_FALSE(mirror_curve(s.sketch, 99, a, b).has_value());
}

TEST(Pattern, PlacementsOfEachInstance) {
  EXPECT_EQ(pattern_translation(10, 0, 3), translation2d(30, 0));
  const Placement2d back = pattern_translation(-10, 0, 1);
  EXPECT_EQ(back.x, -10.0);
  // -10 times the sine of 0 is negative zero in floating point, and the placement must not carry
  // that sign.
  EXPECT_FALSE(std::signbit(back.y));
  const Placement2d turned = pattern_translation(10, kHalfTurn, 1);
  EXPECT_NEAR(turned.x, back.x, 1e-12);
  EXPECT_NEAR(turned.y, back.y, 1e-12);

  // Along a path that turns a quarter: turned about the path's start first, then carried; held to
  // its orientation, only carried.
  std::optional<Placement2d> then;
  const Placement2d along = pattern_along_path({2, 1}, {1, 0}, {12, 6}, {0, 1}, false, then);
  ASSERT_TRUE(then);
  EXPECT_EQ(*then, translation2d(10, 5));
  // The quarter turn about (2, 1) takes (3, 1) to (2, 2), then the shift by (10, 5) takes it to
  // (12, 7). Shifting first would turn the point about the wrong place.
  const Vec2 moved = place_point(*then, place_point(along, {3, 1}));
  EXPECT_NEAR(moved.x, 12, 1e-12);
  EXPECT_NEAR(moved.y, 7, 1e-12);
  std::optional<Placement2d> none;
  EXPECT_EQ(pattern_along_path({2, 1}, {1, 0}, {12, 6}, {0, 1}, true, none), translation2d(10, 5));
  // With the orientation held, the returned placement is the whole move and the second one stays
  // unset.
  EXPECT_FALSE(none);

  // Four quarter turns land the instance back on its source, and it is made all the same.
  CopySketch s;
  ASSERT_TRUE(copy_curve_placed(s.sketch, s.line, pattern_rotation({7, -1}, kHalfTurn / 2, 4)));
  // Looked up after the copy is made, since adding a curve may move the sketch's storage.
  const SketchCurve& source = *s.sketch.find_curve(s.line);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(s.last().params[i], source.params[i], 1e-12);
}

TEST(Pattern, CopiesAreRigidAndKeepTheirFlags) {
  CopySketch s;
  const SketchCurve arc = test::arc_curve(0, 0, 2, degrees(350), degrees(370));
  // The arc spans the zero angle. Turned by 30 degrees it would run from 380 to 400, and the copy
  // must be brought back to 20 and 40 with its sweep intact.
  const std::uint64_t wrapped = s.sketch.add_arc(0, 0, 2, degrees(350), degrees(370), false);
  ASSERT_TRUE(copy_curve_placed(s.sketch, wrapped, rotation2d_about({0, 0}, degrees(30))));
  EXPECT_NEAR(s.last().params[3], degrees(20), 1e-12);
  EXPECT_NEAR(s.last().params[4], degrees(40), 1e-12);
  EXPECT_EQ(s.last().params[2], arc.params[2]);

  ASSERT_TRUE(copy_curve_placed(s.sketch, s.spline, rotation2d_about({0, 0}, kHalfTurn / 2)));
  const SketchCurve& spline = s.last();
  EXPECT_TRUE(spline.spline->periodic);
  EXPECT_EQ(spline.spline->multiplicities, s.sketch.find_curve(s.spline)->spline->multiplicities);
  EXPECT_NEAR(spline.spline->fit_tangents[0].tangent.x, 0, 1e-15);
  EXPECT_NEAR(spline.spline->fit_tangents[0].tangent.y, 1, 1e-15);
  // Turning does not change handedness, so the curvature keeps its sign here, though the tangent
  // turns from (1, 0) to (0, 1).
  EXPECT_EQ(spline.spline->fit_tangents[0].curvature, 0.5);

  const struct {
    std::uint64_t curve;
    // The axis was added without the construction flag, yet its copy is expected to have it along
    // with the centerline flag.
    bool construction, centerline;
  } flags[] = {{s.arc, true, false}, {s.axis, true, true}, {s.projected, false, false}};
  for (const auto& f : flags) {
    const std::optional<std::uint64_t> copy = copy_curve_placed(s.sketch, f.curve, translation2d(1, 1));
    ASSERT_TRUE(copy);
    const SketchCurve& made = *s.sketch.find_curve(*copy);
    EXPECT_EQ(made.construction, f.construction) << f.curve;
    EXPECT_EQ(made.centerline, f.centerline) << f.curve;
    EXPECT_EQ(made.projected_from, "") << f.curve;
  }
}

}  // namespace
}  // namespace kelvo::sketch
