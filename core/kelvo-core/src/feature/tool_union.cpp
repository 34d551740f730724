/*
 * Collects tool solids with their origin names and fuses them into one solid that still knows
 * those names. Pieces and name lists are stored in step, and unite consumes them.
 */
#include "feature/tool_union.hpp"

#include <iterator>
#include <utility>

#include "feature/history_names.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace {

void append_sized(std::vector<std::vector<std::string>>& into, std::vector<std::vector<std::string>> lists,
                  std::size_t count) {
  // Padding or trimming to the element count keeps later pieces' indices aligned: if the first
  // piece has 6 faces, the second's must start at 6.
  lists.resize(count);
  into.insert(into.end(), std::make_move_iterator(lists.begin()), std::make_move_iterator(lists.end()));
}

}  // namespace

void ToolPieces::add(kernel::Solid solid, ToolOriginLists origins) {
  solids_.push_back(std::move(solid));
  origins_.push_back(std::move(origins));
}

PiecesUnion ToolPieces::unite(kernel::Solid& solid, ToolOriginLists& origins, kernel::KernelError& error) && {
  // A lone piece skips the kernel and keeps its lists untouched.
  if (solids_.size() == 1) {
    solid = std::move(solids_.front());
    origins = std::move(origins_.front());
    return PiecesUnion::united;
  }
  // The union's history indexes the pieces' elements laid end to end, each piece's lists sized to
  // its own faces and edges.
  ToolOriginLists joined;
  for (std::size_t i = 0; i < solids_.size(); ++i) {
    append_sized(joined.faces, std::move(origins_[i].faces), solids_[i].shape.face_count());
    append_sized(joined.edges, std::move(origins_[i].edges), solids_[i].shape.edge_count());
  }
  kernel::CombineHistory history;
  solid = kernel::fuse_all(solids_, error, &history);
  if (error.reports_failure()) return PiecesUnion::failed;
  if (solid.empty()) return PiecesUnion::left_nothing;
  // Origins are written only on success, whereas solid is overwritten even when the union fails.
  origins = map_history_names(joined, {}, history);
  return PiecesUnion::united;
}

}  // namespace kelvo::feature
