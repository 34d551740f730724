#pragma once
// A closed mesh of a cube's six faces as binary STL, each face a grid of `cells` by `cells`
// squares, wound outwards: 12 x cells x cells triangles of 50 bytes (at 29 cells, about half a
// megabyte; at 342, past what one journal line may hold). Cubes of other sizes are other bytes.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace kelvo::test {

inline std::string cube_stl(int cells, float size = 10.0f) {
  const std::uint32_t triangles = 12u * static_cast<std::uint32_t>(cells * cells);
  std::string bytes(84 + 50 * std::size_t(triangles), '\0');
  std::memcpy(bytes.data() + 80, &triangles, 4);
  char* at = bytes.data() + 84;
  const auto facet = [&](const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
    std::memcpy(at + 12, a.data(), 12);
    std::memcpy(at + 24, b.data(), 12);
    std::memcpy(at + 36, c.data(), 12);
    at += 50;
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
          const auto point = [&](int u, int v) {
            std::array<float, 3> p{};
            p[axis] = side * size;
            p[(axis + 1) % 3] = size * float(u) / float(cells);
            p[(axis + 2) % 3] = size * float(v) / float(cells);
            return p;
          };
          if (side == 1) {
            facet(point(i, j), point(i + 1, j), point(i + 1, j + 1));
            facet(point(i, j), point(i + 1, j + 1), point(i, j + 1));
          } else {
            facet(point(i, j), point(i + 1, j + 1), point(i + 1, j));
            facet(point(i, j), point(i, j + 1), point(i + 1, j + 1));
          }
        }
      }
    }
  }
  return bytes;
}

}  // namespace kelvo::test
