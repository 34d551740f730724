// A closed block hollowed where it stands: the wall inward, outward or half each way, the old skin
// kept whole inward and the new one turned to face the void, and each refusal before any skin is
// joined.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "mesh/mesh_hollow.hpp"
#include "mesh/mesh_probe.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"

namespace kelvo::mesh {
namespace {

constexpr std::uint64_t kRoomy = 5000000;

TEST(MeshHollow, TheWallGoesInOutOrHalfEachWayAroundASealedVoid) {
  const Triangles cube = test::block({0, 0, 0}, {20, 20, 20});
  const MeshHollow inward = hollow_mesh(cube, 2, HollowSide::inward, std::nullopt, kRoomy);
  ASSERT_EQ(inward.status, MeshHollowStatus::hollowed) << inward.reason.text;
  EXPECT_DOUBLE_EQ(inward.volume_before, 8000);
  EXPECT_LE(inward.edge_length, 1) << "half the wall, or finer";
  // The old skin first, exactly as it was; the void a 16 mm cube, give or take the sampling.
  EXPECT_EQ(std::vector<double>(inward.joined.positions.begin(), inward.joined.positions.begin() + 24), cube.positions);
  EXPECT_NEAR(inward.void_volume, 16 * 16 * 16, 16 * 16 * 16 * 0.02);
  EXPECT_TRUE(test::count_surface(inward.joined.positions, inward.joined.triangles).closed_oriented);
  EXPECT_NEAR(test::enclosed_volume(inward.joined), 8000 - inward.void_volume, 1e-6 * 8000);

  // Grown outward, the old skin becomes the void's; half each way, neither skin is the old one.
  const MeshHollow outward = hollow_mesh(cube, 2, HollowSide::outward, std::nullopt, kRoomy);
  ASSERT_EQ(outward.status, MeshHollowStatus::hollowed) << outward.reason.text;
  EXPECT_DOUBLE_EQ(outward.void_volume, 8000);
  EXPECT_GT(test::enclosed_volume(outward.joined), 0);
  const Box grown = mesh_box(outward.joined);
  EXPECT_NEAR(grown.max.x, 22, 0.05);
  const MeshHollow middle = hollow_mesh(cube, 2, HollowSide::middle, 0.25, kRoomy);
  ASSERT_EQ(middle.status, MeshHollowStatus::hollowed) << middle.reason.text;
  EXPECT_EQ(middle.edge_length, 0.25);
  EXPECT_NEAR(middle.void_volume, 18 * 18 * 18, 18 * 18 * 18 * 0.02);
  EXPECT_NEAR(mesh_box(middle.joined).max.x, 21, 0.05);
}

TEST(MeshHollow, EachRefusalComesBeforeAnySkinIsJoined) {
  const Triangles cube = test::block({0, 0, 0}, {20, 20, 20});
  const Triangles huge = test::block({0, 0, 0}, {5000, 5000, 5000});
  const struct {
    const char* what;
    Triangles skin;
    double thickness;
    HollowSide side;
    std::optional<double> edge;
    std::uint64_t most;
    MeshHollowStatus status;
  } cases[] = {
      {"triangles facing in", test::turned_over(cube), 2, HollowSide::inward, std::nullopt, kRoomy,
       MeshHollowStatus::faces_inward},
      {"an edge coarser than half a middle wall", cube, 2, HollowSide::middle, 1.5, kRoomy,
       MeshHollowStatus::edge_coarser_than_wall},
      {"an edge finer than the budget samples", cube, 2, HollowSide::inward, 0.01, kRoomy,
       MeshHollowStatus::edge_too_fine},
      {"a wall too thin for the body's size", huge, 1, HollowSide::inward, std::nullopt, kRoomy,
       MeshHollowStatus::too_large_for_wall},
      {"a wall thicker than half the block", cube, 11, HollowSide::inward, std::nullopt, kRoomy,
       MeshHollowStatus::no_inside_left},
      {"more triangles than the most", cube, 2, HollowSide::inward, 0.5, 100, MeshHollowStatus::too_many_triangles},
  };
  for (const auto& c : cases) {
    const MeshHollow hollow = hollow_mesh(c.skin, c.thickness, c.side, c.edge, c.most);
    EXPECT_EQ(hollow.status, c.status) << c.what << ": " << hollow.reason.text;
    EXPECT_TRUE(hollow.joined.triangles.empty()) << c.what;
    if (c.status == MeshHollowStatus::edge_too_fine) {
      EXPECT_GT(hollow.fitting, 0.01);
    }
    if (c.status == MeshHollowStatus::too_large_for_wall) {
      EXPECT_GT(hollow.edge_length, hollow.finest);
    }
    if (c.status == MeshHollowStatus::too_many_triangles) {
      EXPECT_GT(hollow.triangles, 100u);
    }
  }
}

}  // namespace
}  // namespace kelvo::mesh
