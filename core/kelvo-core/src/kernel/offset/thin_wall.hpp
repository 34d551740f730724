#pragma once

#include <functional>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// The offset builders fail alike on a wall so thick that it meets itself and on one so thin that
// its two skins cannot be told apart. A wall under this thickness that they refuse is tried once at
// it: if that builds, the first was too thin.
inline constexpr double kThinWallProbe = 0.05;

// Rewrites `error` to say the wall was too thin when `thickness` (mm, either sign) is under the
// probe and `builds_at(probe)` (the same wall at the probe's thickness, with its sign) succeeds.
// Returns whether it did.
bool refuse_as_too_thin(double thickness, KernelError& error, const std::function<bool(double)>& builds_at);

}  // namespace kelvo::kernel
