#pragma once
// A mesh body's surface textured where it stands: evened out toward one edge length first when asked
// (no coarser than a quarter of the texture's size), then its corners moved along their normals by
// the pattern. The caller words each status.
#include <cstdint>
#include <optional>
#include <stop_token>

#include "kelvo/mesh_triangles.hpp"
#include "mesh/remesh.hpp"
#include "mesh/texture.hpp"

namespace kelvo::mesh {

enum class SurfaceTextureStatus : std::uint8_t {
  textured = 0,
  edge_coarser_than_texture,  // the edge length sent is over a quarter of the texture's size
  mesh_unusable,              // the evening-out or the texture could not read the mesh
  too_many_triangles,         // evened out, the mesh would pass the most triangles: `evened`
  region_holds_none,          // no corner lies in the region
  triangles_too_coarse,       // the textured corners' edges are too long for the pattern: `result`
  stopped,                    // the work was stopped before its end (stopping.hpp)
};

struct SurfaceTexture {
  SurfaceTextureStatus status = SurfaceTextureStatus::textured;
  double suggested = 0.0;  // an edge length that suits the texture: an eighth of its size
  bool evened_out = false;  // the evening-out changed the mesh
  RemeshStats evened;
  TextureResult result;
  std::optional<Triangles> textured;  // the changed mesh, when anything moved or was evened out
};

// `stop` ends the work early once the result is no longer wanted, as the bounds lent to this
// thread do.
SurfaceTexture texture_surface(const Triangles& mesh, const TextureSettings& settings,
                               std::optional<double> edge_length, std::uint64_t most_triangles,
                               std::stop_token stop = {});

}  // namespace kelvo::mesh
