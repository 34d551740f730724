// Paths resolved, measured and sampled by arc length on real sketches and real box bodies, and the
// refusal of a path that turns at a hard corner, worded for what follows it.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry_family.hpp"
#include "modelling/path_spine.hpp"

namespace kelvo::bus {
namespace {

using test::sketch_line;

// Draws sketches, names their curves as "cu:", the sketch number and the curve's index, and passes
// those ids to `sample_path_spine`. That returns nothing on success and fills the `PathSpine`, or
// returns a refusal. The number of samples follows from `path_spine_steps`, tested first by
// itself.
const ChainRole kChainPath{"Path", "path", "chain"};

struct PathSpines : test::GeometryFamily {
  // Returns the id without its three-character prefix, "1" for "sk:1", ready to be built into
  // curve ids.
  std::string sketch_of(json curves) {
    const json made_sketch = made("sketch.new", {{"plane", "XY"}});
    const std::string id = made_sketch.value("sketchId", made_sketch.value("id", std::string()));
    made("sketch.draw", {{"sketchId", id}, {"curves", std::move(curves)}});
    return id.substr(3);
  }
};

// Steps are 48 times length over pitch: 100 at 30 gives 160, and 100 at 480 gives 10, raised to
// 16. The last case works out at 4.8e22, more than 64 bits hold, so the upper bound has to apply
// before the conversion to an integer.
TEST(PathSpineSteps, FortyEightStepsAPitchHeldBetweenSixteenAndFortyThousand) {
  const struct {
    double length;
    double pitch;
    std::uint64_t steps;
  } cases[] = {{100, 30, 160}, {100, 100, 48}, {100, 0.001, 40000}, {1, 1, 48}, {100, 480, 16}, {1e9, 1e-12, 40000}};
  for (const auto& c : cases) EXPECT_EQ(path_spine_steps(c.length, c.pitch), c.steps) << c.length << " " << c.pitch;
}

TEST_F(PathSpines, APathIsSampledEvenlyFromItsStartAndAShortOneOnlyMeasured) {
  const std::string line = sketch_of({sketch_line(0, 0, 100, 0)});
  PathSpine spine;
  ASSERT_FALSE(sample_path_spine(document(), {"cu:" + line + ".0"}, kChainPath, "chain", 30, spine));
  EXPECT_FALSE(spine.closed);
  EXPECT_NEAR(spine.length, 100, 1e-9);
  // 160 steps have 161 ends, so both ends of the path are sampled.
  ASSERT_EQ(spine.samples.size(), 161u);
  for (std::size_t i = 0; i < spine.samples.size(); ++i) {
    EXPECT_NEAR(spine.samples[i].x, 100.0 * static_cast<double>(i) / 160.0, 1e-9) << i;
    EXPECT_NEAR(spine.samples[i].y, 0.0, 1e-9) << i;
  }
  PathSpine longer_pitch;
  // The pitch is longer than the path: the length is filled in but `samples` stays empty, so check
  // before reading its front.
  ASSERT_FALSE(sample_path_spine(document(), {"cu:" + line + ".0"}, kChainPath, "chain", 1000, longer_pitch));
  EXPECT_NEAR(longer_pitch.length, 100, 1e-9);
  EXPECT_TRUE(longer_pitch.samples.empty());

  const std::string circle = sketch_of({{{"type", "circle"}, {"center", {{"x", 0}, {"y", 0}}}, {"radius", 5}}});
  PathSpine ring;
  ASSERT_FALSE(sample_path_spine(document(), {"cu:" + circle + ".0"}, kChainPath, "chain", 1, ring));
  EXPECT_TRUE(ring.closed);
  EXPECT_NEAR(ring.length, 10 * M_PI, 1e-6);
  // A closed path repeats its start as its last sample.
  const Vec3& first = ring.samples.front();
  const Vec3& last = ring.samples.back();
  EXPECT_NEAR(std::hypot(first.x - last.x, first.y - last.y), 0.0, 1e-7);

  const std::string corner = sketch_of({sketch_line(0, 0, 50, 0), sketch_line(50, 0, 50, 50)});
  for (const char* follower : {"chain", "rim"}) {
    PathSpine turned;
    const std::optional<Outcome> refused = sample_path_spine(
        document(), {"cu:" + corner + ".0", "cu:" + corner + ".1"}, kChainPath, follower, 10, turned);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.messageMark->id, "chain_path.hard_corner");
    // The corner lies 50 along the path, where the first line ends.
    EXPECT_EQ(refused->error.messageArgs["station"], "50");
    EXPECT_EQ(refused->error.message.substr(0, 8), std::string(follower) == "chain" ? "A chain " : "A matche");
  }
}

}  // namespace
}  // namespace kelvo::bus
