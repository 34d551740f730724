#pragma once
// The kernel's one boolean between two exact bodies, with the lineage of its result.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

enum : std::uint8_t { combine_fuse = 0, combine_cut = 1, combine_common = 2 };

// Fuse, cut (first minus second) or common of two bodies. The operands are only read. An empty
// result with no failure in `error` means the boolean left no material; each caller words that
// case itself, and a given history is then emptied. Otherwise a given history is filled: one entry
// per result face, edge and vertex, sorted and without repeats.
Solid combine(const Solid& first, const Solid& second, std::uint8_t operation, KernelError& error,
              CombineHistory* history);
Solid combine_without_history(const Solid& first, const Solid& second, std::uint8_t operation,
                              KernelError& error);

// The material the two bodies share, their operands only read. Empty with no failure in `error`
// when they share none (bodies that only touch), which each caller words itself.
Solid common(const Shape& first, const Shape& second, KernelError& error);

// The union of two or more bodies in one boolean, which costs far less than fusing them a pair at a
// time once there are many. The operands are only read. A given history indexes the operands'
// canonical lists laid end to end (the first body's faces, then the second's, ...) in `first`;
// `second` stays empty. Fewer than two bodies, or an empty one, is a failure.
Solid fuse_all(const std::vector<Solid>& bodies, KernelError& error, CombineHistory* history);

}  // namespace kelvo::kernel
