// The assembly family's reply writers over real records: a joint's values and limits, the joint and
// rigid group listings, and the body references of an interference pair.
#include <gtest/gtest.h>

#include "assembly_shared.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace {

using doc::JointKind;

// Placements oc:1 and oc:2, both welded in rg:1, and an empty rg:2; jt:1 revolute from oc:1 to
// oc:2, jt:2 of a kind number no kind has, which lists as rigid.
struct Welded {
  // Declared first, so the document already exists when the constructor body fills it.
  doc::Document document{"Welded", "mm"};

  Welded() {
    for (std::uint64_t n = 1; n <= 2; ++n) {
      doc::Occurrence placement;
      placement.number = n;
      // Membership is written on the placement and not on the group. Both placements carry number
      // 1, so rg:2 has no members although it has a record of its own.
      placement.rigid_group = doc::RigidGroupNumber{1};
      document.occurrences().put(placement);
    }
    for (std::uint64_t n = 1; n <= 2; ++n) {
      doc::RigidGroup group;
      group.number = n;
      document.rigid_groups().put(group);
    }
    joint(1, JointKind::revolute);
    // The values are set through the returned reference after the joint is stored. The record
    // therefore holds three numbers, while the listing has to show none for a joint read as rigid.
    joint(2, static_cast<JointKind>(9)).values = {1, 2, 3};
  }
  // Stores the joint and then looks it up again, so the reference returned is to the document's
  // own record and not to the local `made`. Writing through it changes what the listings read.
  doc::Joint& joint(std::uint64_t number, JointKind kind) {
    doc::Joint made;
    made.number = number;
    made.type = kind;
    made.parent = doc::PlacementNumber{1};
    made.child = doc::PlacementNumber{2};
    document.joints().put(made);
    return const_cast<doc::Joint&>(*document.joints().find(number));
  }
};

TEST(AssemblyReplies, JointValuesAndLimitsHaveOneEntryPerFreedomAndNullForAnAbsentBound) {
  std::array<doc::JointLimit, 3> limits{};
  // A minimum of 0 with its flag set must come out as 0.0 and not as null: the flag decides, not
  // the number. Entry 0 has neither flag, so both its bounds are null, and entry 2 is dropped
  // because a cylindrical joint has two freedoms.
  limits[1].minimum = 0;
  limits[1].has_minimum = true;
  EXPECT_EQ(joint_limits_json(JointKind::cylindrical, limits),
            json::parse(R"([{"minimum":null,"maximum":null},{"minimum":0.0,"maximum":null}])"));
  EXPECT_EQ(joint_values_json(JointKind::planar, {1, 2, 3}), json::parse("[1.0,2.0,3.0]"));
  EXPECT_EQ(joint_values_json(JointKind::rigid, {1, 2, 3}), json::array());
  EXPECT_EQ(joint_limits_json(JointKind::rigid, limits), json::array());
}

TEST(AssemblyReplies, ListingsFollowTheRecordsAndMembersComeFromThePlacements) {
  Welded welded;
  const json joints = joints_json(welded.document);
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_EQ(joints[0]["type"], "revolute");
  // jt:1 was given no values, so its single freedom reads as the default 0.
  EXPECT_EQ(joints[0]["values"], json({0.0}));
  EXPECT_EQ(joints[0]["parent"], "oc:1");
  EXPECT_EQ(joints[0]["child"], "oc:2");
  EXPECT_EQ(joints[1]["type"], "rigid");
  EXPECT_EQ(joints[1]["values"], json::array());
  EXPECT_EQ(joints[1]["limits"], json::array());

  const json groups = rigid_groups_json(welded.document);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["occurrences"], json({"oc:1", "oc:2"}));
  EXPECT_EQ(groups[1]["occurrences"], json::array());
}

TEST(AssemblyReplies, APairNamesEachBodyWithItsPlacementAndATouchHasNoBox) {
  doc::Body placed;
  placed.id = "bd:1";
  placed.occurrence = 3;
  // No placement is set on this one, and the writer turns that into a null occurrence. The order
  // of the two bodies follows the call, as the swapped pairs below show.
  doc::Body loose;
  loose.id = "bd:2";
  EXPECT_EQ(interfering_pair_json({&placed, &loose, 12.5, Box{{0, 0, 0}, {1, 2, 3}}}),
            json::parse(R"({"bodies":[{"body":"bd:1","occurrence":"oc:3"},{"body":"bd:2","occurrence":null}],
                            "volume":12.5,
                            "boundingBox":{"min":{"x":0.0,"y":0.0,"z":0.0},"max":{"x":1.0,"y":2.0,"z":3.0}}})"));
  EXPECT_EQ(interfering_pair_json({&loose, &placed, 0.0, std::nullopt})["boundingBox"], nullptr);
  EXPECT_EQ(body_pair_json({&loose, &placed}),
            json::parse(R"({"bodies":[{"body":"bd:2","occurrence":null},{"body":"bd:1","occurrence":"oc:3"}]})"));
}

}  // namespace
}  // namespace kelvo::bus
