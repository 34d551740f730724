/*
 * Carries names from the two inputs of a combine to the faces and edges of its result by following
 * the recorded history. The lists returned run parallel to the history's, so an element without
 * names still gets an empty list to hold its place.
 */
#include "feature/history_names.hpp"

#include <algorithm>

namespace kelvo::feature {

namespace {

void gather_listed_names(const std::vector<std::vector<std::string>>& lists, const kernel::IndexList& indices,
                         std::vector<std::string>& into) {
  for (const std::uint64_t index : indices) {
    // An index beyond the known lists is skipped and adds no names.
    if (index < lists.size()) into.insert(into.end(), lists[index].begin(), lists[index].end());
  }
}

// Sorting comes first because unique only drops neighbours: b, a, b becomes a, b. It also makes
// the result independent of the order in which origins were recorded.
void sort_names_once(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

ElementNameLists map_history_names(const ElementNameLists& first, const ElementNameLists& second,
                                   const kernel::CombineHistory& history) {
  ElementNameLists result;
  result.faces.reserve(history.faces.size());
  for (const kernel::CombineOrigins& origins : history.faces) {
    std::vector<std::string> names;
    gather_listed_names(first.faces, origins.first, names);
    gather_listed_names(second.faces, origins.second, names);
    sort_names_once(names);
    result.faces.push_back(std::move(names));
  }
  result.edges.reserve(history.edges.size());
  for (std::size_t edge = 0; edge < history.edges.size(); ++edge) {
    std::vector<std::string> names;
    gather_listed_names(first.edges, history.edges[edge].first, names);
    gather_listed_names(second.edges, history.edges[edge].second, names);
    // The list of face origins may be shorter than the list of edges. An edge that came from faces
    // takes those faces' names as well.
    if (edge < history.edges_from_faces.size()) {
      gather_listed_names(first.faces, history.edges_from_faces[edge].first, names);
      gather_listed_names(second.faces, history.edges_from_faces[edge].second, names);
    }
    sort_names_once(names);
    result.edges.push_back(std::move(names));
  }
  return result;
}

}  // namespace kelvo::feature
