// feature.revolve in process, for the refusals no client can reach through sketch.draw and the
// schema: an axis line that a later edit shrank to a point, and a profile list longer than one.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "document/document.hpp"
#include "geometry_family.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace {

// A 10 mm square (cu:1.0 .. cu:1.3) beside an ordinary line cu:1.4, and a second square cu:1.5 ..
// cu:1.8 apart from the first.
struct RevolveInProcess : test::GeometryFamily {
  RevolveInProcess() {
    made("sketch.new", {{"plane", "XY"}});
    made("sketch.draw",
         {{"sketchId", "sk:1"},
          {"curves",
           {{{"type", "rectangle"}, {"start", {{"x", 20}, {"y", 0}}}, {"end", {{"x", 30}, {"y", 10}}}},
            test::sketch_line(0, 0, 0, 10),
            {{"type", "rectangle"}, {"start", {{"x", 40}, {"y", 0}}}, {"end", {{"x", 50}, {"y", 10}}}}}}});
  }

  json refusal_of(const json& args, bool past_the_schema) {
    const CommandDef& revolve = *registry.find("feature.revolve");
    Context call = context(args);
    const Outcome outcome = past_the_schema ? revolve.handler(call) : run("feature.revolve", args);
    EXPECT_FALSE(outcome.ok) << outcome.result;
    return outcome.error.to_json();
  }
};

TEST_F(RevolveInProcess, AnAxisShrunkToAPointAndSeveralProfilesAreRefused) {
  sketch::Sketch shrunk = *document().copy_sketch(doc::SketchNumber{1});
  ASSERT_TRUE(shrunk.set_curve_params(4, {0, 0, 0.0000005, 0}));
  ASSERT_TRUE(document().edit_sketch(std::move(shrunk), {.command = "test.shrink", .label = "Shrink"}));
  const json quarter = {{"end", {{"angle", 90}}}};

  const json short_axis = refusal_of({{"profiles", {"pr:1.0"}}, {"axis", "cu:1.4"}, {"extent", quarter}}, false);
  EXPECT_EQ(short_axis["messageId"], "sketch.revolve_axis_too_short");
  EXPECT_EQ(short_axis["messageArgs"], json({{"axis", "cu:1.4"}, {"minimum", "0.000001"}}));
  EXPECT_EQ(short_axis["message"], "Axis cu:1.4 is too short to define an axis of revolution.");

  const json two = refusal_of({{"profiles", {"pr:1.0", "pr:1.1"}}, {"axis", "cu:1.4"}, {"extent", quarter}}, true);
  EXPECT_EQ(two["messageId"], "sketch.build_revolves_profile_per");
  EXPECT_EQ(two["messageArgs"], json({{"count", 2}}));
}

}  // namespace
}  // namespace kelvo::bus
