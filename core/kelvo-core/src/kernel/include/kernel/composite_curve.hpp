#pragma once
// A composite curve: a wire body joined from sketch curves and body edges in any mixture, copied so
// that it no longer shares anything with what it was made from. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// One member, in run order: the edge at `edge` of `body` when the body has a shape, otherwise the
// sketch curve `curve` on the plane `frame`.
struct CompositeCurveMember {
  Shape body;
  std::uint64_t edge = 0;
  PlaneFrame frame;
  Curve2d curve;
};

// The members joined in the given order, none reordered or reversed; each must meet the wire built
// before it. An empty Solid with `error` set at the first member that cannot be used.
Solid make_composite_curve(const std::vector<CompositeCurveMember>& members, KernelError& error);

}  // namespace kelvo::kernel
