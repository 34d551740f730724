// Live elements, edge names and the stored form of a cage.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

namespace {

using Pair = std::pair<std::uint64_t, std::uint64_t>;

Pair ordered(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// A stored index, and a stored count, is 32 bits.
constexpr std::uint64_t kMostStored = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// A point is live when at least one face has it as a corner. Corners out of range are ignored, so
// the cage need not be validated first.
std::vector<bool> live_points(const WorkingCage& cage) {
  std::vector<bool> live(cage.points.size(), false);
  for (const auto& face : cage.faces) {
    for (std::uint64_t corner : face) {
      if (corner < live.size()) live[corner] = true;
    }
  }
  return live;
}

// Stored points are flat coordinates, three to a point: 24 values are 8 points.
std::uint64_t live_point_count(const doc::Cage& cage) {
  std::vector<bool> live(cage.points.size() / 3, false);
  for (const auto& face : cage.faces) {
    for (std::uint32_t corner : face) {
      if (corner < live.size()) live[corner] = true;
    }
  }
  return static_cast<std::uint64_t>(std::count(live.begin(), live.end(), true));
}

// An empty face is a number with no face behind it; store_cage leaves such slots, so the list's
// size is not the face count.
std::uint64_t live_face_count(const doc::Cage& cage) {
  return static_cast<std::uint64_t>(
      std::count_if(cage.faces.begin(), cage.faces.end(), [](const auto& face) { return !face.empty(); }));
}

// Walks face corners rather than the point list, so points that no face uses don't stretch the
// box.
Box cage_bounding_box(const doc::Cage& cage) {
  const std::uint64_t point_count = cage.points.size() / 3;
  std::optional<Box> box;
  for (const auto& face : cage.faces) {
    for (std::uint32_t corner : face) {
      if (corner >= point_count) continue;
      const Vec3 point{cage.points[3 * corner], cage.points[3 * corner + 1], cage.points[3 * corner + 2]};
      if (!box) {
        // The first usable corner seeds both ends; starting from a default box could pull in a
        // place the cage never reaches.
        box = Box{point, point};
        continue;
      }
      box->min = {std::min(box->min.x, point.x), std::min(box->min.y, point.y), std::min(box->min.z, point.z)};
      box->max = {std::max(box->max.x, point.x), std::max(box->max.y, point.y), std::max(box->max.z, point.z)};
    }
  }
  // With no usable corner the answer is a default Box, which a caller can't tell apart by value
  // from a measured one.
  return box.value_or(Box{});
}

// Closed means each edge has a second face. A cage that fails validation counts as not closed.
bool cage_is_closed(const WorkingCage& cage) {
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) return false;
  return std::none_of(mesh.edge_faces.begin(), mesh.edge_faces.end(),
                      [](const EdgeFaces& faces) { return faces.second == kNoIndex; });
}

// Joins each edge name to its mesh edge. Names without an edge are skipped, so a record's position
// can differ from its number: if name 1 of 0, 1, 2 is gone, the records carry 0 and 2. An
// unreadable cage gives an empty list.
std::vector<NamedCageEdge> named_cage_edges(const WorkingCage& cage) {
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) return {};
  std::map<Pair, std::uint64_t> edge_of;
  for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) {
    edge_of.emplace(ordered(mesh.edges[e].from, mesh.edges[e].to), e);
  }
  std::vector<NamedCageEdge> named;
  for (std::uint64_t number = 0; number < cage.edge_names.size(); ++number) {
    const PointPair& name = cage.edge_names[number];
    const auto found = edge_of.find({name.from, name.to});
    if (found == edge_of.end()) continue;
    const EdgeFaces& faces = mesh.edge_faces[found->second];
    NamedCageEdge edge{.number = number, .a = name.from, .b = name.to, .faces = {faces.first}};
    if (faces.second == kNoIndex) {
      // A rim edge reports infinity whatever crease is recorded on it, and lists one face.
      edge.sharpness = std::numeric_limits<double>::infinity();
    } else {
      edge.faces.push_back(faces.second);
      std::sort(edge.faces.begin(), edge.faces.end());
      edge.sharpness = mesh.edge_sharpness[found->second];
    }
    named.push_back(std::move(edge));
  }
  return named;
}

// Gives a name to each face edge that lacks one. Names are appended and never moved, because a
// name's position is the edge's number.
void name_new_edges(WorkingCage& cage) {
  std::set<Pair> named;
  for (const PointPair& name : cage.edge_names) named.insert({name.from, name.to});
  for (const auto& face : cage.faces) {
    for (std::size_t k = 0; k < face.size(); ++k) {
      const Pair pair = ordered(face[k], face[(k + 1) % face.size()]);
      // The insert succeeds only the first time a pair is seen. Triangles 0, 1, 2 and 2, 1, 3 give
      // five names, with (1, 2) named once.
      if (named.insert(pair).second) cage.edge_names.push_back({pair.first, pair.second});
    }
  }
}

// Packs the cage into 32-bit indices and flat coordinates. Missing edge names are added to a copy,
// so the caller's cage doesn't gain them.
StoredCage store_cage(const WorkingCage& working) {
  StoredCage stored;
  WorkingCage cage = working;
  name_new_edges(cage);
  // Clears the stored cage along with setting the failure, so a refusal never returns half a cage.
  const auto refuse = [&](std::string_view id, std::string_view text, MessageArguments args) {
    stored.failure.set(id, text, std::move(args));
    stored.cage = {};
    return stored;
  };
  // All limits are checked before anything is narrowed; a cast of a larger value to 32 bits would
  // silently wrap to another index.
  if (cage.points.size() > kMostStored) {
    return refuse("subdiv.cage_too_many_points", "The cage has {count} points, more than the {most} a cage holds",
                  {{"count", cage.points.size()}, {"most", kMostStored}});
  }
  // Counts slots, not faces. Faces numbered 0, 2, 3 with a next number of 6 need six slots, and 1,
  // 4 and 5 stay empty.
  std::uint64_t face_count = cage.face_numbers.empty() ? 0 : cage.next_face_number;
  for (std::uint64_t position = 0; position < cage.faces.size(); ++position) {
    // Covers a cage without stored numbers, and one whose next number lies below a number in use.
    face_count = std::max(face_count, doc::Cage::face_number(cage, position) + 1);
  }
  if (face_count > kMostStored) {
    return refuse("subdiv.cage_too_many_faces", "The cage has {count} faces, more than the {most} a cage holds",
                  {{"count", face_count}, {"most", kMostStored}});
  }
  const auto too_large = [](std::uint64_t index) { return index > kMostStored; };
  // One sentence whatever names the point, so that its id always names the same words.
  const auto index_too_large = [&](std::string_view part) {
    return refuse("subdiv.cage_index_too_large",
                  "{part, select, face {A face} edge {An edge} other {A crease}} names a point past the {most} a cage "
                  "holds",
                  {{"part", std::string(part)}, {"most", kMostStored}});
  };
  for (const auto& face : cage.faces) {
    if (std::any_of(face.begin(), face.end(), too_large)) return index_too_large("face");
  }
  for (const PointPair& name : cage.edge_names) {
    if (too_large(name.from) || too_large(name.to)) return index_too_large("edge");
  }
  for (const WorkingCrease& crease : cage.creases) {
    if (too_large(crease.from) || too_large(crease.to)) return index_too_large("crease");
  }

  doc::Cage& out = stored.cage;
  out.points.reserve(cage.points.size() * 3);
  for (const Vec3& point : cage.points) out.points.insert(out.points.end(), {point.x, point.y, point.z});
  // Every slot must exist before the loop below writes faces by public number.
  out.faces.assign(face_count, {});
  for (std::uint64_t position = 0; position < cage.faces.size(); ++position) {
    const auto& face = cage.faces[position];
    out.faces[doc::Cage::face_number(cage, position)].assign(face.begin(), face.end());
  }
  for (const WorkingCrease& crease : cage.creases) {
    out.creases.push_back(
        {static_cast<std::uint32_t>(crease.from), static_cast<std::uint32_t>(crease.to), crease.sharpness});
  }
  for (const PointPair& name : cage.edge_names) {
    out.edges.push_back({static_cast<std::uint32_t>(name.from), static_cast<std::uint32_t>(name.to)});
  }
  return stored;
}

// Shifts every point, live or not. The cage is taken by value, so the caller's stays put unless it
// was moved in.
WorkingCage offset_cage(WorkingCage cage, const Vec3& by) {
  for (Vec3& point : cage.points) point = {point.x + by.x, point.y + by.y, point.z + by.z};
  return cage;
}

}  // namespace kelvo::mesh
