#pragma once
// The document's cache of display meshes, kept with the document and never saved. A body's key
// holds the revision of its last geometry change, so a changed body is asked for under a new key
// and its old entries age out instead of being invalidated.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::doc {

// What every body representation is drawn from.
struct DisplayMesh {
  std::vector<double> positions;  // x, y, z per vertex, millimetres in document axes
  std::vector<double> normals;    // one unit normal per vertex
  std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise seen from the normal
  std::vector<std::uint32_t> faceTriangleCounts;  // one per face, in the body's face order

  bool operator==(const DisplayMesh&) const = default;
};

struct DisplayMeshCacheEntry {
  std::string body_id;
  std::uint64_t change_stamp = 0;
  std::uint32_t segments = 0;
  // Shared, so a copy of the document keeps the cache without copying the meshes.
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

  bool operator==(const DisplayMeshCache&) const = default;
};

}  // namespace kelvo::doc
