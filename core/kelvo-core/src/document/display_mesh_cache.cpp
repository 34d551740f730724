/*
 * Keeps display meshes in memory under a byte budget and drops the least recently used first. A
 * lookup and a store both stamp the entry from one rising clock, which sets the eviction order.
 * Meshes are handed out as shared pointers, so one still in use outlives its entry.
 */
#include "document/display_mesh_cache.hpp"

#include <algorithm>

namespace kelvo::doc {

namespace {

bool entry_has_key(const DisplayMeshCacheEntry& entry, const DisplayMeshKey& key) {
  return entry.segments == key.segments && entry.change_stamp == key.change_stamp && entry.body_id == key.body_id;
}

}  // namespace

// Widens the counts to 64 bits before multiplying. With 9 positions, 9 normals, 3 indices and 1
// face count the result is 8 * 18 + 4 * 4 = 160.
std::uint64_t display_mesh_bytes(const DisplayMesh& mesh) {
  return 8 * (static_cast<std::uint64_t>(mesh.positions.size()) + mesh.normals.size()) +
         4 * (static_cast<std::uint64_t>(mesh.indices.size()) + mesh.faceTriangleCounts.size());
}

std::shared_ptr<const DisplayMesh> DisplayMeshCache::get(const DisplayMeshKey& key) {
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const DisplayMeshCacheEntry& e) { return entry_has_key(e, key); });
  if (found == entries.end()) {
    ++misses;
    return nullptr;
  }
  found->last_use = ++clock;
  ++hits;
  return found->mesh;
}

std::shared_ptr<const DisplayMesh> DisplayMeshCache::put(const DisplayMeshKey& key, DisplayMesh mesh) {
  const std::uint64_t bytes = display_mesh_bytes(mesh);
  auto stored = std::make_shared<const DisplayMesh>(std::move(mesh));
  const auto existing =
      std::find_if(entries.begin(), entries.end(), [&](const DisplayMeshCacheEntry& e) { return entry_has_key(e, key); });
  if (existing != entries.end()) {
    total = total - existing->bytes + bytes;
    existing->mesh = stored;
    existing->bytes = bytes;
    existing->last_use = ++clock;
    return stored;
  }
  // A mesh larger than the whole budget empties the cache and is then stored anyway, since the
  // loop stops once nothing is left.
  while (!entries.empty() && budget < total + bytes) {
    // min_element keeps the first of equal last uses, so ties evict the earliest stored.
    const auto oldest = std::min_element(entries.begin(), entries.end(),
                                         [](const DisplayMeshCacheEntry& a, const DisplayMeshCacheEntry& b) {
                                           return a.last_use < b.last_use;
                                         });
    total -= oldest->bytes;
    entries.erase(oldest);
  }
  entries.push_back({std::string(key.body_id), key.change_stamp, key.segments, stored, bytes, ++clock});
  total += bytes;
  return stored;
}

}  // namespace kelvo::doc
