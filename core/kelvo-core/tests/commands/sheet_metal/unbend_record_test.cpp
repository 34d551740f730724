// What an unbend keeps on its feature for the rebend: the fold frame and the bend's six numbers in
// their slots and the body's id, read back as written; the rebend that closes it keeps nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "feature/unbend_record.hpp"
#include "document/recipe_json.hpp"
#include "geometry_family.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace {

using feature::UnbendRecord;
using feature::arc_end_frame;
using feature::flat_end_frame;
using feature::read_unbend_record;
using feature::unbend_transform;
using UnbendRecordOnItsFeature = test::GeometryFamily;

void expect_fold_axis(const Vec3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

TEST_F(UnbendRecordOnItsFeature, TheFoldFrameAndTheBendsNumbersAreKeptForTheRebend) {
  // A 100 x 50 plate of 1.5 stock bent up at x 50 with the rule's 1.5 radius and 0.42 K-factor.
  made("sketch.new", {{"plane", "XY"}});
  made("sketch.draw", {{"sketchId", "sk:1"},
                       {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 100}, {"y", 50}}}}}}});
  made("feature.base_flange",
       {{"profile", "pr:1.0"},
        {"rule", {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}}}});
  made("sketch.new", {{"plane", "XY"}});
  made("sketch.draw", {{"sketchId", "sk:2"}, {"curves", {test::sketch_line(50, -10, 50, 60)}}});
  made("feature.bend", {{"face", "fc:1.1"}, {"line", "cu:2.0"}});
  const json bend = made("query.bends", {{"bodyId", "bd:1"}})["bends"][0];
  const json unbent = made("feature.unbend", {{"bend", bend["innerFace"]}, {"face", "fc:1.1"}, {"kFactor", 0.5}});

  const doc::Feature* feature = document().find_feature(doc::parse_feature_id(unbent["featureId"].get<std::string>()));
  ASSERT_NE(feature, nullptr);
  ASSERT_TRUE(feature->transform.has_value());
  const doc::StepTransform& kept = *feature->transform;
  const double developed = std::numbers::pi / 2 * (1.5 + 0.5 * 1.5);
  const double tangent = 50 - std::numbers::pi / 2 * (1.5 + 0.42 * 1.5) / 2;
  // The tangent point where the fixed wall's top meets the arc, then the three axes: into the bend,
  // into the fold and along the axis; then the turn, the radius, the stock, the K-factor, the run and
  // the flat.
  const std::array<double, 9> frame{tangent, 25, 1.5, 1, 0, 0, 0, 0, 1};
  for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_NEAR(kept.motion.linear[i], frame[i], 1e-12) << i;
  expect_fold_axis(kept.motion.offset, 0, -1, 0);
  const std::array<double, 6> numbers{std::numbers::pi / 2, 1.5, 1.5, 0.5, 50, developed};
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_NEAR(kept.numbers[i], numbers[i], 1e-12) << i;
  EXPECT_EQ(kept.text, "bd:1");

  const UnbendRecord record = read_unbend_record(kept);
  EXPECT_EQ(unbend_transform(record), kept);
  // The moving side turns from the end of the arc, its first flat line rising along the fold, to the
  // end of the flat.
  const PlaneFrame arc_end = arc_end_frame(record);
  expect_fold_axis(arc_end.origin, tangent + 1.5, 25, 3);
  expect_fold_axis(arc_end.x_axis, 0, 0, 1);
  expect_fold_axis(arc_end.y_axis, -1, 0, 0);
  expect_fold_axis(flat_end_frame(record).origin, tangent + developed, 25, 1.5);

  const json closed = made("feature.rebend", {{"feature", unbent["featureId"]}});
  const doc::Feature* rebend = document().find_feature(doc::parse_feature_id(closed["featureId"].get<std::string>()));
  ASSERT_NE(rebend, nullptr);
  EXPECT_FALSE(rebend->transform.has_value());
  EXPECT_EQ(doc::recorded_json(rebend->arguments)["feature"], unbent["featureId"]);
}

}  // namespace
}  // namespace kelvo::bus
