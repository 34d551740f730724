/*
 * Collects solids together with the origin lists of their faces and edges, then fuses them into
 * one solid whose origins are mapped through the fuse's history.
 */
#include "modelling/tool_pieces.hpp"

#include <iterator>
#include <utility>

#include "feature/history_names.hpp"
#include "kernel/combine.hpp"
#include "pipeline/refusals.hpp"

namespace kelvo::bus {

namespace tool_pieces_detail {

void append_sized(std::vector<std::vector<std::string>>& into, std::vector<std::vector<std::string>> lists,
                  std::size_t count) {
  // Keeps the joined lists aligned with the solids: a piece of 6 faces with 4 lists gains 2 empty
  // ones, so the next piece's start at offset 6.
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

std::optional<Outcome> ToolPieces::unite(kernel::Solid& solid, feature::ToolOriginLists& origins,
                                         const Refusal& left_nothing) && {
  if (solids_.size() == 1) {
    solid = std::move(solids_.front());
    origins = std::move(origins_);
    return std::nullopt;
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  // Assigned before the checks below, so a refusal leaves solid overwritten but origins untouched.
  solid = kernel::fuse_all(solids_, error, &history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (solid.empty()) return Outcome::failure(left_nothing);
  origins = feature::map_history_names(origins_, {}, history);
  return std::nullopt;
}

}  // namespace kelvo::bus
