#include "loft/loft_sections.hpp"

#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "shape/shape_checks.hpp"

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
    if (old >= numbers.size()) break;
    rotated.push_back(numbers[old]);
  }
  return rotated;
}

// A step this short says nothing about which way the material travels (mm).
constexpr double kLoftShortestStep = 1e-9;
// A step this close to lying in a section's plane (as a fraction of its length) sees no turn.
constexpr double kLoftEdgewiseStep = 1e-9;

int loft_turn_sense(const gp_Dir& normal, const gp_Vec& step) {
  const double along = normal.XYZ().Dot(step.XYZ());
  if (std::abs(along) <= kLoftEdgewiseStep * step.Magnitude()) return 0;
  return along > 0.0 ? 1 : -1;
}

void walk_loft_section_backwards(LoftSection& section) {
  std::reverse(section.edges.begin(), section.edges.end());
  for (TopoDS_Edge& edge : section.edges) edge = TopoDS::Edge(edge.Reversed());
  std::reverse(section.first_origins.begin(), section.first_origins.end());
}

}  // namespace

// Loops are joined edge for edge in the order they run, so one that runs the other way twists the
// skin through itself. Sketch planes whose normals point against the travel (the far side of a
// ring) draw their loops that way.
void orient_loft_sections(std::vector<LoftSection>& sections, const std::vector<gp_Dir>& normals,
                          const std::vector<gp_Pnt>& centres) {
  const std::size_t count = std::min({sections.size(), normals.size(), centres.size()});
  std::vector<bool> backwards(count, false);
  for (std::size_t b = 1; b < count; ++b) {
    const std::size_t a = b - 1;
    backwards[b] = backwards[a];
    const gp_Vec step(centres[a], centres[b]);
    if (step.Magnitude() <= kLoftShortestStep) continue;
    const int before = loft_turn_sense(normals[a], step);
    const int after = loft_turn_sense(normals[b], step);
    if (before != 0 && after != 0 && before != after) backwards[b] = !backwards[a];
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (backwards[i]) walk_loft_section_backwards(sections[i]);
  }
}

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
    if (edges[j].IsSame(edge)) return origins[j];
    for (const TopoDS_Shape& generated : wires.GeneratedShapes(edges[j])) {
      if (generated.IsSame(edge)) return origins[j];
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::kernel
