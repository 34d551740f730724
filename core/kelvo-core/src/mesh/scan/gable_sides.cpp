// A round face with two straight sides whose ends, or one of them, are slanted runs of flat faces:
// its single boundary loop read as a polygon of faces, the two straight sides found in it, the
// ends between them matched with the slanted runs, and the angle about the axis of each side.
#include <algorithm>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace gable_sides_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

}  // namespace gable_sides_detail

bool read_gable_sides(RoundWork& w, GableSides& out) {
  using namespace gable_sides_detail;
  const ScanPass& pass = w.pass;
  const std::vector<List>& runs = pass.relations.gable_runs[w.k];
  const auto not_fitted = [&] { return w.refuse(kGableId, kGableText); };
  if (w.edge_loops.size() != 1 || runs.size() >= 3) return not_fitted();
  const std::vector<std::uint32_t>& L = w.edge_loops[0];
  const List& N = w.loop_neighbours[0];

  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < L.size(); ++i) {
    const bool change = N[(i + L.size() - 1) % L.size()] != N[i];
    if (pass.corner_vertex[L[i]] != change) return not_fitted();
    if (change) corners.push_back(i);
  }
  const std::size_t n = corners.size();
  const auto side = [&](std::uint64_t face) { return holds(w.nb.side, face); };
  std::size_t rotation = n;
  for (std::size_t i = 0; i < n && rotation == n; ++i) {
    if (side(N[corners[i]]) && !side(N[corners[(i + n - 1) % n]])) rotation = i;
  }
  if (n < 4 || rotation == n) return not_fitted();
  out = GableSides{};
  for (std::size_t j = 0; j < n; ++j) {
    out.start.push_back(corners[(j + rotation) % n]);
    out.end.push_back(corners[(j + rotation + 1) % n]);
    out.face.push_back(N[out.start.back()]);
  }

  std::size_t found = 0;
  for (std::size_t j = 1; j < n; ++j) {
    if (!side(out.face[j])) continue;
    if (found++ == 0) out.second = j;
  }
  if (found != 1 || out.second < 2 || out.second + 1 >= n) return not_fitted();

  out.ends = {GableSides::EndRun{1, out.second, -1}, GableSides::EndRun{out.second + 1, n, -1}};
  std::vector<bool> matched(runs.size(), false);
  for (GableSides::EndRun& end : out.ends) {
    List faces(out.face.begin() + static_cast<std::ptrdiff_t>(end.first),
               out.face.begin() + static_cast<std::ptrdiff_t>(end.last));
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    for (std::size_t g = 0; g < runs.size(); ++g) {
      if (!matched[g] && runs[g] == faces) end.run = static_cast<std::int64_t>(g);
    }
    if (end.run >= 0) {
      matched[static_cast<std::size_t>(end.run)] = true;
    } else if (faces.size() != 1 || pass.in_gable_runs(w.k, faces[0])) {
      return not_fitted();
    }
  }
  if (std::find(matched.begin(), matched.end(), false) != matched.end()) return not_fitted();

  const std::size_t m = out.second;
  if (!side_angle(w, out.face[0], L, out.start[0], out.end[0], out.first_angle) ||
      !side_angle(w, out.face[m], L, out.start[m], out.end[m], out.second_angle)) {
    return w.refuse(kFlatBesideRoundId, kFlatBesideRoundText);
  }
  return true;
}

}  // namespace kelvo::mesh::scan
