// The material two bodies share as a clash report measures it, against the body `common` makes of
// the same pair and its measured volume and box.
#include <gtest/gtest.h>

#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/primitives.hpp"
#include "kernel/shared_volume.hpp"

namespace kelvo::kernel {
namespace {

Solid cube_at(double x, double y = 0) {
  KernelError error;
  return make_box({x, y, 0}, 10, 10, 10, error);
}

// The shared part can be worked out by hand: 5 x 10 x 10 = 500 for the half, 3 x 4 x 10 = 120 for
// the corner and 1000 for the same place. Cubes that only share a face have no common volume.
TEST(SharedVolume, MeasuresWhatCommonWouldMakeAndNothingOfAContact) {
  struct Case {
    const char* what;
    double x;
    double y;
    bool shares;
  };
  for (const Case& c : {Case{"half", 5, 0, true}, Case{"a corner", 7, 6, true}, Case{"the same", 0, 0, true},
                        Case{"a shared face", 10, 0, false}, Case{"apart", 30, 0, false}}) {
    SCOPED_TRACE(c.what);
    const Solid first = cube_at(0);
    const Solid second = cube_at(c.x, c.y);
    KernelError error;
    const SharedVolume shared = shared_volume(first.shape, second.shape, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(shared.shares, c.shares);
    const Solid made = common(first.shape, second.shape, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    // The body made by the boolean must agree with the flag: it is empty exactly when nothing is
    // shared.
    EXPECT_EQ(made.empty(), !c.shares);
    if (!c.shares) {
      // Exactly zero, with no tolerance. The box is not compared, as there is no body to take one
      // from.
      EXPECT_EQ(shared.volume, 0.0);
      continue;
    }
    EXPECT_NEAR(shared.volume, mass_properties(made.shape, error).volume, 1e-9);
    const Box box = made.bounds();
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(shared.box.min[axis], box.min[axis], 1e-7);
      EXPECT_NEAR(shared.box.max[axis], box.max[axis], 1e-7);
    }
  }
}

TEST(SharedVolume, ABodyWithoutGeometryIsAFailureOfTheBoolean) {
  KernelError error;
  // The second operand is a default solid with no geometry. The error alone reports this; both
  // flags stay false, so a caller has to look at the error before reading them.
  const SharedVolume shared = shared_volume(cube_at(0).shape, Solid{}.shape, error);
  EXPECT_TRUE(error.reports_failure());
  EXPECT_EQ(error.key, "kernel.boolean_needs_two_solids_them_no");
  EXPECT_FALSE(shared.shares);
  EXPECT_FALSE(shared.unmeasured);
}

}  // namespace
}  // namespace kelvo::kernel
