/*
 * Flattens edge polylines into one list of separate line segments, so that whoever draws them
 * needs no notion of an edge or of closure.
 */
#include "viewer_replies.hpp"

#include "kernel/solid.hpp"

namespace kelvo::bus {

std::vector<double> edge_segments(const std::vector<kernel::EdgePolyline>& edges) {
  std::vector<double> segments;
  for (const kernel::EdgePolyline& edge : edges) {
    if (kernel::is_point_edge(edge.length)) continue;
    const std::vector<double>& points = edge.points;
    const std::size_t count = points.size() / 3;
    if (count < 2) continue;
    const std::size_t pieces = edge.closed ? count : count - 1;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::size_t from = 3 * i;
      // On a closed edge of 4 points, i = 3 gives (3 + 1) % 4 = 0 and returns to the start. An
      // open one ends at i = 2.
      const std::size_t to = 3 * ((i + 1) % count);
      segments.insert(segments.end(), {points[from], points[from + 1], points[from + 2], points[to], points[to + 1],
                                       points[to + 2]});
    }
  }
  return segments;
}

}  // namespace kelvo::bus
