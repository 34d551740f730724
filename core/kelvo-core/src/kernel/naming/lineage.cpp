/*
 * Puts lineage lists into one canonical form, ascending and without repeats; the record-level
 * functions only walk down to the single lists, and normalising twice changes nothing.
 */
#include "kernel/lineage.hpp"

#include <algorithm>

namespace kelvo::kernel {

namespace {

template <class Value>
void sort_without_repeats(std::vector<Value>& values) {
  // unique drops only adjacent equals, so the sort has to come first: {5, 2, 5} becomes {2, 5, 5},
  // then {2, 5}. An empty list stays empty.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

void normalize_index_list(IndexList& list) { sort_without_repeats(list); }

void normalize_index_list_vector(IndexLists& lists) {
  for (IndexList& list : lists) sort_without_repeats(list);
}

void normalize_index_lists(std::vector<CombineOrigins>& aspect) {
  for (CombineOrigins& entry : aspect) {
    sort_without_repeats(entry.first);
    sort_without_repeats(entry.second);
  }
}

void normalize_combine_history(CombineHistory& history) {
  for (auto* aspect : {&history.faces, &history.edges, &history.edges_from_faces,
                       &history.vertices, &history.vertices_from_edges}) {
    normalize_index_lists(*aspect);
  }
}

void normalize_tagged_index_lists(std::vector<TaggedOrigins>& aspect) {
  for (TaggedOrigins& entry : aspect) {
    sort_without_repeats(entry.first);
    sort_without_repeats(entry.tags);
  }
}

}  // namespace kelvo::kernel
