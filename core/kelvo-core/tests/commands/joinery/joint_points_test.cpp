// Points in the joints' replies and refusals: rounding noise and a negative zero written as 0.
#include <gtest/gtest.h>

#include "joinery_commands.hpp"

namespace kelvo::bus {
namespace {

TEST(Point3ToJsonZeroed, NoiseBelowATrillionthIsWrittenAsZero) {
  const json zeroed = point3_to_json_zeroed({3e-13, -0.0, 2e-12});
  EXPECT_EQ(zeroed, (json{{"x", 0}, {"y", 0}, {"z", 2e-12}}));
  EXPECT_FALSE(std::signbit(zeroed["y"].get<double>()));
  EXPECT_EQ(zeroed.dump(), R"({"x":0.0,"y":0.0,"z":2e-12})");
  EXPECT_EQ(point3_to_json_zeroed({-1e-12, 1, -2.5}), (json{{"x", -1e-12}, {"y", 1}, {"z", -2.5}}));
}

}  // namespace
}  // namespace kelvo::bus
