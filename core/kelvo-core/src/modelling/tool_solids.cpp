/*
 * Gathers tool solids together with their origin lists, then unites them into the caller's solid;
 * a kernel failure or an empty result comes back as a refusal, and no value means the union
 * succeeded.
 */
#include "modelling/tool_solids.hpp"

#include <utility>

#include "bus/command/refusals.hpp"

namespace kelvo::bus {

void ToolPieces::add(kernel::Solid solid, feature::ToolOriginLists origins) {
  pieces_.add(std::move(solid), std::move(origins));
}

std::optional<Outcome> ToolPieces::unite(kernel::Solid& solid, feature::ToolOriginLists& origins,
                                         const Refusal& left_nothing, std::vector<std::string> entities) && {
  kernel::KernelError error;
  // The union consumes the gathered pieces, which is why unite can only be called on an rvalue.
  switch (std::move(pieces_).unite(solid, origins, error)) {
    case feature::PiecesUnion::failed: return refuse_kernel_error(error);
    case feature::PiecesUnion::left_nothing: return Outcome::failure(left_nothing, json::object(), std::move(entities));
    default: return std::nullopt;
  }
}

}  // namespace kelvo::bus
