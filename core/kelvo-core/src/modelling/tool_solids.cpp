#include "modelling/tool_solids.hpp"

#include <iterator>
#include <utility>

#include "bus/command/refusals.hpp"
#include "feature/history_names.hpp"
#include "kernel/combine.hpp"

namespace kelvo::bus {

namespace tool_solids_detail {

void append_sized(std::vector<std::vector<std::string>>& into, std::vector<std::vector<std::string>> lists,
                  std::size_t count) {
  lists.resize(count);
  into.insert(into.end(), std::make_move_iterator(lists.begin()), std::make_move_iterator(lists.end()));
}

}  // namespace tool_solids_detail

void ToolPieces::add(kernel::Solid solid, feature::ToolOriginLists origins) {
  solids_.push_back(std::move(solid));
  origins_.push_back(std::move(origins));
}

std::optional<Outcome> ToolPieces::unite(kernel::Solid& solid, feature::ToolOriginLists& origins,
                                         const Refusal& left_nothing, std::vector<std::string> entities) && {
  if (solids_.size() == 1) {
    solid = std::move(solids_.front());
    origins = std::move(origins_.front());
    return std::nullopt;
  }
  // The union's history indexes the pieces' elements laid end to end, each piece's lists sized to
  // its own faces and edges.
  feature::ToolOriginLists joined;
  for (std::size_t i = 0; i < solids_.size(); ++i) {
    tool_solids_detail::append_sized(joined.faces, std::move(origins_[i].faces), solids_[i].shape.face_count());
    tool_solids_detail::append_sized(joined.edges, std::move(origins_[i].edges), solids_[i].shape.edge_count());
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  solid = kernel::fuse_all(solids_, error, &history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (solid.empty()) return Outcome::failure(left_nothing, json::object(), std::move(entities));
  origins = feature::map_history_names(joined, {}, history);
  return std::nullopt;
}

}  // namespace kelvo::bus
