#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

void expect_near(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(RigidMotion, DefaultIsTheIdentity) {
  const RigidMotion identity;
  EXPECT_EQ(RigidMotion::apply(identity, {1.5, -2.0, 3.0}), (Vec3{1.5, -2.0, 3.0}));
  EXPECT_EQ(RigidMotion::translation({1, 2, 3}).linear, identity.linear);
  EXPECT_EQ(RigidMotion::apply(RigidMotion::translation({1, 2, 3}), {1, 1, 1}), (Vec3{2, 3, 4}));
}

TEST(RigidMotion, Rotation) {
  // A zero (or unusable) axis gives no turn, whatever the angle.
  for (const Vec3& axis : {Vec3{0, 0, 0}, Vec3{NAN, 0, 1}}) {
    EXPECT_EQ(RigidMotion::rotation({1, 2, 3}, axis, 1.0), RigidMotion{});
  }
  // The axis length does not scale the turn.
  const RigidMotion quarter = RigidMotion::rotation({0, 0, 0}, {0, 0, 2}, std::numbers::pi / 2);
  expect_near(RigidMotion::apply(quarter, {1, 0, 0}), {0, 1, 0});
  expect_near(RigidMotion::apply(quarter, {0, 1, 5}), {-1, 0, 5});
  // A point on the axis stays where it is.
  const RigidMotion about_x1 = RigidMotion::rotation({1, 0, 0}, {0, 1, 1}, 0.7);
  expect_near(RigidMotion::apply(about_x1, {1, 0, 0}), {1, 0, 0});
  expect_near(RigidMotion::apply(RigidMotion::rotation({1, 0, 0}, {0, 0, 1}, std::numbers::pi),
                                 {2, 0, 0}),
              {0, 0, 0});
}

TEST(RigidMotion, ScalingAboutAPoint) {
  const RigidMotion twice = RigidMotion::scaling({1, 1, 1}, 2.0);
  EXPECT_EQ(RigidMotion::apply(twice, {1, 1, 1}), (Vec3{1, 1, 1}));
  EXPECT_EQ(RigidMotion::apply(twice, {2, 1, 1}), (Vec3{3, 1, 1}));
}

TEST(RigidMotion, BetweenFrames) {
  const PlaneFrame a{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(RigidMotion::between_frames(a, a), RigidMotion{});
  // Carries each axis of the first frame onto the same axis of the second.
  const PlaneFrame b{{10, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const RigidMotion motion = RigidMotion::between_frames(a, b);
  expect_near(RigidMotion::apply(motion, a.origin), b.origin);
  const Vec3 tip{a.origin.x + a.x_axis.x, a.origin.y + a.x_axis.y, a.origin.z + a.x_axis.z};
  expect_near(RigidMotion::apply(motion, tip), {10, 0, 1});
}

}  // namespace
}  // namespace kelvo
