/*
 * Keeps the names of faces and edges in step with solids as they are extruded, fused and read from
 * a body. named_extrusion names a prism from the kernel's history, and fuse_into carries both
 * operands' names through the history of the fuse. An empty result comes back as false or an empty
 * optional, with the details left in the caller's error.
 */
#include "feature/named_solids.hpp"

#include <utility>

#include "document/body.hpp"
#include "feature/history_names.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {

void tag_names(ToolOriginLists& names, std::initializer_list<std::string> tags) {
  for (auto* lists : {&names.faces, &names.edges}) {
    for (std::vector<std::string>& list : *lists) {
      // A list {a} tagged t becomes {a, t}; an empty list stays empty, so an element without names
      // does not gain one from a tag.
      if (!list.empty()) list.insert(list.end(), tags);
    }
  }
}

bool fuse_into(NamedSolid& running, NamedSolid part, kernel::KernelError& error) {
  if (running.solid.empty()) {
    running = std::move(part);
    return true;
  }
  kernel::CombineHistory history;
  kernel::Solid fused = kernel::combine(running.solid, part.solid, kernel::combine_fuse, error, &history);
  // Nothing in running has changed yet, so it survives a failed fuse whole.
  if (fused.empty()) return false;
  running.names = map_history_names(running.names, part.names, history);
  running.solid = std::move(fused);
  return true;
}

std::optional<NamedSolid> named_extrusion(const PlaneFrame& frame, Section section,
                                          const std::vector<std::string>& curve_names, double from, double to,
                                          std::initializer_list<std::string> tags, kernel::KernelError& error) {
  kernel::NamingHistory history;
  NamedSolid made;
  made.solid = extrude_section(frame, error, std::move(section), from, to, &history);
  if (made.solid.empty()) return std::nullopt;
  made.names = name_cap_faces(made.solid, &history, curve_names);
  tag_names(made.names, tags);
  return made;
}

ElementNameLists body_element_names(const doc::Body& body) {
  ElementNameLists names;
  names.faces = body.face_ids();
  const std::uint64_t edges = body.brep_solid().shape.edge_count();
  names.edges.reserve(edges);
  // Entry i belongs to edge i of the body's shape, with one id to a list.
  for (std::uint64_t i = 0; i < edges; ++i) names.edges.push_back({body.edge_id(i)});
  return names;
}

}  // namespace kelvo::feature
