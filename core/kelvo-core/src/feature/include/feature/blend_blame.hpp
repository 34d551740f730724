#pragma once
// Which named edge a refused fillet or chamfer is pinned on, and which entities its refusal names:
// the edge the kernel points at when it points at one, otherwise the one edge that fails alone,
// found by running the blend again on halves of the named edges.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/kernel_error.hpp"

namespace kelvo::doc {
struct Body;
}  // namespace kelvo::doc

namespace kelvo::feature {

// The kernel is tried at most this many times more to find the edge to blame.
inline constexpr std::uint64_t kBlendProbeBudget = 16;

struct BlendBlame {
  std::string edge;                   // the edge blamed, as named; empty when none is
  std::vector<std::string> entities;  // what the refusal names before the body

  bool operator==(const BlendBlame&) const = default;
};

// Runs the blend on the named edges at the given positions alone, without history, and leaves its
// failure in `error`.
using BlendAttempt = std::function<void(const std::vector<std::uint64_t>& positions, kernel::KernelError& error)>;

// `names` are the edges of `body` as the caller named them, in the order `attempt`'s positions count.
BlendBlame blame_blend_failure(const kernel::KernelError& failure, const doc::Body& body,
                               const std::vector<std::string>& names, const BlendAttempt& attempt);

}  // namespace kelvo::feature
