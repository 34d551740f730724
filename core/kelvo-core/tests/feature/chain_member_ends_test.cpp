// The ends of one chain member in its direction of travel: straight runs and arcs both ways, and
// the members too short, too small or of a kind that has no ends.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

#include "feature/chain_member_ends.hpp"

namespace kelvo::feature {
namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

// Kind 0 is a straight run. The points keep their stored order whichever way it is travelled;
// forward = false means going from second to first.
TravelledMember straight_member(Vec2 first, Vec2 second, bool forward) {
  return {.kind = 0, .forward = static_cast<std::uint8_t>(forward), .first = first, .second = second};
}

// Kind 2 is an arc, with angles in radians from the x axis. Forward goes from first_angle to
// second_angle, and backward covers the same arc the other way.
TravelledMember arc_member(Vec2 centre, double radius, double first_angle, double second_angle, bool forward) {
  return {.kind = 2,
          .forward = static_cast<std::uint8_t>(forward),
          .centre = centre,
          .radius = radius,
          .first_angle = first_angle,
          .second_angle = second_angle};
}

// The tolerance is needed because the cosine of a rounded pi / 2 is not exactly 0, so an arc's end
// is off by a tiny amount.
void expect_vec2(Vec2 actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
}

TEST(ChainMemberEnds, RunsAndArcsAnswerTheirEndsInTheDirectionOfTravel) {
  struct Case {
    const char* name;
    TravelledMember member;
    MemberEnds expected;
  };
  // The expected values are start, start direction, end, end direction, length, straight and
  // valid. Travelled backward, the arc starts at (0, 5) heading (1, 0) and ends at (5, 0) heading
  // (0, -1): the ends swap and both directions turn round, while the length stays a positive 5 *
  // pi / 2.
  const std::vector<Case> cases = {
      {"run forward", straight_member({0, 0}, {10, 0}, true), {{0, 0}, {1, 0}, {10, 0}, {1, 0}, 10, true, true}},
      {"run backward", straight_member({0, 0}, {10, 0}, false), {{10, 0}, {-1, 0}, {0, 0}, {-1, 0}, 10, true, true}},
      {"arc forward", arc_member({0, 0}, 5, 0, kHalfPi, true), {{5, 0}, {0, 1}, {0, 5}, {-1, 0}, 5 * kHalfPi, false, true}},
      {"arc backward", arc_member({0, 0}, 5, 0, kHalfPi, false), {{0, 5}, {1, 0}, {5, 0}, {0, -1}, 5 * kHalfPi, false, true}},
      {"arc off the origin", arc_member({3, 4}, 5, 0, kHalfPi, true),
       {{8, 4}, {0, 1}, {3, 9}, {-1, 0}, 5 * kHalfPi, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemberEnds ends = chain_member_ends(c.member);
    expect_vec2(ends.start, c.expected.start, "start");
    expect_vec2(ends.start_direction, c.expected.start_direction, "start direction");
    expect_vec2(ends.end, c.expected.end, "end");
    expect_vec2(ends.end_direction, c.expected.end_direction, "end direction");
    EXPECT_DOUBLE_EQ(ends.length, c.expected.length);
    EXPECT_EQ(ends.straight, c.expected.straight);
    EXPECT_TRUE(ends.valid);
  }
}

TEST(ChainMemberEnds, MembersWithoutEndsAnswerTheAllZeroResult) {
  TravelledMember other_kind = straight_member({0, 0}, {10, 0}, true);
  // The points still describe a good run of 10, so the kind alone makes this member have no ends.
  other_kind.kind = 1;
  // A quarter turn does not save an arc whose radius is 1e-6, nor does a radius of 5 save a sweep
  // of 1e-7, which is an arc only 5e-7 long.
  const std::vector<std::pair<const char*, TravelledMember>> cases = {
      {"run 1e-7 long", straight_member({1, 1}, {1 + 1e-7, 1}, true)},
      {"run of a not-a-number point", straight_member({0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, true)},
      {"arc of tiny radius", arc_member({0, 0}, 1e-6, 0, kHalfPi, true)},
      {"arc of no sweep", arc_member({0, 0}, 5, 1, 1 + 1e-7, false)},
      {"another kind", other_kind},
  };
  for (const auto& [name, member] : cases) {
    SCOPED_TRACE(name);
    const MemberEnds ends = chain_member_ends(member);
    for (const Vec2 v : {ends.start, ends.start_direction, ends.end, ends.end_direction}) {
      // NaN compares unequal to everything, so this also shows that the bad point's coordinates do
      // not leak into the result.
      EXPECT_EQ(v.x, 0.0);
      EXPECT_EQ(v.y, 0.0);
    }
    EXPECT_EQ(ends.length, 0.0);
    EXPECT_FALSE(ends.straight);
    EXPECT_FALSE(ends.valid);
  }
}

}  // namespace
}  // namespace kelvo::feature
