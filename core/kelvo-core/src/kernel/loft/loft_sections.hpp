#pragma once
// Loft sections lined up so that corresponding edges start near each other, and the way back
// from a loft's result edge to the section edge it came from. Kernel-private.
#include <BRepFill_CompatibleWires.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvo::kernel {

// One cross-section of a loft: its edges with one origin number each, and second numbers for
// the first `second_origins.size()` edges.
struct LoftSection {
  std::vector<TopoDS_Edge> edges;
  std::vector<std::uint64_t> first_origins;
  std::vector<std::uint64_t> second_origins;
};

// Each section whose loop, seen along the step from the section before it, turns the other way
// from that one's (as that one now runs) is walked backwards: its edges in reverse order, each
// reversed, their first numbers with them. `normals` are the sections' plane normals, about which
// each loop runs counter-clockwise, and `centres` a middle point of each loop. For sections with
// first numbers only.
void orient_loft_sections(std::vector<LoftSection>& sections, const std::vector<gp_Dir>& normals,
                          const std::vector<gp_Pnt>& centres);

// Each section after the first, in turn, is rotated so that its edge starting nearest the start of
// the (already aligned) previous section's first edge comes first, its numbers with it. A second
// list shorter than the edges keeps the longest prefix whose edges still have their numbers.
void align_loft_section_starts(std::vector<LoftSection>& sections);

// The origin number of the section edge that `edge` is, or that the compatible wires made it
// from; none when no section edge matches.
std::optional<std::uint64_t> section_edge_index(const std::vector<TopoDS_Edge>& edges,
                                                const std::vector<std::uint64_t>& origins,
                                                const BRepFill_CompatibleWires& wires,
                                                const TopoDS_Edge& edge);

}  // namespace kelvo::kernel
