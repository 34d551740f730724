/*
 * Evens a copy of the mesh with remesh when an edge length is given, then hands it to
 * apply_texture. Each early return carries a status plus whatever was filled in before it. The
 * textured mesh is set only if a corner moved or the evening changed something.
 */
#include "mesh/surface_texture.hpp"

#include <utility>

namespace kelvo::mesh {

SurfaceTexture texture_surface(const Triangles& mesh, const TextureSettings& settings,
                               std::optional<double> edge_length, std::uint64_t most_triangles,
                               std::stop_token stop) {
  SurfaceTexture texture;
  texture.suggested = settings.size * 0.125;
  const auto failed = [&](SurfaceTextureStatus status) {
    texture.status = status;
    return std::move(texture);
  };
  Triangles working = mesh;
  if (edge_length) {
    if (*edge_length > 0.25 * settings.size) return failed(SurfaceTextureStatus::edge_coarser_than_texture);
    if (!remesh(mesh, {*edge_length, 5, 45, most_triangles, stop}, texture.evened)) {
      return failed(SurfaceTextureStatus::mesh_unusable);
    }
    if (texture.evened.stopped) return failed(SurfaceTextureStatus::stopped);
    if (texture.evened.too_many) return failed(SurfaceTextureStatus::too_many_triangles);
    working = std::move(texture.evened.mesh);
    texture.evened_out = remesh_changed(texture.evened);
  }
  TextureSettings applied = settings;
  // Turns off apply_texture's own mean-edge test, since the requested length was already held to a
  // quarter of the size.
  applied.evened_to_fit = edge_length.has_value();
  if (!apply_texture(working.positions, working.triangles, applied, texture.result, stop)) {
    return failed(SurfaceTextureStatus::mesh_unusable);
  }
  // Must come before the count test: a stopped run has its result cleared, so it would read as an
  // empty region.
  if (texture.result.stopped) return failed(SurfaceTextureStatus::stopped);
  if (texture.result.textured == 0) return failed(SurfaceTextureStatus::region_holds_none);
  if (texture.result.too_coarse) return failed(SurfaceTextureStatus::triangles_too_coarse);
  if (texture.result.moved > 0 || texture.evened_out) {
    texture.textured = Triangles{std::move(texture.result.positions), std::move(working.triangles)};
  }
  return texture;
}

}  // namespace kelvo::mesh
