#pragma once
// Small triangle meshes for the kernel's mesh measures: x, y, z per point, three indices per
// triangle, wound outwards unless flipped.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel::test {

struct TestMesh {
  std::vector<double> positions;
  std::vector<std::uint32_t> triangles;
};

// Corner i of the cube sits at origin + side * (bit 0, bit 1, bit 2 of i).
inline TestMesh cube_mesh(double side, Vec3 origin = {}) {
  TestMesh mesh;
  for (std::uint32_t i = 0; i < 8; ++i) {
    mesh.positions.insert(mesh.positions.end(),
                          {origin[0] + side * (i & 1), origin[1] + side * ((i >> 1) & 1),
                           origin[2] + side * ((i >> 2) & 1)});
  }
  mesh.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return mesh;
}

// Every triangle wound the other way.
inline TestMesh flipped(TestMesh mesh) {
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
  }
  return mesh;
}

// Each triangle with points of its own, none shared with its neighbours.
inline TestMesh unwelded(const TestMesh& mesh) {
  TestMesh apart;
  for (std::uint32_t index : mesh.triangles) {
    apart.triangles.push_back(static_cast<std::uint32_t>(apart.positions.size() / 3));
    apart.positions.insert(apart.positions.end(), mesh.positions.begin() + 3 * index,
                           mesh.positions.begin() + 3 * index + 3);
  }
  return apart;
}

// The tetrahedron on the origin and the three unit points: volume 1/6, centre (1/4, 1/4, 1/4).
inline TestMesh tetrahedron_mesh() {
  return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

}  // namespace kelvo::kernel::test
