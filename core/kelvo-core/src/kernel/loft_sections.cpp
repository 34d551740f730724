/*
 * Lines up the edge loops of successive loft sections and traces a loft's edges back to their
 * source numbers. Alignment works through the list in order, turning each section so that its
 * first edge starts nearest the start of the section before it, which has already been settled.
 * The source numbers turn with the edges, so a position keeps meaning the same edge in both lists.
 * The lookup later reads those paired lists.
 */
#include "loft_sections.hpp"

#include <cstddef>

#include "shape_checks.hpp"

namespace kelvo::kernel {

namespace {

template <class Element>
std::vector<Element> rotated_by(const std::vector<Element>& list, std::size_t first) {
  std::vector<Element> rotated;
  rotated.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) rotated.push_back(list[(first + i) % list.size()]);
  return rotated;
}

// Position i takes the number of old edge (first + i) mod n, for as long as that edge had one.
std::vector<std::uint64_t> rotated_prefix(const std::vector<std::uint64_t>& numbers,
                                          std::size_t first, std::size_t edge_count) {
  std::vector<std::uint64_t> rotated;
  for (std::size_t i = 0; i < edge_count; ++i) {
    const std::size_t old = (first + i) % edge_count;
    // With four edges, three numbers and first = 1, old edges 1 and 2 give their numbers and edge
    // 3 has none, so the result holds two.
    if (old >= numbers.size()) break;
    rotated.push_back(numbers[old]);
  }
  return rotated;
}

}  // namespace

void align_loft_section_starts(std::vector<LoftSection>& sections) {
  for (std::size_t s = 1; s < sections.size(); ++s) {
    LoftSection& section = sections[s];
    const LoftSection& previous = sections[s - 1];
    if (section.edges.empty() || previous.edges.empty()) continue;
    const gp_Pnt reference = edge_start_point(previous.edges.front());
    std::size_t nearest = 0;
    double nearest_distance = 0.0;
    for (std::size_t e = 0; e < section.edges.size(); ++e) {
      const double distance = edge_start_point(section.edges[e]).SquareDistance(reference);
      // The strict comparison keeps the earliest edge on a tie, so a section already starting at a
      // nearest point stays put.
      if (e == 0 || distance < nearest_distance) {
        nearest = e;
        nearest_distance = distance;
      }
    }
    if (nearest == 0) continue;
    const std::size_t count = section.edges.size();
    section.edges = rotated_by(section.edges, nearest);
    // The lists match the edges one for one; a shorter one is cut where its numbers run out.
    section.first_origins = rotated_prefix(section.first_origins, nearest, count);
    if (!section.second_origins.empty()) {
      section.second_origins = rotated_prefix(section.second_origins, nearest, count);
    }
  }
}

std::optional<std::uint64_t> section_edge_index(const std::vector<TopoDS_Edge>& edges,
                                                const std::vector<std::uint64_t>& origins,
                                                const BRepFill_CompatibleWires& wires,
                                                const TopoDS_Edge& edge) {
  for (std::size_t j = 0; j < edges.size() && j < origins.size(); ++j) {
    if (edges[j].IsNull()) continue;
    // IsSame ignores orientation, so an edge walked the other way still matches.
    if (edges[j].IsSame(edge)) return origins[j];
    for (const TopoDS_Shape& generated : wires.GeneratedShapes(edges[j])) {
      if (generated.IsSame(edge)) return origins[j];
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::kernel
