#include "feature/curve_chain.hpp"

namespace kelvo::feature {

std::vector<std::uint64_t> chain_curve_refs(const CurveChain& chain) {
  std::vector<std::uint64_t> refs;
  refs.reserve(chain.order.size());
  for (const std::size_t index : chain.order) {
    if (index < chain.members.size()) refs.push_back(chain.members[index].id);
  }
  return refs;
}

}  // namespace kelvo::feature
