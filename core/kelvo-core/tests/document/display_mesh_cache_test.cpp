#include <gtest/gtest.h>

#include "document/display_mesh_cache.hpp"

namespace kelvo::doc {
namespace {

// A mesh of `positions` position numbers, as many normals, and nothing else: 16 bytes a number.
DisplayMesh mesh_of(std::size_t positions) {
  DisplayMesh mesh;
  mesh.positions.assign(positions, 1.0);
  mesh.normals.assign(positions, 0.0);
  return mesh;
}

TEST(DisplayMeshCache, CountsHitsAndMissesByTheWholeKey) {
  DisplayMeshCache cache;
  EXPECT_EQ(cache.get({"bd:1", 4, 64}), nullptr);
  DisplayMesh stored = mesh_of(3);
  stored.indices = {0, 0, 0};
  stored.faceTriangleCounts = {1};
  cache.put({"bd:1", 4, 64}, stored);
  EXPECT_EQ(cache.total, 8u * 3 + 8 * 3 + 4 * 3 + 4);
  const auto hit = cache.get({"bd:1", 4, 64});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(*hit, stored);
  // Another density, another revision of the geometry, or another body each miss.
  EXPECT_EQ(cache.get({"bd:1", 4, 32}), nullptr);
  EXPECT_EQ(cache.get({"bd:1", 5, 64}), nullptr);
  EXPECT_EQ(cache.get({"bd:12", 4, 64}), nullptr);
  EXPECT_EQ(cache.hits, 1u);
  EXPECT_EQ(cache.misses, 4u);
  EXPECT_EQ(cache.clock, 2u) << "a store and a hit";
}

TEST(DisplayMeshCache, ReplacesUnderTheSameKeyInPlace) {
  DisplayMeshCache cache;
  cache.put({"bd:1", 1, 64}, mesh_of(3));
  cache.put({"bd:2", 1, 64}, mesh_of(3));
  const auto handed_out = cache.get({"bd:1", 1, 64});
  cache.put({"bd:1", 1, 64}, mesh_of(30));
  ASSERT_EQ(cache.entries.size(), 2u);
  EXPECT_EQ(cache.entries[0].body_id, "bd:1");
  EXPECT_EQ(cache.entries[0].bytes, 480u);
  EXPECT_EQ(cache.total, 480u + 48u);
  EXPECT_EQ(handed_out->positions.size(), 3u) << "a mesh handed out stays as it was";
}

TEST(DisplayMeshCache, EvictsTheLeastRecentlyUsedUntilANewMeshFits) {
  DisplayMeshCache cache;
  cache.budget = 160;
  cache.put({"A", 1, 64}, mesh_of(3));  // 48 bytes each
  cache.put({"B", 1, 64}, mesh_of(3));
  cache.put({"C", 1, 64}, mesh_of(3));
  cache.get({"A", 1, 64});
  const auto ids = [&cache] {
    std::vector<std::string> names;
    for (const DisplayMeshCacheEntry& entry : cache.entries) names.push_back(entry.body_id);
    return names;
  };
  cache.put({"D", 1, 64}, mesh_of(3));  // 192 > 160: B goes
  EXPECT_EQ(ids(), (std::vector<std::string>{"A", "C", "D"}));
  cache.put({"E", 1, 64}, mesh_of(6));  // 96 more: C, then A go
  EXPECT_EQ(ids(), (std::vector<std::string>{"D", "E"}));
  EXPECT_EQ(cache.total, 144u);

  // Larger than the whole budget: everything else goes, and it is stored anyway.
  cache.put({"F", 1, 64}, mesh_of(30));
  EXPECT_EQ(ids(), std::vector<std::string>{"F"});
  EXPECT_GT(cache.total, cache.budget);
  cache.put({"G", 1, 64}, mesh_of(3));
  EXPECT_EQ(ids(), std::vector<std::string>{"G"});
}

}  // namespace
}  // namespace kelvo::doc
