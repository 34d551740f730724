// The freedoms each joint kind leaves its child, in the order of a joint's values, and their words.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "assembly/joint_freedoms.hpp"

namespace kelvo::assembly {
namespace {

using doc::JointKind;

std::vector<int> codes(std::span<const JointFreedom> freedoms) {
  std::vector<int> out;
  for (JointFreedom freedom : freedoms) out.push_back(static_cast<int>(freedom));
  return out;
}

// These casts let the tests pass numbers that stand for no named kind or freedom, to see how the
// functions treat them.
JointKind kind(int value) { return static_cast<JointKind>(value); }
JointFreedom freedom(int code) { return static_cast<JointFreedom>(code); }

TEST(JointFreedoms, EveryKindInOrder) {
  // The row is the kind's number and its entries are freedom codes in the order of the joint's
  // values. Row 5, {3, 4, 0}, is a planar joint: travel along X, travel along Y, then the turn.
  // The last two rows and 255 have no freedoms.
  const std::vector<std::vector<int>> expected = {{}, {0}, {5}, {0, 5}, {0, 3}, {3, 4, 0}, {0, 1, 2}, {}, {}};
  for (int value = 0; value < 9; ++value) EXPECT_EQ(codes(joint_freedoms(kind(value))), expected[value]) << value;
  EXPECT_EQ(codes(joint_freedoms(kind(255))), std::vector<int>{});

  // Codes 0 to 2 are turns and the rest count as travels, which decides between degrees and
  // millimetres.
  for (int code = 0; code < 8; ++code) EXPECT_EQ(joint_freedom_is_turn(freedom(code)), code <= 2) << code;
  EXPECT_EQ(joint_freedom_phrase(freedom(0)), "the turn about the joint axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(1)), "the turn about the joint's Y axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(2)), "the turn about the joint's X axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(3)), "the travel along the joint's X axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(4)), "the travel along the joint's Y axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(5)), "the travel along the joint axis");
  // An unknown code falls back to the travel along the joint axis.
  EXPECT_EQ(joint_freedom_phrase(freedom(200)), "the travel along the joint axis");
}

TEST(JointFreedoms, ValueTexts) {
  struct Case {
    double value;
    int code;
    const char* text;
  };
  // The degree sign follows the number directly, while mm is set off by a space.
  for (const Case& c : {Case{30, 0, "30\u00b0"}, Case{12.5, 5, "12.5 mm"}, Case{-4, 3, "-4 mm"}, Case{0, 5, "0 mm"},
                        Case{0, 2, "0\u00b0"}, Case{0.1, 1, "0.1\u00b0"}, Case{-90, 0, "-90\u00b0"}}) {
    EXPECT_EQ(joint_value_text(c.value, freedom(c.code)), c.text) << c.value << " " << c.code;
  }
  struct Values {
    JointKind kind;
    std::array<double, 3> values;
    const char* text;
  };
  // Only as many values are written as the kind has freedoms, so the slider shows 25 and drops
  // both sevens. Rigid and unknown kinds give empty text.
  for (const Values& c : {Values{JointKind::rigid, {1, 2, 3}, ""}, Values{JointKind::slider, {25, 7, 7}, "25 mm"},
                          Values{JointKind::cylindrical, {90, 12.5, 7}, "90\u00b0, 12.5 mm"},
                          Values{JointKind::ball, {10, 0, -5}, "10\u00b0, 0\u00b0, -5\u00b0"},
                          Values{JointKind::planar, {1, 2, 3}, "1 mm, 2 mm, 3\u00b0"}, Values{kind(9), {1, 2, 3}, ""}}) {
    EXPECT_EQ(joint_values_text(c.kind, c.values), c.text) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace kelvo::assembly
