// How the mounting and recognition reads write a round feature: every length held to 1e-9 mm and
// every direction to 1e-12, never a negative zero, and the hole and boss fields kept apart.
#include <gtest/gtest.h>

#include "document/body.hpp"
#include "mounting_replies.hpp"

namespace kelvo::bus {
namespace {

doc::Body numbered_body() {
  doc::Body body;
  body.id = "bd:3";
  body.number = 3;
  return body;
}

TEST(MountingReplies, NumbersAreSnappedToTheirStepsWithoutANegativeZero) {
  const doc::Body body = numbered_body();
  analysis::RoundFeature hole;
  hole.face = 4;
  hole.hole = true;
  hole.diameter = 6.0000000001;
  hole.direction = {0.7071067811865476, 0.7071067811865476, -1e-13};
  hole.start = {-1e-10, 2.5000000004, 0};
  hole.end = {1, 1, 0};
  hole.length = 1.4142135623730951;
  hole.openings = {{7, {-0.0, 3, 4}}};
  hole.stands_on = {{8, {1, 1, 0}}};
  hole.through = false;
  const json written = round_feature_to_json(body, hole);
  EXPECT_EQ(written,
            json({{"face", "fc:3.4"},
                  {"diameter", 6},
                  {"direction", {{"x", 0.707106781187}, {"y", 0.707106781187}, {"z", 0}}},
                  {"start", {{"x", 0}, {"y", 2.5}, {"z", 0}}},
                  {"end", {{"x", 1}, {"y", 1}, {"z", 0}}},
                  {"depth", 1.414213562},
                  {"openings", {{{"face", "fc:3.7"}, {"at", {{"x", 0}, {"y", 3}, {"z", 4}}}}}},
                  {"through", false}}));
  EXPECT_EQ(written.dump().find("-0"), std::string::npos);

  analysis::RoundFeature boss = hole;
  boss.hole = false;
  const json pin = round_feature_to_json(body, boss);
  EXPECT_FALSE(pin.contains("depth") || pin.contains("openings") || pin.contains("through"));
  EXPECT_EQ(pin["height"], 1.414213562);
  EXPECT_EQ(pin["standsOn"], json::array({{{"face", "fc:3.8"}, {"at", {{"x", 1}, {"y", 1}, {"z", 0}}}}}));
  EXPECT_EQ(face_contacts_to_json(body, {}), json::array());
}

}  // namespace
}  // namespace kelvo::bus
