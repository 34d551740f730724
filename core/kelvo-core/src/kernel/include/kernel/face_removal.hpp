#pragma once
// Deleting faces of a solid and letting their neighbours grow to close the opening. No Open
// CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Refusals: a body without faces, a sheet, a face index out of range (kind left as it was);
// neighbours that cannot close the opening, or a named face still present afterwards
// (faces_cannot_stretch); nothing of positive volume left (result_invalid). The result is empty on
// refusal. A given history is filled on success with the body's positions in `first`.
Solid remove_faces(const Solid& body, const std::vector<std::uint64_t>& faces,
                   KernelError& error, CombineHistory* history);
// Resets `history` to an empty record first.
Solid remove_faces_with_history(const Solid& body, const std::vector<std::uint64_t>& faces,
                                KernelError& error, CombineHistory& history);

}  // namespace kelvo::kernel
