#pragma once
// The mesh benchmarks' large closed blocks: every face a grid of quads in two triangles each.
#include <cstdint>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::bench {

// The six faces of the block from `low` to `high`, each `grid` x `grid` quads, appended to `soup`
// facing out of the block, or into it (a cavity's wall) when `inward`. Corners are computed alike
// on the faces that share them, so they weld.
inline void add_gridded_block(mesh::Triangles& soup, const Vec3& low, const Vec3& high, std::uint32_t grid,
                              bool inward = false) {
  const auto at = [&](std::size_t axis, std::uint32_t i) {
    return low[axis] + (high[axis] - low[axis]) * (static_cast<double>(i) / grid);
  };
  // Each face: the axis it faces along, which end, and its two in-plane axes in an order that
  // makes (a, b, normal) right-handed for the outward normal.
  struct Side {
    std::size_t normal, a, b;
    bool high_end;
  };
  const Side sides[] = {{2, 1, 0, false}, {2, 0, 1, true}, {1, 0, 2, false},
                        {1, 2, 0, true},  {0, 2, 1, false}, {0, 1, 2, true}};
  for (const Side& side : sides) {
    const auto first = static_cast<std::uint32_t>(soup.positions.size() / 3);
    for (std::uint32_t j = 0; j <= grid; ++j) {
      for (std::uint32_t i = 0; i <= grid; ++i) {
        Vec3 p;
        p[side.normal] = side.high_end ? high[side.normal] : low[side.normal];
        p[side.a] = at(side.a, i);
        p[side.b] = at(side.b, j);
        soup.positions.insert(soup.positions.end(), {p.x, p.y, p.z});
      }
    }
    for (std::uint32_t j = 0; j < grid; ++j) {
      for (std::uint32_t i = 0; i < grid; ++i) {
        const std::uint32_t v = first + j * (grid + 1) + i;
        const std::uint32_t right = v + 1, up = v + grid + 1, both = up + 1;
        if (inward) {
          soup.triangles.insert(soup.triangles.end(), {v, both, right, v, up, both});
        } else {
          soup.triangles.insert(soup.triangles.end(), {v, right, both, v, both, up});
        }
      }
    }
  }
}

}  // namespace kelvo::bench
