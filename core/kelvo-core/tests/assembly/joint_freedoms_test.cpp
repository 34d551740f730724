// The freedoms each joint kind leaves its child, in the order of a joint's values, and their words.
#include <gtest/gtest.h>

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

JointKind kind(int value) { return static_cast<JointKind>(value); }
JointFreedom freedom(int code) { return static_cast<JointFreedom>(code); }

TEST(JointFreedoms, EveryKindInOrder) {
  const std::vector<std::vector<int>> expected = {{}, {0}, {5}, {0, 5}, {0, 3}, {3, 4, 0}, {0, 1, 2}, {}, {}};
  for (int value = 0; value < 9; ++value) EXPECT_EQ(codes(joint_freedoms(kind(value))), expected[value]) << value;
  EXPECT_EQ(codes(joint_freedoms(kind(255))), std::vector<int>{});

  for (int code = 0; code < 8; ++code) EXPECT_EQ(joint_freedom_is_turn(freedom(code)), code <= 2) << code;
  EXPECT_EQ(joint_freedom_phrase(freedom(0)), "the turn about the joint axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(1)), "the turn about the joint's Y axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(2)), "the turn about the joint's X axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(3)), "the travel along the joint's X axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(4)), "the travel along the joint's Y axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(5)), "the travel along the joint axis");
  EXPECT_EQ(joint_freedom_phrase(freedom(200)), "the travel along the joint axis");
}

}  // namespace
}  // namespace kelvo::assembly
