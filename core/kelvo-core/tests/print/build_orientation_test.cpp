// The poses a closed mesh may print in: the six axes of a box ranked by contact, a load that puts
// the layers along it, support under a ceiling, and a flat face that stands at an angle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "print/build_orientation.hpp"
#include "print_mesh_shapes.hpp"

namespace kelvo::print {
namespace {

using test_shapes::add_box;
using test_shapes::box_mesh;

// Feeds box meshes to search_print_poses and checks the order and figures of the poses that come
// back, then how pose_rank_key turns a pose into integers. A pose is an up direction in the
// model's own coordinates; contact, height, support and the move follow from it, so the expected
// values can be worked out from the box sizes. Vectors are compared here by component, to 1e-12.
void expect_near(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(BuildOrientation, ABoxStandsOnItsLargestSidesFirst) {
  const PoseSearch search = search_print_poses(box_mesh({0, 0, 0}, {20, 10, 5}), {});
  EXPECT_NEAR(search.volume, 1000, 1e-9);
  EXPECT_NEAR(search.surfaceArea, 700, 1e-9);
  ASSERT_EQ(search.poses.size(), 6u) << "every face lies along an axis: no face candidate";
  // Ranked by contact: 20 × 10 = 200 on Z, 20 × 5 = 100 on Y, 10 × 5 = 50 on X. The two directions
  // of an axis tie, and the positive one comes first.
  const Vec3 ups[] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
  const double contact[] = {200, 200, 100, 100, 50, 50};
  const double height[] = {5, 5, 10, 10, 20, 20};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const PrintPose& pose = search.poses[i];
    expect_near(pose.up, ups[i]);
    EXPECT_FALSE(pose.fromFace);
    EXPECT_NEAR(pose.contactArea, contact[i], 1e-9);
    EXPECT_NEAR(pose.height, height[i], 1e-12);
    EXPECT_EQ(pose.supportVolume, 0);
    EXPECT_EQ(pose.overhangArea, 0);
    EXPECT_FALSE(pose.hasLoadAcross);
  }
  EXPECT_TRUE(search.poses[0].asModelled);
  EXPECT_FALSE(search.poses[0].hasMove);
  const PrintPose& upside_down = search.poses[1];
  EXPECT_TRUE(upside_down.hasMove);
  // Any axis across Z would turn the box over; the search settles on X, through the box's centre.
  expect_near(upside_down.moveDirection, {1, 0, 0});
  expect_near(upside_down.moveOrigin, {10, 5, 2.5});
  EXPECT_EQ(upside_down.moveAngle, 180);
}

TEST(BuildOrientation, ALoadPutsTheLayersAlongIt) {
  OrientationOptions options;
  options.load = {0, 0, 1};
  options.hasLoad = true;
  const PoseSearch search = search_print_poses(box_mesh({0, 0, 0}, {20, 10, 5}), options);
  ASSERT_EQ(search.poses.size(), 6u);
  // With the load along Z, an up along X or Y has no part of it across the layers. Those four go
  // ahead of the Z poses despite their smaller contact, and Y leads with 100 against 50.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(search.poses[i].loadAcross, 0) << i;
  expect_near(search.poses[0].up, {0, 1, 0});
  expect_near(search.poses[4].up, {0, 0, 1});
  EXPECT_EQ(search.poses[4].loadAcross, 1);
}

TEST(BuildOrientation, SupportIsAColumnUnderEveryCeiling) {
  mesh::Triangles table;
  add_box(table, {0, 0, 0}, {10, 10, 1});
  add_box(table, {0, 0, 10}, {10, 10, 11});  // its underside: 100 mm2, 10 mm above the plate
  const PoseSearch search = search_print_poses(table, {});
  const auto modelled = std::find_if(search.poses.begin(), search.poses.end(), [](const PrintPose& p) { return p.asModelled; });
  ASSERT_NE(modelled, search.poses.end());
  // The column is measured down to the plate, 100 × 10 = 1000, not to the lower slab's top 9 mm
  // below.
  EXPECT_NEAR(modelled->supportVolume, 1000, 1e-9);
  EXPECT_NEAR(modelled->overhangArea, 100, 1e-9);
  EXPECT_NEAR(modelled->contactArea, 100, 1e-9);
}

TEST(BuildOrientation, AFlatFaceAtAnAngleIsACandidate) {
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  mesh::Triangles tilted;
  // The turn leaves the two X faces on their axis, hence four new candidates and not six. It
  // carries +Z to (0, -s, c), the up searched for below, and 30 degrees about -X brings that back
  // upright.
  add_box(tilted, {0, 0, 0}, {20, 10, 5}, false, {1, 0, 0, 0, c, -s, 0, s, c});  // 30 degrees about X
  const PoseSearch search = search_print_poses(tilted, {});
  ASSERT_EQ(search.poses.size(), 10u) << "six axes, and four faces off every axis";
  const auto standing = std::find_if(search.poses.begin(), search.poses.end(), [&](const PrintPose& p) {
    return p.fromFace && std::abs(p.up.y - -s) < 1e-12 && std::abs(p.up.z - c) < 1e-12;
  });
  ASSERT_NE(standing, search.poses.end()) << "standing on the face whose normal is 30 degrees from -Z";
  EXPECT_NEAR(standing->moveAngle, 30, 1e-9);
  expect_near(standing->moveDirection, {-1, 0, 0});
  EXPECT_NEAR(standing->contactArea, 200, 1e-9);
  EXPECT_TRUE(search.poses[0].fromFace) << "a face to stand on beats every tilted axis";
}

TEST(BuildOrientation, NoVolumeNoPosesAndKeysThatHoldAnySize) {
  mesh::Triangles flat = box_mesh({0, 0, 0}, {10, 10, 0});
  EXPECT_TRUE(search_print_poses(flat, {}).poses.empty());
  EXPECT_TRUE(search_print_poses({}, {}).poses.empty());
  PrintPose huge;
  // A double of this size does not fit in 64 bits, and converting it directly is undefined in C++,
  // so the key has to stop at the largest value.
  huge.supportVolume = 1e300;
  huge.height = 1e300;
  const PoseRankKey key = pose_rank_key(huge, 1, 1);
  EXPECT_EQ(key[1], std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(key[3], std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace kelvo::print
