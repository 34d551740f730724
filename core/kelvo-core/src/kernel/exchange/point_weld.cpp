/*
 * Sizing, emptying and rehashing of the open-addressed slot table that the inline lookup probes.
 */
#include "exchange/point_weld.hpp"

#include <algorithm>

namespace kelvo::kernel {

void PointWeld::reserve(std::size_t points, const std::vector<double>& positions) {
  // A power of two, so that size minus 1 works as a mask: 20 points give 64 slots.
  std::size_t wanted = 16;
  while (wanted < 2 * points) wanted *= 2;
  if (wanted <= slots_.size()) return;
  std::vector<Slot> old(wanted, Slot{kEmpty, 0});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    // Stored points are already distinct, so rehashing looks only for a free slot.
    if (slot.vertex == kEmpty) continue;
    const double* point = &positions[3 * std::size_t{slot.vertex}];
    std::size_t at = hash(point[0], point[1], point[2]) & mask;
    while (slots_[at].vertex != kEmpty) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void PointWeld::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  count_ = 0;
}

void PointWeld::grow(const std::vector<double>& positions) {
  reserve(std::max<std::size_t>(16, slots_.size()), positions);
}

}  // namespace kelvo::kernel
