#pragma once
// A closed triangle mesh hollowed where it stands: the new skin is the level set of the distance to
// its triangles, inside it by the wall (or outside it, for a wall grown outward, or half each way),
// and the old skin and the new one, the inner turned to face into the void, become one closed mesh.
// An inward hollow keeps the outside triangles exactly; a part thinner than twice the wall stays
// solid, because the inner skin does not reach there. The caller words each status.
#include <cstdint>
#include <optional>

#include "kelvo/mesh_triangles.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::mesh {

// Which side of the skin the wall goes on.
enum class HollowSide : std::uint8_t { inward, outward, middle };

enum class MeshHollowStatus : std::uint8_t {
  hollowed = 0,
  faces_inward,            // the triangles enclose a negative volume
  edge_coarser_than_wall,  // the edge length sent is coarser than `finest`, the thinnest wall either side
  edge_too_fine,           // the edge length sent samples past the budget; `fitting` would not
  too_large_for_wall,      // the finest grid the budget holds, `edge_length`, is coarser than `finest`
  wall_unworked,           // an offset failed: `reason`
  no_inside_left,          // nothing lies deeper than `depth` inside the skin
  too_many_triangles,      // the joined mesh would hold `triangles`
};

struct MeshHollow {
  MeshHollowStatus status = MeshHollowStatus::hollowed;
  Reason reason;
  double volume_before = 0.0;  // the mesh's signed volume
  double depth = 0.0;          // how deep the inner skin lies
  double finest = 0.0;         // the thinnest wall either side of the old skin
  double edge_length = 0.0;    // the grid the new skin is sampled on
  double fitting = 0.0;        // edge_too_fine: the finest edge length the budget holds
  std::uint64_t triangles = 0; // too_many_triangles: what the joined mesh would hold
  Triangles joined;            // the outer skin, then the inner turned inward
  double void_volume = 0.0;
};

// The mesh, closed and consistently wound, hollowed with a wall `thickness` thick on `side`,
// sampled at `edge_length` (else the finest grid the sample budget holds, up to half the thinnest
// wall); no more than `most_triangles` in the joined mesh.
MeshHollow hollow_mesh(const Triangles& skin, double thickness, HollowSide side, std::optional<double> edge_length,
                       std::uint64_t most_triangles);

}  // namespace kelvo::mesh
