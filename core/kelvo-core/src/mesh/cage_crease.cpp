// Creasing works on a copy and replaces every record on a touched edge with at most one, so the edge's
// sharpness reads the same whichever record came first.
#include "mesh/cage_crease.hpp"
#include "cage_sentences.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace kelvo::mesh {

namespace crease_detail {

using CreaseEnds = std::pair<std::uint64_t, std::uint64_t>;

// Puts the smaller index first, so an edge run 7 to 3 and one run 3 to 7 share the key (3, 7).
CreaseEnds crease_ends(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Fills in only the reason; the cage and the index list stay as a default result has them.
CageEditResult crease_refused(std::string_view id, std::string_view text, MessageArguments args = {}) {
  CageEditResult result;
  result.reason.set(id, text, std::move(args));
  return result;
}

}  // namespace crease_detail

// The numbers in `edges` index cage.edge_names, not mesh.edges. The result holds the whole cage,
// and its indices list just the edges whose sharpness really changed.
CageEditResult crease_cage_edges(const WorkingCage& cage, std::vector<std::uint64_t> edges, double sharpness) {
  using namespace crease_detail;
  // Negated so that a NaN is refused too; infinity passes.
  if (!(sharpness >= 0.0)) {
    return crease_refused("subdiv.crease.below_zero", "A sharpness below zero means nothing; 0 is smooth");
  }
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    return crease_refused(kCageUnreadable.id, kCageUnreadable.text,
                   {{"reason", mesh.failure.to_message()}});
  }
  // Bridges the two numberings: a name gives a pair of points, and this map gives the mesh edge
  // behind it.
  std::map<CreaseEnds, std::uint64_t> edge_of;
  for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) {
    edge_of.emplace(crease_ends(mesh.edges[e].from, mesh.edges[e].to), e);
  }
  // After sorting, the lowest offending number is the one a refusal reports; repeats collapse to
  // one.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::map<CreaseEnds, std::uint64_t> named;  // the pair -> its edge number
  for (std::uint64_t number : edges) {
    if (number >= cage.edge_names.size()) {
      return crease_refused(kNoSuchEdge.id, kNoSuchEdge.text,
                     {{"edges", cage.edge_names.size()}, {"edge", number}});
    }
    const PointPair& name = cage.edge_names[number];
    // The name is looked up as stored, so names must keep their smaller index first, as
    // name_new_edges writes them. A miss means no face runs that edge now.
    const auto found = edge_of.find({name.from, name.to});
    if (found == edge_of.end()) {
      return crease_refused(kEdgeTakenApart.id, kEdgeTakenApart.text,
                     {{"edge", number}, {"from", name.from}, {"to", name.to}});
    }
    if (mesh.on_rim(found->second)) {
      return crease_refused("subdiv.crease.open_rim",
                     "Edge {edge} is on the cage's open rim, where the surface is always sharp; only an edge between "
                     "two faces can be creased or smoothed",
                     {{"edge", number}});
    }
    named.emplace(found->first, number);
  }
  if (named.empty()) return crease_refused(kNoEdgesNamed.id, kNoEdgesNamed.text);

  CageEditResult result;
  result.cage = cage;
  std::vector<WorkingCrease>& creases = result.cage.creases;
  // Rebuilt from the input's list, which is why the copy can be emptied first.
  creases.clear();
  for (const WorkingCrease& crease : cage.creases) {
    if (!named.contains(crease_ends(crease.from, crease.to))) creases.push_back(crease);
  }
  for (const auto& [pair, number] : named) {
    // Read from the mesh validated before the change, so this is the old value. An edge at 2 that
    // is asked for 2 is recorded again but not reported.
    const double current = mesh.edge_sharpness[edge_of.at(pair)];
    // Two infinities are the same crease; a NaN on either side is always a change.
    if (!(current == sharpness)) result.indices.push_back(number);
    if (sharpness > 0.0) creases.push_back({pair.first, pair.second, sharpness});
  }
  // The loop ran in order of point pairs, not numbers: with edge 0 at (4, 5) and edge 1 at (0, 1),
  // it pushed 1 before 0.
  std::sort(result.indices.begin(), result.indices.end());

  const SubdivMesh checked = validate_cage(result.cage);
  if (!checked.failure.empty()) {
    return crease_refused("subdiv.crease.not_readable", "The creased cage cannot be read: {reason}",
                   {{"reason", checked.failure.to_message()}});
  }
  return result;
}

// Carries both ends of each edge through the pairing and looks for an edge between the images.
// Unlike crease_cage_edges it skips numbers out of range, and it returns only edges the caller did
// not list.
std::vector<std::uint64_t> symmetry_partner_edges(const WorkingCage& cage, const PointPairing& pairing,
                                                  std::vector<std::uint64_t> edges) {
  using namespace crease_detail;
  // Rim edges are left out because crease_cage_edges refuses them. A cage that fails validation
  // gives an empty map, hence no partners.
  std::map<CreaseEnds, std::uint64_t> between_faces;
  for (const NamedCageEdge& edge : named_cage_edges(cage)) {
    if (edge.faces.size() == 2) between_faces.emplace(crease_ends(edge.a, edge.b), edge.number);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::uint64_t> partners;
  for (std::uint64_t number : edges) {
    if (number >= cage.edge_names.size()) continue;
    const PointPair& name = cage.edge_names[number];
    // Rows are read from 1 on; row 0 is not consulted.
    for (std::size_t k = 1; k < pairing.partners.size(); ++k) {
      const std::vector<std::uint64_t>& row = pairing.partners[k];
      if (name.from >= row.size() || name.to >= row.size()) continue;
      if (row[name.from] == kNoIndex || row[name.to] == kNoIndex) continue;
      // Images can swap order: if 2 maps to 9 and 5 maps to 4, edge (2, 5) becomes (4, 9).
      const auto found = between_faces.find(crease_ends(row[name.from], row[name.to]));
      // Also drops an edge that maps onto itself. The binary search relies on the sort above.
      if (found == between_faces.end() || std::binary_search(edges.begin(), edges.end(), found->second)) continue;
      partners.push_back(found->second);
    }
  }
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
  return partners;
}

// Compares the quads needed to follow the sharpest finite crease with kMostDrawnQuads, and fills
// in the details only when they exceed it.
SoftCreaseDepth soft_crease_depth(const WorkingCage& cage) {
  SoftCreaseDepth depth;
  double sharpness = 0.0;
  for (const WorkingCrease& crease : cage.creases) {
    // Infinite creases don't count towards the depth; with no finite crease it stays 0.
    if (std::isfinite(crease.sharpness)) sharpness = std::max(sharpness, crease.sharpness);
  }
  bool all_quads = true;
  double corners = 0.0;
  for (const auto& face : cage.faces) {
    all_quads = all_quads && face.size() == 4;
    corners += static_cast<double>(face.size());
  }
  // Six quads at sharpness 2.5 take 3 levels: 64 * 6 = 384. A triangle beside a quad starts from 7
  // corners instead.
  const double base = all_quads ? static_cast<double>(cage.faces.size()) : corners;
  const double levels = std::ceil(sharpness);
  // In double: a deep crease on a large cage is past any integer width long before it is crease_refused.
  const double quads = std::pow(4.0, levels) * base;
  if (quads <= kMostDrawnQuads) return depth;
  depth.too_deep = true;
  depth.sharpness = sharpness;
  depth.levels = levels;
  depth.quads = quads;
  // Stops at the first level over the limit. Were the limit 1000, a base of 6 would run 6, 24, 96,
  // 384, 1536 and leave 3.
  for (std::int32_t k = 0; std::pow(4.0, k) * base <= kMostDrawnQuads; ++k) depth.largest_fitting_level = k;
  return depth;
}

}  // namespace kelvo::mesh
