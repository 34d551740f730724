#pragma once
// The triangles every body representation is drawn from, as the kernel makes them and the
// document caches them. Plain lists, so that the kernel, the document and the replies share them.
#include <cstdint>
#include <vector>

namespace kelvo {

struct DisplayMesh {
  std::vector<double> positions;  // x, y, z per vertex, millimetres in document axes
  std::vector<double> normals;    // one unit normal per vertex
  std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise seen from the normal
  // One per face, in the body's face order: face i's triangles are the run after faces 0 to i-1.
  std::vector<std::uint32_t> faceTriangleCounts;

  bool operator==(const DisplayMesh&) const = default;
};

}  // namespace kelvo
