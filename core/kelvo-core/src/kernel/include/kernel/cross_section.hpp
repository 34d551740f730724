#pragma once
// A body cut by a plane into flat pieces, drawn as curves in the plane's own axes, with the slots
// that let crossing sheets slide into each other taken out. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// An axis-aligned box by two opposite corners, in either order (mm, document axes).
struct SlotBox {
  Vec3 from{};
  Vec3 to{};
};

struct CrossSection {
  std::vector<Curve2d> curves;  // in the frame's x and y axes: every piece's outline, piece after piece
  std::uint64_t face_count = 0;  // pieces of more than 1e-9 mm^2
  double area = 0.0;  // mm^2, of those pieces
};

// The cut by the plane through the frame's origin square to its normal, the slots removed. A plane
// that misses the body, or only touches it, gives no pieces and no failure. A frame or slot corner
// with a coordinate that is not finite is refused with kind invalid_argument. Empty with `error` set
// when refused.
CrossSection cross_section(const Shape& body, const PlaneFrame& frame, const std::vector<SlotBox>& slots,
                           KernelError& error);
CrossSection cross_section(const Shape& body, const PlaneFrame& frame, KernelError& error);

}  // namespace kelvo::kernel
