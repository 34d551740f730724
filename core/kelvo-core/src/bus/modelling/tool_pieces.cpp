#include "modelling/tool_pieces.hpp"

#include <iterator>
#include <utility>

#include "feature/history_names.hpp"
#include "kernel/combine.hpp"

namespace kelvo::bus {

namespace tool_pieces_detail {

void append_sized(std::vector<std::vector<std::string>>& into, std::vector<std::vector<std::string>> lists,
                  std::size_t count) {
  lists.resize(count);
  into.insert(into.end(), std::make_move_iterator(lists.begin()), std::make_move_iterator(lists.end()));
}

}  // namespace tool_pieces_detail

void ToolPieces::add(kernel::Solid solid, feature::ToolOriginLists origins) {
  using namespace tool_pieces_detail;
  append_sized(origins_.faces, std::move(origins.faces), solid.shape.face_count());
  append_sized(origins_.edges, std::move(origins.edges), solid.shape.edge_count());
  solids_.push_back(std::move(solid));
}

kernel::Solid ToolPieces::unite(feature::ToolOriginLists& origins, kernel::KernelError& error) && {
  if (solids_.size() == 1) {
    origins = std::move(origins_);
    return std::move(solids_.front());
  }
  kernel::CombineHistory history;
  kernel::Solid united = kernel::fuse_all(solids_, error, &history);
  if (!united.empty()) origins = feature::map_history_names(origins_, {}, history);
  return united;
}

}  // namespace kelvo::bus
