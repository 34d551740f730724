#pragma once
// A helix as a wire body: one edge wound about the Z axis of a placement frame, traced exactly on a
// cylinder (equal radii) or a cone (a conical spiral). No Open CASCADE here.
#include <cstdint>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The most turns a helix may wind, and so the most work one may ask of the kernel.
inline constexpr double kMaximumHelixTurns = 10000.0;

// True when `turns` is within kMaximumHelixTurns; otherwise refused with kind invalid_argument.
// Every operation that winds a helix asks this before it builds one.
bool check_helix_turns(double turns, KernelError& error);

struct HelixSpec {
  double turns = 0.0;             // any positive number, whole or not
  double pitch = 0.0;             // mm climbed along the axis per turn
  double radius = 0.0;            // mm, where the helix starts (in the plane of the frame's origin)
  double end_radius = 0.0;        // mm, where it ends, turns x pitch higher
  std::uint8_t right_handed = 1;  // 1: counter-clockwise seen from the tip of Z as it rises
};

// Starts at origin + radius * X and rises toward +Z. An empty Solid when refused; argument
// refusals set the kind invalid_argument.
Solid make_helix(const PlaneFrame& frame, const HelixSpec& helix, KernelError& error);

}  // namespace kelvo::kernel
