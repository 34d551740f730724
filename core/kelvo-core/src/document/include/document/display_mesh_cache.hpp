#pragma once
// The document's cache of display meshes, kept with the document and never saved. A body's key
// holds the revision of its last geometry change, so a changed body is asked for under a new key
// and its old entries age out instead of being invalidated.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/display_mesh.hpp"

namespace kelvo::doc {

// A body drawn at one density as its geometry stood at one revision.
struct DisplayMeshKey {
  std::string_view body_id;
  std::uint64_t change_stamp = 0;
  std::uint32_t segments = 0;
};

struct DisplayMeshCacheEntry {
  std::string body_id;
  std::uint64_t change_stamp = 0;
  std::uint32_t segments = 0;
  // Shared, so a copy of the document keeps the cache without copying the meshes, and a mesh
  // handed out stays whole after the entry is replaced or evicted.
  std::shared_ptr<const DisplayMesh> mesh;
  std::uint64_t bytes = 0;
  std::uint64_t last_use = 0;

  bool operator==(const DisplayMeshCacheEntry&) const = default;
};

struct DisplayMeshCache {
  static constexpr std::uint64_t kDefaultBudget = 67108864;  // 64 MiB

  std::vector<DisplayMeshCacheEntry> entries;  // in insertion order
  std::uint64_t total = 0;                     // sum of the entries' bytes
  std::uint64_t budget = kDefaultBudget;
  std::uint64_t clock = 0;  // raised at every hit and every store
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;

  // The cached mesh, or null; counts a hit or a miss.
  std::shared_ptr<const DisplayMesh> get(const DisplayMeshKey& key);
  // Stores the mesh under the key, replacing one stored under the same key in place; otherwise
  // makes room first by evicting the least recently used entries. A mesh larger than the whole
  // budget is still stored, alone.
  std::shared_ptr<const DisplayMesh> put(const DisplayMeshKey& key, DisplayMesh mesh);

  bool operator==(const DisplayMeshCache&) const = default;
};

// What a mesh's lists hold, in bytes (not what they have reserved).
std::uint64_t display_mesh_bytes(const DisplayMesh& mesh);

}  // namespace kelvo::doc
