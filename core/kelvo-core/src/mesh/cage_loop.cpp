// Loops are cut one after another on a private copy, each on the cage the ones before it left, so a
// later named edge on a crossing ring is cut across the halves an earlier loop made.
#include "mesh/cage_loop.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "vector_ops.hpp"
#include "cage_sentences.hpp"

namespace kelvo::mesh {

namespace loop_detail {

using LoopKey = std::pair<std::uint64_t, std::uint64_t>;

// Orders the two ends so an edge has one key whichever way a face runs it: (7, 3) and (3, 7) both
// give {3, 7}.
LoopKey loop_key(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Sets nothing but the reason, so a refusal part way through the cuts hands back none of the
// half-cut cage.
LoopInsertion loop_refused(std::string_view id, std::string_view text, MessageArguments args = {}) {
  LoopInsertion insertion;
  insertion.reason.set(id, text, std::move(args));
  return insertion;
}

// An edge the ring crosses, with the end on the named edge's first point's side first.
struct Crossing {
  std::uint64_t edge = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

// One direction of travel away from the named edge. The named edge itself is not put in crossed,
// so when a ring closes, faces holds one more entry than crossed.
struct Walk {
  std::vector<std::uint64_t> faces;
  std::vector<Crossing> crossed;
};

}  // namespace loop_detail

// Face numbers past the end of the cage are passed over, and an empty list gives false.
bool has_four_sided_face(const std::vector<std::uint64_t>& faces, const WorkingCage& cage) {
  return std::any_of(faces.begin(), faces.end(),
                     [&](std::uint64_t f) { return f < cage.faces.size() && cage.faces[f].size() == 4; });
}

// Each pass rebuilds the topology of the working copy, walks both ways from the named edge through
// opposite edges of four-sided faces, puts a point on each edge met, then rewrites the crossed
// faces, the faces at the ends and the creases. A name that an earlier loop already split joins
// that loop instead of starting its own.
LoopInsertion insert_cage_loops(const WorkingCage& cage, std::vector<std::uint64_t> edges, double at) {
  using namespace loop_detail;
  // The test is negated so that NaN, which fails both comparisons, is refused along with 0 and 1.
  if (!(at > 0.0 && at < 1.0)) {
    return loop_refused("subdiv.loop.at_out_of_range",
                        "A loop is cut between an edge's two ends, so at must lie strictly between 0 and 1",
                        {});
  }
  const SubdivMesh input = validate_cage(cage);
  if (!input.failure.empty()) {
    return loop_refused(kCageUnreadable.id, kCageUnreadable.text,
                        {{"reason", input.failure.to_message()}});
  }
  // An edge named twice would otherwise be looked up again after its own cut. Sorting also makes
  // the result independent of the order the caller listed the edges in, since each cut changes the
  // cage the next one sees.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  if (edges.empty()) return loop_refused(kNoEdgesNamed.id, kNoEdgesNamed.text);
  {
    // Names are checked against the uncut input before any cut, so a missing edge in the main loop
    // can be put down to an earlier loop. A number may be in range and still name an edge that no
    // face runs now, hence the second test.
    std::set<LoopKey> live;
    for (const PointPair& edge : input.edges) live.insert(loop_key(edge.from, edge.to));
    for (std::uint64_t n : edges) {
      if (n >= cage.edge_names.size()) {
        return loop_refused(kNoSuchEdge.id, kNoSuchEdge.text,
                            {{"edges", cage.edge_names.size()}, {"edge", n}});
      }
      const PointPair& name = cage.edge_names[n];
      if (!live.contains(loop_key(name.from, name.to))) {
        return loop_refused(kEdgeTakenApart.id, kEdgeTakenApart.text,
                            {{"edge", n}, {"from", name.from}, {"to", name.to}});
      }
    }
  }

  LoopInsertion result;
  WorkingCage& out = result.cage;
  out = cage;
  name_new_edges(out);
  std::map<std::uint64_t, std::size_t> split_by;  // edge number -> the loop that split it
  // Edges laid across faces by the loops, kept as point pairs because topology edge indices are
  // rebuilt on every pass. They are turned into edge numbers once the last cut is done.
  std::vector<LoopKey> loop_pairs;
  for (std::uint64_t n : edges) {
    // Topology indices such as e0 and f hold for this pass alone, while n and the other edge_names
    // numbers carry over from pass to pass.
    const SubdivMesh mesh = validate_cage(out);
    if (!mesh.failure.empty()) {
      return loop_refused(kCageUnreadable.id, kCageUnreadable.text,
                          {{"reason", mesh.failure.to_message()}});
    }
    std::map<LoopKey, std::uint64_t> edge_of;
    for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) edge_of.emplace(loop_key(mesh.edges[e].from, mesh.edges[e].to), e);
    // Keyed by the ends as stored but looked up through loop_key, so this relies on each name
    // holding its smaller point first.
    std::map<LoopKey, std::uint64_t> number_of;
    for (std::uint64_t k = 0; k < out.edge_names.size(); ++k) {
      number_of.emplace(LoopKey{out.edge_names[k].from, out.edge_names[k].to}, k);
    }
    const std::uint64_t a = out.edge_names[n].from;
    const std::uint64_t b = out.edge_names[n].to;
    const auto named = edge_of.find(loop_key(a, b));
    // Splitting an edge leaves no edge between its old ends. If 4 and 9 lie on one ring, the cut
    // for 4 also splits 9, so 9 is added to the edges of that first loop and nothing more is cut.
    if (named == edge_of.end()) {
      const auto by = split_by.find(n);
      if (by == split_by.end()) {
        return loop_refused("subdiv.loop.edge_went_missing", "Edge {edge} went missing during the cut", {{"edge", n}});
      }
      result.loops[by->second].edges.push_back(n);
      continue;
    }
    const std::uint64_t e0 = named->second;
    const auto face_id = [&](std::uint64_t f) { return doc::Cage::face_number(out, f); };
    // The wrap at 4 makes these two usable on four-sided faces alone. Edge k of a face runs from
    // corner k to corner k + 1.
    const auto corner = [&](std::uint64_t f, std::uint64_t k) { return mesh.corner_points[mesh.face_offsets[f] + k % 4]; };
    const auto outgoing = [&](std::uint64_t f, std::uint64_t k) { return mesh.corner_edges[mesh.face_offsets[f] + k % 4]; };

    // Shared by both walks, so a face crossed by the first is also refused when the second reaches
    // it.
    std::vector<bool> crossed(mesh.face_count(), false);
    std::vector<std::uint64_t> end_faces;
    Walk walks[2];
    bool closed = false;
    // The second walk is skipped when the first comes all the way round, as it would cross the
    // same faces again.
    for (int w = 0; w < 2 && !closed; ++w) {
      std::uint64_t f = w == 0 ? mesh.edge_faces[e0].first : mesh.edge_faces[e0].second;
      std::uint64_t entry = e0;
      std::uint64_t entry_a = a;
      // A walk stops at an open rim, at a face without four sides, or on returning to the named
      // edge.
      while (f != kNoIndex) {
        if (mesh.corner_count(f) != 4) {
          // This face is not divided, but it must still take in the new point on the edge it
          // shares with the ring.
          end_faces.push_back(f);
          break;
        }
        if (crossed[f]) {
          return loop_refused("subdiv.loop.crosses_face_twice",
                              "The loop across edge {edge} would cross face {face} twice, so its two passes would "
                              "meet inside that face",
                              {{"edge", n}, {"face", face_id(f)}});
        }
        crossed[f] = true;
        std::uint64_t j = 4;
        for (std::uint64_t k = 0; k < 4; ++k) {
          if (outgoing(f, k) == entry) j = k;
        }
        if (j == 4) {
          return loop_refused("subdiv.loop.face_skips_edge", "Face {face} does not run the edge the loop entered by",
                              {{"face", face_id(f)}});
        }
        // The face's side edges join corner j to j + 3 and j + 1 to j + 2, which carries the first
        // point's side across. With corners 10, 11, 12, 13 entered by 10-11 and entry_a 10, the
        // opposite edge has 13 on that side and 12 on the other.
        const std::uint64_t opposite = outgoing(f, j + 2);
        const bool same_side = corner(f, j) == entry_a;
        const std::uint64_t opposite_a = same_side ? corner(f, j + 3) : corner(f, j + 2);
        const std::uint64_t opposite_b = same_side ? corner(f, j + 2) : corner(f, j + 3);
        walks[w].faces.push_back(f);
        if (opposite == e0) {
          // Coming back with the ends swapped means the strip of faces has a half twist, so a
          // distance measured from one side would not meet itself.
          if (opposite_a != a) {
            return loop_refused("subdiv.loop.end_for_end",
                                "The loop across edge {edge} comes round to it end for end, so it has no one side",
                                {{"edge", n}});
          }
          closed = true;
          break;
        }
        walks[w].crossed.push_back({opposite, opposite_a, opposite_b});
        entry = opposite;
        entry_a = opposite_a;
        f = mesh.other_face(opposite, f);
      }
    }
    if (walks[0].faces.empty() && walks[1].faces.empty()) {
      return loop_refused("subdiv.loop.no_quad",
                          "Edge {edge} has no four-sided face on either side, so there is no loop to cut across it",
                          {{"edge", n}});
    }
    // The second walk is reversed so the ring reads in one direction from end to end through the
    // named edge. For a closed ring that walk is empty and the ring starts at the named edge.
    std::vector<Crossing> ring(walks[1].crossed.rbegin(), walks[1].crossed.rend());
    ring.push_back({e0, a, b});
    ring.insert(ring.end(), walks[0].crossed.begin(), walks[0].crossed.end());
    std::vector<std::uint64_t> ring_faces(walks[1].faces.rbegin(), walks[1].faces.rend());
    ring_faces.insert(ring_faces.end(), walks[0].faces.begin(), walks[0].faces.end());

    const std::size_t index = result.loops.size();
    CageLoop loop{.edges = {n}, .split = {}, .faces = {}, .points = {}, .closed = closed};
    std::map<std::uint64_t, std::uint64_t> split_at;  // topology edge -> its new point
    std::map<std::uint64_t, std::uint64_t> a_end;     // topology edge -> its end on the first point's side
    for (const Crossing& crossing : ring) {
      const std::uint64_t point = out.points.size();
      // The fraction is measured from the first point's side on every edge: with at 0.25, a at x =
      // 0 and b at x = 8, the new point is at x = 2. Appending leaves existing point numbers
      // unchanged.
      out.points.push_back(add3(scale3(out.points[crossing.a], 1.0 - at),
                                           scale3(out.points[crossing.b], at)));
      loop.points.push_back(point);
      split_at[crossing.edge] = point;
      a_end[crossing.edge] = crossing.a;
      const PointPair& ends = mesh.edges[crossing.edge];
      const std::uint64_t number = number_of.at(loop_key(ends.from, ends.to));
      loop.split.push_back(number);
      split_by[number] = index;
    }
    // An earlier loop's edge that this ring crosses is no longer one edge, and its old pair would
    // have no number to find at the end. Cutting {3, 9} at point 20 leaves {3, 20} and {9, 20}.
    std::vector<LoopKey> pieces;
    for (const LoopKey& pair : loop_pairs) {
      const auto edge = edge_of.find(pair);
      const auto split = edge == edge_of.end() ? split_at.end() : split_at.find(edge->second);
      if (split == split_at.end()) {
        pieces.push_back(pair);
        continue;
      }
      pieces.push_back(loop_key(pair.first, split->second));
      pieces.push_back(loop_key(split->second, pair.second));
    }
    loop_pairs = std::move(pieces);

    for (std::uint64_t f : ring_faces) {
      // The cut pair is either edges 0 and 2 or edges 1 and 3; 2 stands for neither found.
      std::uint64_t j = 2;
      for (std::uint64_t k = 0; k < 2 && j == 2; ++k) {
        if (split_at.contains(outgoing(f, k)) && split_at.contains(outgoing(f, k + 2))) j = k;
      }
      if (j == 2) {
        return loop_refused("subdiv.loop.no_opposite_edges", "Face {face} was crossed with no two opposite edges cut",
                            {{"face", face_id(f)}});
      }
      const std::uint64_t p1 = split_at.at(outgoing(f, j));
      const std::uint64_t p2 = split_at.at(outgoing(f, j + 2));
      // Each half starts at the first of the face's own corners it holds: c0 for the half with c0 in it.
      std::vector<std::uint64_t> low{corner(f, j), p1, p2, corner(f, j + 3)};
      std::vector<std::uint64_t> high{p1, corner(f, j + 1), corner(f, j + 2), p2};
      if (j == 1) std::rotate(low.begin(), low.begin() + 3, low.end());
      std::rotate(high.begin(), high.begin() + 1, high.end());
      // The half on the first point's side keeps the face's index and the other is appended, so
      // old indices stay on one side all along the loop.
      const bool low_keeps = a_end.at(outgoing(f, j)) == corner(f, j);
      out.faces[f] = low_keeps ? low : high;
      loop.faces.push_back(out.faces.size());
      out.faces.push_back(low_keeps ? high : low);
      loop_pairs.push_back(loop_key(p1, p2));
    }
    // One face can stop both walks, and it is then rebuilt once with both points in place.
    std::sort(end_faces.begin(), end_faces.end());
    end_faces.erase(std::unique(end_faces.begin(), end_faces.end()), end_faces.end());
    for (std::uint64_t f : end_faces) {
      // Without the extra corner this face would still run the whole edge while its neighbour runs
      // two halves. A triangle 4, 5, 6 whose edge 5-6 is split at 20 becomes 4, 5, 20, 6.
      std::vector<std::uint64_t> grown;
      for (std::uint64_t c = mesh.face_offsets[f]; c < mesh.face_offsets[f + 1]; ++c) {
        grown.push_back(mesh.corner_points[c]);
        const auto split = split_at.find(mesh.corner_edges[c]);
        if (split != split_at.end()) grown.push_back(split->second);
      }
      out.faces[f] = std::move(grown);
    }
    // A crease on a split edge passes to both halves at the same sharpness, since its old pair of
    // ends is no edge now.
    std::vector<WorkingCrease> creases;
    for (const WorkingCrease& crease : out.creases) {
      const auto edge = edge_of.find(loop_key(crease.from, crease.to));
      const auto split = edge == edge_of.end() ? split_at.end() : split_at.find(edge->second);
      if (split == split_at.end()) {
        creases.push_back(crease);
        continue;
      }
      creases.push_back({crease.from, split->second, crease.sharpness});
      creases.push_back({split->second, crease.to, crease.sharpness});
    }
    out.creases = std::move(creases);

    const SubdivMesh checked = validate_cage(out);
    if (!checked.failure.empty()) {
      return loop_refused("subdiv.loop.not_one_surface", "The cut cage is not one surface: {reason}",
                          {{"reason", checked.failure.to_message()}});
    }
    // The halves and the new cross edges need numbers before the next pass, which looks up each
    // edge it splits with at().
    name_new_edges(out);
    result.loops.push_back(std::move(loop));
  }

  // Rebuilt after the last cut, because the pairs in loop_pairs may have been divided by any later
  // loop.
  std::map<LoopKey, std::uint64_t> number_of;
  for (std::uint64_t k = 0; k < out.edge_names.size(); ++k) {
    number_of.emplace(LoopKey{out.edge_names[k].from, out.edge_names[k].to}, k);
  }
  for (const LoopKey& pair : loop_pairs) result.loop_edges.push_back(number_of.at(pair));
  std::sort(result.loop_edges.begin(), result.loop_edges.end());
  for (CageLoop& loop : result.loops) std::sort(loop.edges.begin(), loop.edges.end());
  return result;
}

}  // namespace kelvo::mesh
