// The working form of a cage, its check, and the adjacency of its points.
#include <cmath>
#include <unordered_map>

#include "mesh/subdivision.hpp"

namespace kelvo {

// Turns a face's position in the working list into the number used for it in messages. With no
// stored numbers the two are equal; positions past the stored numbers count on from
// next_face_number. With numbers {0, 2} and next_face_number 3, position 1 gives 2 and position 2
// gives 3.
std::uint64_t doc::Cage::face_number(const mesh::WorkingCage& cage, std::uint64_t position) {
  const std::uint64_t numbered = cage.face_numbers.size();
  if (position < numbered) return cage.face_numbers[position];
  if (numbered == 0) return position;
  return cage.next_face_number + (position - numbered);
}

namespace mesh {

namespace {

// The unordered point pair as one key; both indices are below the point count, itself read from
// 32-bit stored indices, so the pair fits in 128 bits spread over two words.
struct PairKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  std::size_t operator()(const PairKey& key) const {
    // Multiplying low before the xor separates nearby pairs: a plain xor would give 3 for both (0,
    // 3) and (1, 2). Equality compares both words, so a collision costs time and never merges two
    // edges.
    return std::hash<std::uint64_t>{}(key.low * 0x9E3779B97F4A7C15ull ^ key.high);
  }
};
// Sorting the ends gives both directions of an edge the same key: (7, 3) and (3, 7) both become
// {3, 7}.
PairKey pair_key(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

constexpr const char* kFaceTooFewCorners =
    "Face {face} has {corners, plural, one {# corner} other {# corners}}; a face needs at least three";

}  // namespace

// On a rim edge the result is kNoIndex, the empty second slot. The given face must be one of the
// edge's two, because any other value simply gets the first.
std::uint64_t SubdivMesh::other_face(std::uint64_t edge, std::uint64_t face) const {
  const EdgeFaces& faces = edge_faces[edge];
  return faces.first == face ? faces.second : faces.first;
}

WorkingCage cage_from_body(const doc::Cage& cage) {
  WorkingCage working;
  working.points.reserve(cage.points.size() / 3);
  // Coordinates lie flat as x, y, z. The i + 2 bound drops an incomplete last triple, so 7 numbers
  // give 2 points.
  for (std::size_t i = 0; i + 2 < cage.points.size(); i += 3) {
    working.points.push_back({cage.points[i], cage.points[i + 1], cage.points[i + 2]});
  }
  // Empty faces are skipped below, which shifts the positions of later ones, so their stored
  // indices are kept. Faces {A, empty, B} give face_numbers {0, 2} and next_face_number 3; with no
  // empty face, the list stays empty and position equals number.
  const bool some_empty =
      std::any_of(cage.faces.begin(), cage.faces.end(), [](const auto& face) { return face.empty(); });
  for (std::size_t f = 0; f < cage.faces.size(); ++f) {
    if (cage.faces[f].empty()) continue;
    working.faces.emplace_back(cage.faces[f].begin(), cage.faces[f].end());
    if (some_empty) working.face_numbers.push_back(f);
  }
  if (some_empty) working.next_face_number = cage.faces.size();
  for (const doc::CageCrease& crease : cage.creases) {
    working.creases.push_back({crease.from, crease.to, crease.sharpness});
  }
  for (const doc::CageEdge& edge : cage.edges) working.edge_names.push_back({edge.a, edge.b});
  return working;
}

// Builds the mesh while checking it and stops at the first fault. Callers must test failure before
// using the result, since a refused mesh may be partly filled.
SubdivMesh validate_cage(const WorkingCage& cage) {
  SubdivMesh mesh;
  if (cage.points.empty() || cage.faces.empty()) {
    mesh.failure.set("subdiv.cage_empty", "A cage needs points and faces");
    return mesh;
  }
  for (std::uint64_t p = 0; p < cage.points.size(); ++p) {
    const Vec3& point = cage.points[p];
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
      mesh.failure.set("subdiv.point_not_finite", "Point {point} is not a finite position", {{"point", p}});
      return mesh;
    }
  }
  mesh.points = cage.points;
  const std::uint64_t point_count = cage.points.size();
  std::vector<bool> used(point_count, false);
  // Maps a point pair to its index in mesh.edges; edges are numbered in the order the faces first
  // reach them.
  std::unordered_map<PairKey, std::uint64_t, PairKeyHash> edge_of;
  for (std::uint64_t f = 0; f < cage.faces.size(); ++f) {
    const std::vector<std::uint64_t>& face = cage.faces[f];
    // Used in messages only; the mesh itself stores the position f.
    const std::uint64_t number = doc::Cage::face_number(cage, f);
    if (face.size() < 3) {
      mesh.failure.set("subdiv.face_too_few_corners", kFaceTooFewCorners,
                       {{"face", number}, {"corners", face.size()}});
      return mesh;
    }
    for (std::size_t i = 0; i < face.size(); ++i) {
      if (face[i] >= point_count) {
        mesh.failure.set("subdiv.face_names_missing_point", "Face {face} names point {point}, and the cage has {points} points",
                         {{"face", number}, {"point", face[i]}, {"points", point_count}});
        return mesh;
      }
      // Searches just the corners before i, so finding nothing means the point is new to this
      // face. The fan walk depends on this, as it takes the first corner at a point to be the only
      // one.
      if (std::find(face.begin(), face.begin() + static_cast<std::ptrdiff_t>(i), face[i]) !=
          face.begin() + static_cast<std::ptrdiff_t>(i)) {
        mesh.failure.set("subdiv.face_visits_point_twice", "Face {face} visits point {point} twice",
                         {{"face", number}, {"point", face[i]}});
        return mesh;
      }
    }
    for (std::size_t i = 0; i < face.size(); ++i) {
      const std::uint64_t from = face[i];
      const std::uint64_t to = face[(i + 1) % face.size()];
      // A new pair claims the next edge index, and the first face to use an edge fixes its from
      // and to. A known pair returns the existing index, whichever way this face runs it.
      const auto [found, fresh] = edge_of.try_emplace(pair_key(from, to), mesh.edges.size());
      const std::uint64_t edge = found->second;
      if (fresh) {
        mesh.edges.push_back({from, to});
        mesh.edge_faces.push_back({f, kNoIndex});
        mesh.edge_sharpness.push_back(0.0);
      } else if (mesh.edge_faces[edge].second != kNoIndex) {
        mesh.failure.set("subdiv.edge_more_than_two_faces",
                         "The edge from point {from} to point {to} has more than two faces",
                         {{"from", from}, {"to", to}});
        return mesh;
      } else if (mesh.edges[edge].from == from) {
        // The stored from is where the first face began this edge, so a second face starting there
        // runs it the same way. After {0, 1, 2}, a neighbour across edge 0-1 must go from 1 to 0,
        // as {1, 0, 3} does.
        mesh.failure.set("subdiv.faces_run_edge_same_way",
                         "Faces {first} and {second} run the edge from point {from} to point {to} the same way; "
                         "every face must run counter-clockwise seen from outside",
                         {{"first", doc::Cage::face_number(cage, mesh.edge_faces[edge].first)},
                          {"second", number},
                          {"from", from},
                          {"to", to}});
        return mesh;
      } else {
        mesh.edge_faces[edge].second = f;
      }
      // The two corner lists run in parallel: a slot holds the corner's point and the edge leaving
      // it towards the next corner.
      mesh.corner_points.push_back(from);
      mesh.corner_edges.push_back(edge);
      used[from] = true;
    }
    // Closes face f, whose corners are the slots from face_offsets[f] up to, but not including,
    // face_offsets[f + 1].
    mesh.face_offsets.push_back(mesh.corner_points.size());
  }
  for (const WorkingCrease& crease : cage.creases) {
    const auto found = edge_of.find(pair_key(crease.from, crease.to));
    if (found == edge_of.end()) {
      mesh.failure.set("subdiv.crease_not_an_edge", "The crease from point {from} to point {to} is not an edge of the cage",
                       {{"from", crease.from}, {"to", crease.to}});
      return mesh;
    }
    // Written as a negation so that NaN is refused too; infinity passes.
    if (!(crease.sharpness >= 0.0)) {
      mesh.failure.set("subdiv.crease_below_zero", "The crease from point {from} to point {to} has a sharpness below zero",
                       {{"from", crease.from}, {"to", crease.to}});
      return mesh;
    }
    // Several creases on one edge, named in either direction, keep the sharpest: 1.5 and 3 leave
    // 3.
    double& sharpness = mesh.edge_sharpness[found->second];
    sharpness = std::max(sharpness, crease.sharpness);
  }
  const CageTopology topology = cage_topology(mesh);
  for (std::uint64_t p = 0; p < point_count; ++p) {
    // Points that no face uses are passed over, because an empty fan never reports one_fan. The
    // test comes last since the walk needs both sides of each edge filled in.
    if (used[p] && !point_fan(mesh, topology, p).one_fan) {
      mesh.failure.set("subdiv.point_not_one_fan",
                       "Point {point} joins faces that do not make one fan round it (two surfaces touch there)",
                       {{"point", p}});
      return mesh;
    }
  }
  return mesh;
}

// Inverts the mesh into the edges and the faces at each point. The entries for point p sit between
// offsets[p] and offsets[p + 1], in ascending order.
CageTopology cage_topology(const SubdivMesh& mesh) {
  CageTopology topology;
  const std::size_t points = mesh.points.size();
  // Counts, then a running sum into offsets, then a cursor per point fills the lists in order.
  const auto fill = [points](std::vector<std::uint64_t>& offsets, std::vector<std::uint64_t>& list,
                             std::size_t items, const auto& each_end) {
    // Counting one slot late lets the running sum leave starting positions: counts 2, 0, 3 become
    // offsets 0, 2, 2, 5.
    offsets.assign(points + 1, 0);
    for (std::size_t item = 0; item < items; ++item) each_end(item, [&](std::uint64_t p) { ++offsets[p + 1]; });
    for (std::size_t p = 0; p < points; ++p) offsets[p + 1] += offsets[p];
    list.assign(offsets[points], 0);
    std::vector<std::uint64_t> cursor(offsets.begin(), offsets.end() - 1);
    for (std::size_t item = 0; item < items; ++item) {
      each_end(item, [&](std::uint64_t p) { list[cursor[p]++] = item; });
    }
  };
  fill(topology.point_edge_offsets, topology.point_edges, mesh.edges.size(), [&](std::size_t e, const auto& add) {
    add(mesh.edges[e].from);
    add(mesh.edges[e].to);
  });
  fill(topology.point_face_offsets, topology.point_faces, mesh.face_count(), [&](std::size_t f, const auto& add) {
    for (std::uint64_t c = mesh.face_offsets[f]; c < mesh.face_offsets[f + 1]; ++c) add(mesh.corner_points[c]);
  });
  return topology;
}

PointFan point_fan(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point) {
  PointFan fan;
  point_fan_into(mesh, topology, point, fan);
  return fan;
}

// Walks from face to face round the point by crossing the edge that arrives at it in each, which
// goes counter-clockwise for faces wound that way. The lists are cleared, not replaced, so one
// PointFan can serve many points. A point without faces leaves everything empty and one_fan false.
void point_fan_into(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point, PointFan& fan) {
  fan.one_fan = false;
  fan.open = false;
  fan.faces.clear();
  fan.outgoing_edges.clear();
  fan.next_points.clear();
  fan.opposite_corners.clear();
  const std::uint64_t first = topology.point_face_offsets[point];
  const std::uint64_t face_count = topology.point_face_offsets[point + 1] - first;
  if (face_count == 0) return;
  const auto corner_of = [&](std::uint64_t face) {
    for (std::uint64_t c = mesh.face_offsets[face]; c < mesh.face_offsets[face + 1]; ++c) {
      if (mesh.corner_points[c] == point) return c - mesh.face_offsets[face];
    }
    return std::uint64_t{0};
  };
  // An open fan must start at the face whose outgoing edge lies on the rim, because the walk
  // crosses incoming edges and could not come back to that face. A closed fan may start at any
  // face.
  std::uint64_t start = topology.point_faces[first];
  for (std::uint64_t i = first; i < first + face_count; ++i) {
    const std::uint64_t face = topology.point_faces[i];
    if (mesh.on_rim(mesh.corner_edges[mesh.face_offsets[face] + corner_of(face)])) {
      start = face;
      fan.open = true;
      break;
    }
  }
  std::uint64_t face = start;
  while (true) {
    const std::uint64_t base = mesh.face_offsets[face];
    const std::uint64_t n = mesh.corner_count(face);
    const std::uint64_t c = corner_of(face);
    fan.faces.push_back(face);
    fan.outgoing_edges.push_back(mesh.corner_edges[base + c]);
    fan.next_points.push_back(mesh.corner_points[base + (c + 1) % n]);
    // Keeps the list in step with faces: a quad gives the corner diagonally across, other faces
    // give kNoIndex.
    fan.opposite_corners.push_back(n == 4 ? mesh.corner_points[base + (c + 2) % 4] : kNoIndex);
    // Adding n first avoids unsigned wrap-around: corner 0 of a quad gives 3.
    const std::uint64_t previous = (c + n - 1) % n;
    const std::uint64_t incoming = mesh.corner_edges[base + previous];
    if (mesh.on_rim(incoming)) {
      if (fan.open) {
        // An open fan has one more edge than faces, so the last incoming edge is added here: three
        // faces give four edges and four next points.
        fan.outgoing_edges.push_back(incoming);
        fan.next_points.push_back(mesh.corner_points[base + previous]);
        fan.one_fan = fan.faces.size() == face_count;
      }
      return;
    }
    face = mesh.other_face(incoming, face);
    if (face == start) {
      // Coming full circle is not enough. Where two closed fans of four faces touch at one point,
      // the walk sees 4 of 8 faces, and one_fan stays false.
      fan.one_fan = !fan.open && fan.faces.size() == face_count;
      return;
    }
    // Ends a walk that keeps going without meeting its start again, with one_fan still false.
    if (fan.faces.size() > face_count) return;
  }
}

}  // namespace mesh
}  // namespace kelvo
