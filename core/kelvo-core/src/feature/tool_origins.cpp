/*
 * Builds, for each face and edge of a tool solid, the list of names it came from. With a naming
 * history that matches the solid, the names are looked up through it; otherwise numbered
 * stand-alone names are used, so the lists always have one entry per element.
 */
#include "feature/tool_origins.hpp"

#include <cstdio>

#include "kernel/solid.hpp"

namespace kelvo::feature {

std::vector<std::string> generation_names(const std::vector<std::string>& names, const kernel::ElementOrigins& entry) {
  std::vector<std::string> out;
  out.reserve(entry.origins.size() + 2);
  for (const std::uint64_t index : entry.origins) {
    // An origin index beyond the names is skipped, so an element can end up with fewer names, or
    // none.
    if (index < names.size()) out.push_back(names[index]);
  }
  if (entry.at_start) out.emplace_back("cap:start");
  if (entry.at_end) out.emplace_back("cap:end");
  return out;
}

std::vector<std::vector<std::string>> default_origin_list(std::size_t count) {
  std::vector<std::vector<std::string>> lists;
  lists.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char text[32];
    // Zero-based and padded to six digits, so index 12 gives sweep:000012.
    std::snprintf(text, sizeof text, "sweep:%06zu", i);
    lists.push_back({text});
  }
  return lists;
}

ToolOriginLists make_default_origin_lists(std::size_t faces, std::size_t edges) {
  return {default_origin_list(faces), default_origin_list(edges)};
}

ToolOriginLists name_cap_faces(std::size_t faces, std::size_t edges, const kernel::NamingHistory* record,
                               const std::vector<std::string>& names) {
  // Both counts must match, since entries are paired with elements by position.
  if (record == nullptr || record->faces.size() != faces || record->edges.size() != edges) {
    return make_default_origin_lists(faces, edges);
  }
  ToolOriginLists lists;
  lists.faces.reserve(faces);
  for (const kernel::ElementOrigins& entry : record->faces) lists.faces.push_back(generation_names(names, entry));
  lists.edges.reserve(edges);
  for (const kernel::ElementOrigins& entry : record->edges) lists.edges.push_back(generation_names(names, entry));
  return lists;
}

ToolOriginLists name_cap_faces(const kernel::Solid& tool, const kernel::NamingHistory* record,
                               const std::vector<std::string>& names) {
  return name_cap_faces(tool.shape.face_count(), tool.shape.edge_count(), record, names);
}

// One wrong count replaces both lists, so real and default names are never mixed.
ToolOriginLists origin_lists_fitting(ToolOriginLists lists, std::size_t faces, std::size_t edges) {
  if (lists.faces.size() == faces && lists.edges.size() == edges) return lists;
  return make_default_origin_lists(faces, edges);
}

}  // namespace kelvo::feature
