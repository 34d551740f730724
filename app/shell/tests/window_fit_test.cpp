#include "window_fit.hpp"

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

TEST(WindowFit, ShrinksToTheWorkAreaButNotBelowTheMinimum) {
  struct Case {
    PixelSize work;
    double scale;
    PixelSize outer;
    PixelSize inner;
    std::optional<PixelSize> fitted;
  };
  const PixelSize minimum{656, 400};
  const Case cases[] = {
      // A laptop screen with a taskbar: the frame is kept out of the room left.
      {{1366, 728}, 1.0, {1456, 939}, {1440, 900}, PixelSize{1318, 657}},
      // A tiny work area: the minimum wins even though it exceeds the screen.
      {{600, 400}, 1.0, {1456, 939}, {1440, 900}, PixelSize{656, 400}},
      // Room enough: nothing to change.
      {{1920, 1040}, 1.0, {1456, 939}, {1440, 900}, std::nullopt},
      // Only one dimension too large: the other keeps its size.
      {{1920, 900}, 1.0, {1456, 939}, {1440, 900}, PixelSize{1440, 829}},
      // At scale 1.5 the minimum is 984 x 600 physical pixels.
      {{1000, 700}, 1.5, {2160, 1350}, {2160, 1350}, PixelSize{984, 668}},
      // Work area smaller than the margin and a frame reported smaller than the client area.
      {{20, 20}, 2.0, {10, 10}, {2880, 1800}, PixelSize{1312, 800}},
  };
  for (const Case& c : cases) {
    std::optional<PixelSize> fitted = fitted_inner_size({c.work, c.scale, c.outer, c.inner, minimum});
    ASSERT_EQ(fitted.has_value(), c.fitted.has_value()) << c.work.width << "x" << c.work.height;
    if (fitted) {
      EXPECT_EQ(fitted->width, c.fitted->width) << c.work.width << "x" << c.work.height;
      EXPECT_EQ(fitted->height, c.fitted->height) << c.work.width << "x" << c.work.height;
    }
  }
}

TEST(WindowFit, AMinimumNotConfiguredCountsAsZero) {
  EXPECT_EQ(fitted_inner_size({{100, 100}, 1.0, {500, 500}, {500, 500}, {0, 0}}), (PixelSize{68, 68}));
}

}  // namespace
}  // namespace kelvo::shell
