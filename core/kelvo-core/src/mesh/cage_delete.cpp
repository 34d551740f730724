// Deletion keeps every point index and every kept face's public number, so ids a client holds stay
// true; what the hole retires is never handed out again.
#include "mesh/cage_delete.hpp"
#include "cage_sentences.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace kelvo::mesh {

namespace delete_detail {

using FaceEdge = std::pair<std::uint64_t, std::uint64_t>;

FaceEdge face_edge(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

FaceDeletion deletion_refused(std::string_view id, std::string_view text, MessageArguments args = {}) {
  FaceDeletion deletion;
  deletion.reason.set(id, text, std::move(args));
  return deletion;
}

// Wraps from the last corner to the first: face 4, 7, 2 visits (4, 7), (2, 7) and (2, 4).
template <typename Visit>
void each_edge(const std::vector<std::uint64_t>& face, Visit visit) {
  for (std::size_t k = 0; k < face.size(); ++k) visit(face_edge(face[k], face[(k + 1) % face.size()]));
}

}  // namespace delete_detail

// Positions index cage.faces, while deleted_faces in the result holds public numbers; the two
// differ once a cage has had faces deleted.
FaceDeletion delete_cage_faces(const WorkingCage& cage, const std::vector<std::uint64_t>& positions) {
  using namespace delete_detail;
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    return deletion_refused(kCageUnreadable.id, kCageUnreadable.text,
                   {{"reason", mesh.failure.to_message()}});
  }
  const std::uint64_t face_count = cage.faces.size();
  // A set, so repeats don't inflate the count: positions 0, 0, 1 on a three-face cage are two
  // faces, not every face.
  std::set<std::uint64_t> listed;
  for (std::uint64_t position : positions) {
    if (position >= face_count) {
      return deletion_refused(kNoSuchFace.id, kNoSuchFace.text,
                     {{"faces", face_count}, {"face", position}});
    }
    listed.insert(position);
  }
  if (listed.empty()) return deletion_refused(kNoFacesNamed.id, kNoFacesNamed.text);
  if (listed.size() == face_count) {
    return deletion_refused("subdiv.delete.every_face", "Those are every face the cage has, so nothing would be left",
                   {});
  }

  FaceDeletion deletion;
  WorkingCage& left = deletion.cage;
  left.points = cage.points;
  // Names of edges that vanish are kept as well, because an edge's number is its position in this
  // list.
  left.edge_names = cage.edge_names;
  // Without stored numbers a face's number is its position, so the next free one is the face
  // count. Kept faces then get explicit numbers, since positions close up: deleting face 1 of four
  // leaves 0, 2, 3.
  left.next_face_number = cage.face_numbers.empty() ? face_count : cage.next_face_number;
  std::set<FaceEdge> deleted_edges;
  for (std::uint64_t k = 0; k < face_count; ++k) {
    const std::uint64_t number = doc::Cage::face_number(cage, k);
    if (listed.contains(k)) {
      deletion.deleted_faces.push_back(number);
      each_edge(cage.faces[k], [&](FaceEdge edge) { deleted_edges.insert(edge); });
    } else {
      left.faces.push_back(cage.faces[k]);
      left.face_numbers.push_back(number);
    }
  }
  // Counts how many remaining faces run each edge: 2 is an inner edge, 1 a rim, absent means gone.
  std::map<FaceEdge, std::uint64_t> uses;
  for (const auto& face : left.faces) each_edge(face, [&](FaceEdge edge) { ++uses[edge]; });
  const auto used = [&](FaceEdge edge) {
    const auto found = uses.find(edge);
    return found == uses.end() ? std::uint64_t{0} : found->second;
  };
  for (const WorkingCrease& crease : cage.creases) {
    // A crease goes when either of its faces goes, even if the edge survives on the new rim.
    if (used(face_edge(crease.from, crease.to)) == 2) left.creases.push_back(crease);
  }

  // Runs before the lists below are built, so a refusal carries none of them.
  const SubdivMesh checked = validate_cage(left);
  if (!checked.failure.empty()) {
    return deletion_refused("subdiv.delete.not_one_surface", "What is left would not be one surface: {reason}",
                   {{"reason", checked.failure.to_message()}});
  }
  const std::vector<bool> was_live = live_points(cage);
  const std::vector<bool> still_live = live_points(left);
  for (std::uint64_t p = 0; p < was_live.size(); ++p) {
    // Points that no face used before the deletion are not reported; retired ones keep their place
    // in left.points.
    if (was_live[p] && !still_live[p]) deletion.retired_points.push_back(p);
  }
  for (std::uint64_t number = 0; number < left.edge_names.size(); ++number) {
    const FaceEdge edge{left.edge_names[number].from, left.edge_names[number].to};
    // Both tests are needed. One use alone would include rims that were open already, and
    // membership alone would include edges that disappeared with their faces.
    if (used(edge) == 1 && deleted_edges.contains(edge)) deletion.rim.push_back(number);
  }
  // Only appends, so the numbers already collected in rim still hold.
  name_new_edges(left);
  return deletion;
}

// Finds the faces whose corners are the images of a listed face's corners. Positions out of range
// are skipped, and listed faces are never returned.
std::vector<std::uint64_t> symmetric_partner_faces(const WorkingCage& cage, const PointPairing& pairing,
                                                   std::vector<std::uint64_t> positions) {
  using namespace delete_detail;
  std::map<std::vector<std::uint64_t>, std::uint64_t> face_of;
  for (std::uint64_t f = 0; f < cage.faces.size(); ++f) {
    std::vector<std::uint64_t> key = cage.faces[f];
    // Sorted corners make the match ignore both the starting corner and the winding, which a
    // mirror image reverses.
    std::sort(key.begin(), key.end());
    face_of.emplace(std::move(key), f);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<std::uint64_t> partners;
  for (std::uint64_t p : positions) {
    if (p >= cage.faces.size()) continue;
    for (std::size_t k = 1; k < pairing.partners.size(); ++k) {
      const std::vector<std::uint64_t>& row = pairing.partners[k];
      std::vector<std::uint64_t> image;
      for (std::uint64_t corner : cage.faces[p]) {
        // One corner without an image ends the copy early, and the size check below then rejects
        // the face for this row.
        if (corner >= row.size() || row[corner] == kNoIndex) break;
        image.push_back(row[corner]);
      }
      if (image.size() != cage.faces[p].size()) continue;
      std::sort(image.begin(), image.end());
      const auto found = face_of.find(image);
      // A face that maps onto itself is already listed and drops out here; the search needs
      // positions sorted.
      if (found != face_of.end() && !std::binary_search(positions.begin(), positions.end(), found->second)) {
        partners.push_back(found->second);
      }
    }
  }
  // Two listed faces, or two rows, can lead to the same partner.
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
  return partners;
}

}  // namespace kelvo::mesh
