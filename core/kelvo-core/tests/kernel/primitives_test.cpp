/*
 * Builds boxes, cylinders, spheres and tori through the kernel's make functions and checks their
 * bounds, face labels and refusals. A refused build returns an empty Solid and leaves a key, a
 * message and a kind in the KernelError passed to it. Several cases sit right at a limit or carry
 * more than one fault, which fixes where the limits lie and which fault is reported first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

using test::kNaN;

TEST(Primitives, BuildLabelledSolidsAtTheirPoints) {
  KernelError error;
  const Solid box = make_box({0, 0, 0}, 10, 20, 30, error);
  test::expect_near_box(box.bounds(), {0, 0, 0, 10, 20, 30});
  EXPECT_THAT(box.face_labels, ElementsAre("Left", "Right", "Front", "Back", "Bottom", "Top"));

  // The point is the centre of the base, not of the body: radius 5 about (1, 2) spans -4 to 6 and
  // -3 to 7, and the height runs from z = 3 up to 13. The sphere below takes its point as its
  // centre.
  const Solid cylinder = make_cylinder({1, 2, 3}, 5, 10, error);
  test::expect_near_box(cylinder.bounds(), {-4, -3, 3, 6, 7, 13});
  EXPECT_THAT(cylinder.face_labels, ElementsAre("Bottom", "Top", "Side"));

  const Solid sphere = make_sphere({0, 0, 5}, 2, error);
  test::expect_near_box(sphere.bounds(), {-2, -2, 3, 2, 2, 7});
  EXPECT_THAT(sphere.face_labels, ElementsAre("Face"));

  // The major radius exceeds the minor by a millionth, which leaves the narrowest hole tried here;
  // the torus reaches 5.000001 + 5 along x.
  const Solid torus = make_torus({0, 0, 0}, 5.000001, 5, error);
  EXPECT_EQ(torus.shape.solidity(), Solidity::solid);
  EXPECT_THAT(torus.face_labels, ElementsAre("Face"));
  EXPECT_NEAR(torus.bounds().max.x, 10.000001, 1e-6);
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(Primitives, RefuseBadSizesAndPointsInOrder) {
  // The next double after 1e7, about 2e-9 larger, so the refusal shows that the limit has no
  // slack. The limit itself still builds, as the last test shows.
  const double above_maximum = std::nextafter(1e7, 2e7);
  struct Case {
    const char* name;
    // Wrapping the build in a function puts it off until the loop, where it gets a fresh error of
    // its own.
    std::function<Solid(KernelError&)> make;
    const char* key;
    const char* starts;  // the rendered sentence's opening
    KernelError::Kind kind;
  };
  // Sizes are checked in argument order, so a box of 0, 0, -1 complains of its width. A torus has
  // its lengths checked before its radii are compared, so a minor radius of 0 is reported as too
  // short.
  const Case cases[] = {
      {"box width 0 before the others", [](KernelError& e) { return make_box({}, 0, 0, -1, e); },
       "kernel.must_be_at_least_minimum_feature", "width must be at least 1e-06 mm",
       KernelError::Kind::failed},
      {"box height NaN", [](KernelError& e) { return make_box({}, 1, 1, kNaN, e); },
       "kernel.must_be_finite_millimetres", "height must be", KernelError::Kind::failed},
      {"box corner NaN",
       [](KernelError& e) {
         return make_box({kNaN, 0, 0}, 1, 1, 1, e);
       },
       "kernel.primitive_needs_finite_point", "a box needs a corner",
       KernelError::Kind::invalid_argument},
      {"cylinder centre infinite",
       [](KernelError& e) {
         return make_cylinder({0, 0, INFINITY}, 1, 1, e);
       },
       "kernel.primitive_needs_finite_point", "a cylinder needs a base centre",
       KernelError::Kind::invalid_argument},
      {"cylinder height", [](KernelError& e) { return make_cylinder({}, 1, 0, e); },
       "kernel.must_be_at_least_minimum_feature", "height", KernelError::Kind::failed},
      {"sphere above the largest extent",
       [&](KernelError& e) { return make_sphere({}, above_maximum, e); },
       "kernel.must_be_at_most_maximum_extent", "radius must be at most 1e+07 mm",
       KernelError::Kind::failed},
      {"torus centre",
       [](KernelError& e) {
         return make_torus({0, kNaN, 0}, 5, 1, e);
       },
       "kernel.primitive_needs_finite_point", "a torus needs a centre",
       KernelError::Kind::invalid_argument},
      {"torus with equal radii", [](KernelError& e) { return make_torus({}, 5, 5, e); },
       "kernel.majorradius_must_greater_minorradius_below_hole", "majorRadius must be greater",
       KernelError::Kind::failed},
      {"torus minor radius 0 is a length fault first",
       [](KernelError& e) { return make_torus({}, 5, 0, e); },
       "kernel.must_be_at_least_minimum_feature", "minorRadius must be at least",
       KernelError::Kind::failed},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(c.make(error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_THAT(error.message, StartsWith(c.starts)) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
}

TEST(Primitives, TheLargestExtentStillBuilds) {
  KernelError error;
  const Solid sphere = make_sphere({}, 1e7, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(sphere.bounds().max.x, 1e7, 1e-3);
}

}  // namespace
}  // namespace kelvo::kernel
