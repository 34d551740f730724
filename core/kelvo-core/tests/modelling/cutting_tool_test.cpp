// How far a profile's fence reaches: clean through the body being cut, wherever the sketch lies.
#include <gtest/gtest.h>

#include "modelling/cutting_tool.hpp"

namespace kelvo::bus {
namespace {

TEST(CuttingTool, FenceReachesPastTheBodyOnBothSides) {
  struct Case {
    const char* what;
    Box box;
    Vec3 origin;
    Vec3 normal;
    double lo;
    double hi;
  };
  const std::vector<Case> cases = {
      // Corners 40 to 60 mm along the normal: a margin of 2 + 10 mm each way.
      {"far from the sketch", {{0, 0, 40}, {10, 10, 60}}, {0, 0, 0}, {0, 0, 1}, 28, 72},
      {"astride the sketch", {{-3, -3, -5}, {3, 3, 5}}, {0, 0, 0}, {0, 0, 1}, -16, 16},
      {"behind a reversed normal", {{0, 0, 40}, {10, 10, 60}}, {0, 0, 0}, {0, 0, -1}, -72, -28},
      {"a plane off the origin", {{0, 0, 0}, {10, 20, 30}}, {5, 0, 0}, {1, 0, 0}, -16, 16},
      {"no shape at all", {}, {0, 0, 0}, {0, 0, 1}, -10, 10},
  };
  for (const Case& c : cases) {
    const FenceReach reach = fence_reach(c.box, c.origin, c.normal);
    EXPECT_DOUBLE_EQ(reach.lo, c.lo) << c.what;
    EXPECT_DOUBLE_EQ(reach.hi, c.hi) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::bus
