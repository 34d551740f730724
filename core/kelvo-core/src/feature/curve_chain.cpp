/*
 * Lists a chain's curve ids in its stored order, leaving out indices past the members, and gives a
 * box's width, 0 when it is not valid.
 */
#include "feature/curve_chain.hpp"

#include "sketch/curve_evaluation.hpp"

namespace kelvo::feature {

std::vector<std::uint64_t> chain_curve_refs(const CurveChain& chain) {
  std::vector<std::uint64_t> refs;
  refs.reserve(chain.order.size());
  for (const std::size_t index : chain.order) {
    if (index < chain.members.size()) refs.push_back(chain.members[index].id);
  }
  return refs;
}

double box_width(const sketch::Bounds2& box) { return box.valid ? box.max_x - box.min_x : 0.0; }

}  // namespace kelvo::feature
