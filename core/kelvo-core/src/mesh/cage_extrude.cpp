// Extrusion works on a copy and checks the result whole, so a refused extrusion leaves nothing
// half-made; the first failing patch decides the reason.
#include "mesh/cage_extrude.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "mesh/cage_edit.hpp"
#include "cage_sentences.hpp"

namespace kelvo::mesh {

namespace extrude_detail {

using PointKey = std::pair<std::uint64_t, std::uint64_t>;

PointKey smaller_first(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// The count that face_numbers_text leaves out, for the "and # more" in messages: nine faces list
// six and report 3. The two sixes must agree.
std::uint64_t beyond_six(const std::vector<std::uint64_t>& faces) {
  return faces.size() > 6 ? static_cast<std::uint64_t>(faces.size() - 6) : std::uint64_t{0};
}

CageExtrusion refused(std::string_view id, std::string_view text, MessageArguments args = {}) {
  CageExtrusion extrusion;
  extrusion.reason.set(id, text, std::move(args));
  return extrusion;
}

// Marked faces joined through shared edges, which move as one in one direction. The faces are
// gathered first, then the rim, and the moved points last.
struct Patch {
  std::vector<std::uint64_t> faces;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rim;  // (face, corner) of each rim edge
  std::map<std::uint64_t, std::uint64_t> rim_starts;          // point -> rim edges starting there
  // An inner point maps to itself; a rim point maps to its new copy.
  std::map<std::uint64_t, std::uint64_t> moved;               // old point -> point after the move
};

}  // namespace extrude_detail

// Takes positions but prints public numbers, stopping after six.
std::string face_numbers_text(const WorkingCage& cage, const std::vector<std::uint64_t>& positions) {
  using namespace extrude_detail;
  std::string text;
  for (std::size_t i = 0; i < positions.size() && i < 6; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(doc::Cage::face_number(cage, positions[i]));
  }
  return text;
}

// Each patch of named faces moves along its own area-weighted normal, and walls grow from its rim.
// A negative distance steps the other way. Faces are given by position, and naming one twice is
// harmless.
CageExtrusion extrude_cage_faces(const WorkingCage& cage, const std::vector<std::uint64_t>& named, double distance) {
  using namespace extrude_detail;
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    return refused(kCageUnreadable.id, kCageUnreadable.text, {{"reason", mesh.failure.to_message()}});
  }
  const std::uint64_t face_count = mesh.face_count();
  std::vector<bool> marked(face_count, false);
  for (std::uint64_t face : named) {
    if (face >= face_count) {
      return refused(kNoSuchFace.id, kNoSuchFace.text,
                     {{"faces", face_count}, {"face", face}});
    }
    marked[face] = true;
  }

  // Patches by shared edges, numbered in the order of their lowest face.
  std::vector<std::uint64_t> patch_of(face_count, kNoIndex);
  std::vector<Patch> patches;
  for (std::uint64_t first = 0; first < face_count; ++first) {
    if (!marked[first] || patch_of[first] != kNoIndex) continue;
    const std::uint64_t p = patches.size();
    patches.emplace_back();
    // Assigned when stacked rather than when popped, so a face reached from two neighbours is
    // stacked once.
    patch_of[first] = p;
    std::vector<std::uint64_t> stack{first};
    while (!stack.empty()) {
      const std::uint64_t f = stack.back();
      stack.pop_back();
      patches[p].faces.push_back(f);
      for (std::uint64_t c = mesh.face_offsets[f]; c < mesh.face_offsets[f + 1]; ++c) {
        const std::uint64_t across = mesh.other_face(mesh.corner_edges[c], f);
        if (across == kNoIndex || !marked[across] || patch_of[across] != kNoIndex) continue;
        patch_of[across] = p;
        stack.push_back(across);
      }
    }
    // The stack yields faces in no useful order; messages and the returned regions list them
    // ascending.
    std::sort(patches[p].faces.begin(), patches[p].faces.end());
  }
  if (patches.empty()) return refused(kNoFacesNamed.id, kNoFacesNamed.text);

  CageExtrusion extrusion;
  WorkingCage& out = extrusion.cage;
  // From here the input and its mesh are only read and `out` is only written, so earlier patches
  // can't disturb the corners that later ones look up.
  out = cage;
  std::map<PointKey, std::uint64_t> interior;  // edge inside a patch -> its patch
  // The corner wraps, so asking for k + 1 at a face's last corner gives its first.
  const auto point_at = [&](std::uint64_t f, std::uint64_t k) {
    const std::uint64_t n = mesh.corner_count(f);
    return mesh.corner_points[mesh.face_offsets[f] + (k % n)];
  };
  for (std::uint64_t p = 0; p < patches.size(); ++p) {
    Patch& patch = patches[p];
    for (std::uint64_t f : patch.faces) {
      for (std::uint64_t k = 0; k < mesh.corner_count(f); ++k) {
        const std::uint64_t across = mesh.other_face(mesh.corner_edges[mesh.face_offsets[f] + k], f);
        // An unmarked neighbour still has kNoIndex in patch_of, so it differs from p and the edge
        // counts as rim.
        if (across == kNoIndex || patch_of[across] != p) {
          patch.rim.emplace_back(f, k);
          ++patch.rim_starts[point_at(f, k)];
        } else {
          interior[smaller_first(point_at(f, k), point_at(f, k + 1))] = p;
        }
      }
    }
    // Every edge has a patch face on both sides, so the patch is closed.
    if (patch.rim.empty()) {
      return refused("subdiv.extrude.whole_surface",
                     "Faces {faces}{more, plural, =0 {} other { and # more}} are the whole closed surface, so there "
                     "is no edge for a wall to grow from; moving every face would only move the body",
                     {{"faces", face_numbers_text(cage, patch.faces)}, {"more", beyond_six(patch.faces)}});
    }
    for (const auto& [point, starts] : patch.rim_starts) {
      // A plain rim loop leaves each of its points once. Two rim edges starting at one point mean
      // the rim passes through it twice, and a single moved copy could not serve both passes.
      if (starts > 1) {
        return refused("subdiv.extrude.corner_alone",
                       "The faces meet at point {point} by a corner alone, so a wall there would pinch the surface; "
                       "extrude the faces on either side of it separately",
                       {{"point", point}});
      }
    }

    // Each Newell vector is twice its face's area vector, so the sum weighs the faces by area.
    Vec3 sum;
    // The sum of the separate lengths is the yardstick for how far the faces cancel each other
    // out.
    double lengths = 0.0;
    for (std::uint64_t f : patch.faces) {
      Vec3 newell;
      for (std::uint64_t k = 0; k < mesh.corner_count(f); ++k) {
        const Vec3 turn = cross3(cage.points[point_at(f, k)], cage.points[point_at(f, k + 1)]);
        newell = {newell.x + turn.x, newell.y + turn.y, newell.z + turn.z};
      }
      sum = {sum.x + newell.x, sum.y + newell.y, sum.z + newell.z};
      lengths += std::sqrt(dot3(newell, newell));
    }
    const double length = std::sqrt(dot3(sum, sum));
    // The tolerance is relative, so the cage's scale doesn't matter. Two unit squares facing
    // opposite ways give a length of 0 against lengths of 4. The negated test also catches NaN.
    if (!(lengths > 0.0) || length <= 1e-9 * lengths) {
      // For a single face the two lengths are equal, so it can only land here by having no area.
      if (patch.faces.size() == 1) {
        return refused("subdiv.extrude.no_area", "Face {face} has no area, so no direction to move in",
                       {{"face", doc::Cage::face_number(cage, patch.faces[0])}});
      }
      return refused("subdiv.extrude.opposite_ways",
                     "Faces {faces}{more, plural, =0 {} other { and # more}} face opposite ways, so they have no one "
                     "direction to move in",
                     {{"faces", face_numbers_text(cage, patch.faces)}, {"more", beyond_six(patch.faces)}});
    }
    const Vec3 direction{sum.x / length, sum.y / length, sum.z / length};
    const Vec3 step{distance * direction.x, distance * direction.y, distance * direction.z};

    for (std::uint64_t f : patch.faces) {
      for (std::uint64_t k = 0; k < mesh.corner_count(f); ++k) {
        const std::uint64_t point = point_at(f, k);
        // Faces share points; without this a rim point would get one copy for each face that
        // touches it.
        if (patch.moved.contains(point)) continue;
        // Refers to the input's points, which stay where they are in memory when out.points grows
        // below.
        const Vec3& old = cage.points[point];
        const Vec3 moved{old.x + step.x, old.y + step.y, old.z + step.z};
        // A point off the rim moves in place. A rim point must stay as the foot of the walls, so a
        // copy is appended instead.
        if (!patch.rim_starts.contains(point)) {
          out.points[point] = moved;
          patch.moved[point] = point;
        } else {
          patch.moved[point] = out.points.size();
          out.points.push_back(moved);
        }
      }
    }
    // A wall runs its base edge the way the extruded face ran it, so it winds with the face across.
    for (const auto& [f, k] : patch.rim) {
      const std::uint64_t v = point_at(f, k), w = point_at(f, k + 1);
      // Taken before the push, so it is the position the wall is about to get.
      extrusion.walls.push_back(out.faces.size());
      // For rim edge 0 to 1 with copies 8 and 9 the wall is 0, 1, 9, 8. The moved face runs 8 to 9
      // and the wall 9 to 8, opposite ways as neighbours must.
      out.faces.push_back({v, w, patch.moved.at(w), patch.moved.at(v)});
    }
    // The moved face keeps its position in the list. Each of its corners was entered in the map
    // above, so the lookup can't fail.
    for (std::uint64_t f : patch.faces) {
      for (std::uint64_t& corner : out.faces[f]) corner = patch.moved.at(corner);
    }
    extrusion.regions.push_back({patch.faces, direction});
  }

  // Creases and names inside a patch move with it; those on a rim stay at the wall's base.
  const auto moved_pair = [&](std::uint64_t a, std::uint64_t b) -> std::optional<PointKey> {
    const auto inside = interior.find(smaller_first(a, b));
    if (inside == interior.end()) return std::nullopt;
    const Patch& patch = patches[inside->second];
    return PointKey{patch.moved.at(a), patch.moved.at(b)};
  };
  for (WorkingCrease& crease : out.creases) {
    if (const std::optional<PointKey> moved = moved_pair(crease.from, crease.to)) {
      crease.from = moved->first;
      crease.to = moved->second;
    }
  }
  for (PointPair& name : out.edge_names) {
    if (const std::optional<PointKey> moved = moved_pair(name.from, name.to)) {
      // The order can flip, since copies get higher indices: if 5 is copied to 20 and 9 moves in
      // place, (5, 9) becomes (9, 20). Name lookups need the smaller first. The name's number is
      // unchanged.
      const PointKey stored = smaller_first(moved->first, moved->second);
      name = {stored.first, stored.second};
    }
  }

  const SubdivMesh checked = validate_cage(out);
  if (!checked.failure.empty()) {
    return refused("subdiv.extrude.not_one_surface", "The extruded cage is not one surface: {reason}",
                   {{"reason", checked.failure.to_message()}});
  }
  // Comes after the renaming, so moved inner edges keep their numbers and only wall uprights,
  // moved rims and other unnamed edges get new ones.
  name_new_edges(out);
  return extrusion;
}

}  // namespace kelvo::mesh
