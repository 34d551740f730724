// The triangles no face took, handed back as a small mesh of their own, and the final status.
#include <limits>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {

void collect_leftover(ScanPass& pass) {
  MeshPlanes& result = *pass.result;
  if (!pass.leftover) {
    result.status = MeshPlanesStatus::fitted;
    return;
  }
  constexpr std::uint32_t unset = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> renumbered(pass.vertices.size(), unset);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != pass.leftover_face) continue;
    ++result.leftover_triangles;
    for (std::uint32_t v : pass.triangles[t]) {
      if (renumbered[v] == unset) {
        renumbered[v] = static_cast<std::uint32_t>(result.leftover_positions.size() / 3);
        // Corners sit where the fitted faces' loops put them, so the mesh meets the sheet edge for edge.
        const Point3& p = pass.corner_vertex[v] ? pass.placed_points[v] : pass.vertices[v];
        result.leftover_positions.insert(result.leftover_positions.end(), {p.x, p.y, p.z});
      }
      result.leftover_indices.push_back(renumbered[v]);
    }
  }
  result.status = MeshPlanesStatus::partial;
}

}  // namespace kelvo::mesh::scan
