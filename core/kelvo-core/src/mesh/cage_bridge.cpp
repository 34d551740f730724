// Every loop is read in the direction the faces staying beside it run it, so the tube's faces can run
// each loop edge the other way and the bridged cage keeps one winding.
#include "mesh/cage_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "mesh/cage_delete.hpp"
#include "vector_ops.hpp"
#include "cage_sentences.hpp"

namespace kelvo::mesh {

namespace bridge_detail {

using namespace vector_ops;

using BridgeKey = std::pair<std::uint64_t, std::uint64_t>;

// The smaller index goes first, so an edge is found whichever way the caller names it.
BridgeKey bridge_key(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Opens the messages about one side; each message using it must pass a side argument, where
// "first" picks the first wording and other values the second.
constexpr std::string_view kSide = "{side, select, first {The first side} other {The second side}}";

// Holds either a loop in walking order or a reason; callers must test the reason before using the
// points.
struct RimLoop {
  std::vector<std::uint64_t> points;
  Reason reason;
};

RimLoop loop_refused(std::string_view id, std::string_view text, MessageArguments args) {
  RimLoop loop;
  loop.reason.set(id, text, std::move(args));
  return loop;
}

// Both ways of naming a side end in the same map from a point to its successor, which
// chain_rim_loop turns into an ordered loop. Edges must lie on the rim already, while faces are
// treated as if removed and the border of their patch is taken.
RimLoop read_bridge_end(const WorkingCage& cage, const SubdivMesh& mesh, const std::map<BridgeKey, std::uint64_t>& edge_of,
                        const BridgeEnd& end, std::string_view side) {
  const std::string sided(kSide);
  // Equal emptiness means that neither or both were given, and exactly one is required.
  if (end.faces.empty() == end.edges.empty()) {
    return loop_refused("subdiv.bridge.side_neither_both",
                        sided + " must be faces or edges, not {which, select, neither {neither} other {both}}",
                        {{"side", side}, {"which", end.faces.empty() ? "neither" : "both"}});
  }
  std::map<std::uint64_t, std::uint64_t> next;
  if (!end.edges.empty()) {
    for (const PointPair& pair : end.edges) {
      const auto found = edge_of.find(bridge_key(pair.from, pair.to));
      if (found == edge_of.end()) {
        return loop_refused("subdiv.bridge.not_an_edge", "The edge from point {from} to point {to} is not an edge of the cage",
                            {{"from", pair.from}, {"to", pair.to}});
      }
      if (!mesh.on_rim(found->second)) {
        return loop_refused("subdiv.bridge.edge_not_hole",
                            sided + "'s edge from point {from} to point {to} has a face on both sides, so it is not "
                                    "the edge of a hole",
                            {{"side", side}, {"from", pair.from}, {"to", pair.to}});
      }
      // The direction comes from the mesh, not from the caller's pair: a rim edge has one face,
      // and the stored from and to are the way that face runs it.
      const PointPair& run = mesh.edges[found->second];
      // Fails when a point already has a successor, which also catches the same edge named twice.
      if (!next.emplace(run.from, run.to).second) {
        return loop_refused("subdiv.bridge.edges_meet_twice",
                            sided + "'s edges meet at point {point} more than once, so they are not one loop",
                            {{"side", side}, {"point", run.from}});
      }
    }
    RimLoop loop{chain_rim_loop(next), {}};
    if (loop.points.empty()) {
      return loop_refused("subdiv.bridge.edges_not_loop", sided + "'s edges do not make one closed loop round a hole",
                          {{"side", side}});
    }
    return loop;
  }
  const std::uint64_t face_count = cage.faces.size();
  // Flags make a face named twice count once.
  std::vector<bool> marked(face_count, false);
  for (std::uint64_t face : end.faces) {
    if (face >= face_count) {
      return loop_refused(kNoSuchFace.id, kNoSuchFace.text,
                          {{"faces", face_count}, {"face", face}});
    }
    marked[face] = true;
  }
  for (std::uint64_t f = 0; f < face_count; ++f) {
    if (!marked[f]) continue;
    const std::uint64_t n = mesh.corner_count(f);
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t across = mesh.other_face(mesh.corner_edges[mesh.face_offsets[f] + k], f);
      if (across == kNoIndex) {
        return loop_refused("subdiv.bridge.faces_reach_rim",
                            sided + "'s faces reach the cage's open rim, so deleting them would leave no edge there "
                                    "for the bridge to start from",
                            {{"side", side}});
      }
      // An edge between two marked faces is inside the patch, not on its border.
      if (marked[across]) continue;
      const std::uint64_t here = mesh.corner_points[mesh.face_offsets[f] + k];
      const std::uint64_t there = mesh.corner_points[mesh.face_offsets[f] + (k + 1) % n];
      // Face f runs the edge from here to there, so the face that stays runs it from there to
      // here, and that is the way stored. Removing {0, 1, 2, 3} alone gives 1 to 0, 2 to 1, 3 to 2
      // and 0 to 3.
      if (!next.emplace(there, here).second) {
        return loop_refused("subdiv.bridge.faces_corner_alone",
                            sided + "'s faces meet themselves at point {point} by a corner alone, so their edge is "
                                    "not one loop",
                            {{"side", side}, {"point", there}});
      }
    }
  }
  RimLoop loop{chain_rim_loop(next), {}};
  if (loop.points.empty()) {
    return loop_refused("subdiv.bridge.faces_not_one_patch",
                        sided + "'s faces do not have one edge round them - pick faces that make one patch with no "
                                "hole in it",
                        {{"side", side}});
  }
  return loop;
}

// Gives the unit direction in which the tube leaves a loop, or zero when the loop encloses no
// area. The cross products are subtracted because the loop runs with the staying faces, opposite
// to the patch it surrounds, so the result points to the patch's outer side.
Vec3 bridge_end_direction(const std::vector<Vec3>& points, const std::vector<std::uint64_t>& loop, const Vec3& towards,
                          double length) {
  Vec3 normal;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    normal = sub3(normal, cross3(points[loop[i]], points[loop[(i + 1) % loop.size()]]));
  }
  const double size = std::sqrt(dot3(normal, normal));
  if (!(size > 0.0)) return {};
  normal = scale3(normal, 1.0 / size);
  // A cosine below -0.5 means the direction is over 120 degrees away from the other end, and it is
  // flipped; one that leans away less is kept. The length test avoids dividing by zero when the
  // centres coincide.
  if (length > 0.0 && dot3(normal, scale3(towards, 1.0 / length)) < -0.5) normal = scale3(normal, -1.0);
  return normal;
}

// The loop must not be empty, as its size is the divisor.
Vec3 centre_of(const std::vector<Vec3>& points, const std::vector<std::uint64_t>& loop) {
  Vec3 sum;
  for (std::uint64_t p : loop) sum = add3(sum, points[p]);
  return scale3(sum, 1.0 / static_cast<double>(loop.size()));
}

BridgeResult bridge_refused(Reason reason) {
  BridgeResult result;
  result.reason = std::move(reason);
  return result;
}

BridgeResult bridge_refused(std::string_view id, std::string_view text, MessageArguments args = {}) {
  Reason reason;
  reason.set(id, text, std::move(args));
  return bridge_refused(std::move(reason));
}

}  // namespace bridge_detail

// Follows the successors from the smallest point and returns them only if they form one cycle
// through every entry. {0:1, 1:2, 2:0} gives 0, 1, 2; adding 5:6 and 6:5 gives an empty list,
// because the walk closes after 3 of 5 entries.
std::vector<std::uint64_t> chain_rim_loop(const std::map<std::uint64_t, std::uint64_t>& next) {
  if (next.empty()) return {};
  const std::uint64_t start = next.begin()->first;
  std::vector<std::uint64_t> loop;
  std::uint64_t at = start;
  bool closed = false;
  // The size bound ends a walk caught in a cycle that misses the start, such as 0 to 1, 1 to 2, 2
  // to 1.
  while (loop.size() < next.size()) {
    loop.push_back(at);
    const auto found = next.find(at);
    if (found == next.end()) return {};
    at = found->second;
    if (at == start) {
      closed = true;
      break;
    }
  }
  if (!closed || loop.size() != next.size()) return {};
  return loop;
}

// Reads both loops, removes named faces, lines the loops up, then lays faces_along rows of quads
// between them. A refusal returns a new result with only its reason set, so no half-built cage
// gets out.
BridgeResult bridge_cage_ends(const WorkingCage& cage, const BridgeEnd& first, const BridgeEnd& second,
                              std::uint64_t faces_along) {
  using namespace bridge_detail;
  if (faces_along == 0) return bridge_refused("subdiv.bridge.too_short", "A bridge is at least one face long");
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    return bridge_refused(kCageUnreadable.id, kCageUnreadable.text,
                          {{"reason", mesh.failure.to_message()}});
  }
  std::map<BridgeKey, std::uint64_t> edge_of;
  for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) {
    edge_of.emplace(bridge_key(mesh.edges[e].from, mesh.edges[e].to), e);
  }
  RimLoop a = read_bridge_end(cage, mesh, edge_of, first, "first");
  if (!a.reason.empty()) return bridge_refused(std::move(a.reason));
  RimLoop b = read_bridge_end(cage, mesh, edge_of, second, "second");
  if (!b.reason.empty()) return bridge_refused(std::move(b.reason));
  for (std::uint64_t point : a.points) {
    if (std::find(b.points.begin(), b.points.end(), point) != b.points.end()) {
      return bridge_refused("subdiv.bridge.sides_share_point",
                            "The two sides share point {point}, so a tube between them would have no length there",
                            {{"point", point}});
    }
  }
  const std::uint64_t n = a.points.size();
  if (n != b.points.size()) {
    return bridge_refused("subdiv.bridge.rim_sizes_differ",
                          "The first side's edge has {first} points and the second's {second}, and a bridge joins "
                          "them point to point",
                          {{"first", n}, {"second", b.points.size()}});
  }

  BridgeResult result;
  WorkingCage& out = result.cage;
  out = cage;
  if (!first.faces.empty() || !second.faces.empty()) {
    // Both sides' faces go in one call, so all the indices refer to the input cage. A side given
    // by edges adds none.
    std::vector<std::uint64_t> opened = first.faces;
    opened.insert(opened.end(), second.faces.begin(), second.faces.end());
    FaceDeletion deletion = delete_cage_faces(cage, opened);
    if (!deletion.reason.empty()) return bridge_refused(std::move(deletion.reason));
    out = std::move(deletion.cage);
    result.deleted = std::move(deletion.deleted_faces);
  }

  // Positions come from the input cage, so references into it survive the growth of out.points.
  // Loop point numbers are used in out unchanged, which requires the deletion to keep point
  // numbering.
  const std::vector<Vec3>& at = cage.points;
  // The second loop runs the other way along the tube, so it is walked backwards against the first.
  std::uint64_t rotation = 0;
  double best = std::numeric_limits<double>::infinity();
  // Tries each starting point of the second loop and keeps the smallest sum of squared distances
  // between partners; on a tie the lowest k wins. Adding n before subtracting i avoids
  // wrap-around: with n = 4 and k = 1 the partners are 1, 0, 3, 2.
  for (std::uint64_t k = 0; k < n; ++k) {
    double cost = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Vec3 d = sub3(at[a.points[i]], at[b.points[(k + n - i) % n]]);
      cost += dot3(d, d);
    }
    if (cost < best) {
      best = cost;
      rotation = k;
    }
  }
  // The first and last rings reuse existing points, and only those between get new ones. With
  // faces_along 1 there are none between, and the quads join the loops directly.
  std::vector<std::vector<std::uint64_t>> rings(faces_along + 1);
  rings.front() = a.points;
  for (std::uint64_t i = 0; i < n; ++i) rings.back().push_back(b.points[(rotation + n - i) % n]);

  const Vec3 towards = sub3(centre_of(at, b.points), centre_of(at, a.points));
  const double length = std::sqrt(dot3(towards, towards));
  const Vec3 d1 = bridge_end_direction(at, a.points, towards, length);
  // The negated vector makes each end's direction be judged against the way to the opposite end.
  const Vec3 d2 = bridge_end_direction(at, b.points, scale3(towards, -1.0), length);
  for (std::uint64_t j = 1; j < faces_along; ++j) {
    const double t = static_cast<double>(j) / static_cast<double>(faces_along);
    const double s = 1.0 - t;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Vec3& p0 = at[rings.front()[i]];
      const Vec3& p3 = at[rings.back()[i]];
      // Each rail is a cubic Bezier curve whose handles are a third of the centre distance, so it
      // leaves both loops along their directions. With faces_along 2 the middle ring has t = 0.5
      // and weights 1/8, 3/8, 3/8, 1/8. A zero direction leaves the handle on its end point.
      const Vec3 p1 = add3(p0, scale3(d1, length / 3.0));
      const Vec3 p2 = add3(p3, scale3(d2, length / 3.0));
      // The index is taken before the push, when the size equals the new point's number.
      rings[j].push_back(out.points.size());
      out.points.push_back(add3(add3(scale3(p0, s * s * s), scale3(p1, 3.0 * s * s * t)),
                               add3(scale3(p2, 3.0 * s * t * t), scale3(p3, t * t * t))));
    }
  }
  for (std::uint64_t j = 0; j < faces_along; ++j) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t next = (i + 1) % n;
      result.tube_faces.push_back(out.faces.size());
      // Starting from next and going to i runs the first loop's edge against the face beside it.
      // The far edge goes from i to next, which opposes the second loop because that ring was
      // filled backwards; neighbouring quads also run their shared edges in opposite ways.
      out.faces.push_back({rings[j][next], rings[j][i], rings[j + 1][i], rings[j + 1][next]});
    }
  }

  // The tube can still clash with the rest of the cage, for instance when a rail joins two points
  // that already share an edge with two faces, so the whole result is checked again.
  const SubdivMesh checked = validate_cage(out);
  if (!checked.failure.empty()) {
    return bridge_refused("subdiv.bridge.not_one_surface", "The bridged cage is not one surface: {reason}",
                          {{"reason", checked.failure.to_message()}});
  }
  name_new_edges(out);
  result.around = n;
  return result;
}

}  // namespace kelvo::mesh
