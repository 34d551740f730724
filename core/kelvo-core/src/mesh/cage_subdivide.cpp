// The refinement itself is subdivide_step's; here it is laid into the working form so that an id a
// client holds for an old point or face still names the same thing afterwards.
#include "mesh/cage_subdivide.hpp"
#include "cage_sentences.hpp"

namespace kelvo::mesh {

std::uint64_t subdivided_face_count(const doc::Cage& cage) {
  // Each corner count is below 2^32 and the slots fit in memory, so the sum cannot wrap.
  std::uint64_t total = 0;
  for (const auto& face : cage.faces) total += face.size();
  return total;
}

CageEditResult subdivide_whole_cage(const WorkingCage& cage) {
  CageEditResult result;
  const SubdivMesh coarse = validate_cage(cage);
  if (!coarse.failure.empty()) {
    result.reason.set(kCageUnreadable.id, kCageUnreadable.text,
                      {{"reason", coarse.failure.to_message()}});
    return result;
  }
  const SubdivMesh fine = subdivide_step(coarse, cage_topology(coarse));

  WorkingCage& out = result.cage;
  out.points = fine.points;
  // subdivide_step gives face f's pieces in corner order, from its first corner's offset on.
  const std::uint64_t old_faces = coarse.face_count();
  const auto piece = [&](std::uint64_t f, std::uint64_t k) {
    const std::uint64_t at = coarse.face_offsets[f] + k;
    return std::vector<std::uint64_t>(fine.corner_points.begin() + static_cast<std::ptrdiff_t>(fine.face_offsets[at]),
                                      fine.corner_points.begin() + static_cast<std::ptrdiff_t>(fine.face_offsets[at + 1]));
  };
  out.faces.reserve(fine.face_count());
  for (std::uint64_t f = 0; f < old_faces; ++f) out.faces.push_back(piece(f, 0));
  for (std::uint64_t f = 0; f < old_faces; ++f) {
    for (std::uint64_t k = 1; k < coarse.corner_count(f); ++k) {
      result.indices.push_back(out.faces.size());
      out.faces.push_back(piece(f, k));
    }
  }
  for (std::uint64_t e = 0; e < fine.edges.size(); ++e) {
    if (fine.on_rim(e) || !(fine.edge_sharpness[e] > 0.0)) continue;
    const PointPair& ends = fine.edges[e];
    out.creases.push_back({std::min(ends.from, ends.to), std::max(ends.from, ends.to), fine.edge_sharpness[e]});
  }
  out.edge_names = cage.edge_names;
  out.face_numbers = cage.face_numbers;
  out.next_face_number = cage.next_face_number;
  name_new_edges(out);

  const SubdivMesh checked = validate_cage(out);
  if (!checked.failure.empty()) {
    result.reason.set("subdiv.subdivide.not_readable", "The subdivided cage cannot be read: {reason}",
                      {{"reason", checked.failure.to_message()}});
    result.indices.clear();
  }
  return result;
}

}  // namespace kelvo::mesh
