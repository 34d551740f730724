// feature.hole on a sketch whose stored plane has lost its normal, which no client can ask for
// over the bus: the holes have no axis to be drilled along, and the document is left as it was.
#include <gtest/gtest.h>

#include "geometry_family.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace {

using HoleOnBrokenPlane = test::GeometryFamily;

TEST_F(HoleOnBrokenPlane, ASketchPlaneWithoutANormalNamesNoAxis) {
  made("sketch.new", {{"plane", "XY"}});
  made("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "point"}, {"start", {{"x", 1}, {"y", 2}}}}}}});
  std::optional<sketch::Sketch> broken = document().copy_sketch(doc::SketchNumber{1});
  ASSERT_TRUE(broken);
  broken->support.frame.normal = {0, 0, 0};
  ASSERT_TRUE(document().edit_sketch(std::move(*broken), {.command = "test.break", .label = "Break"}));
  const std::uint64_t revision = document().revision();

  const Outcome refused = run("feature.hole", {{"points", {"cu:1.0"}}, {"diameter", 5}, {"depth", -4}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(wire_code(refused.error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(refused.error.messageMark->id, "sketch.sketch_plane_names_axis");
  EXPECT_EQ(refused.error.message, "The sketch's plane names no axis to drill along.");
  EXPECT_EQ(document().revision(), revision);
}

}  // namespace
}  // namespace kelvo::bus
