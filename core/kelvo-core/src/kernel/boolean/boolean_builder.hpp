#pragma once
// The common ending of every two-body boolean of the kernel, for operations that set up their own
// Open CASCADE builder.
#include <cstdint>

#include "kernel/combine.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kelvo/message_template.hpp"

class BRepAlgoAPI_BuilderAlgo;

namespace kelvo::kernel {

// Every boolean refuses a body without geometry in these words.
inline constexpr MessageTemplate kBooleanNeedsTwoSolids{
    "kernel.boolean_needs_two_solids_them_no", "A boolean needs two solids and one of them has no geometry"};

// Runs the builder of `operation` (combine_fuse, combine_cut or combine_common; already given both
// operands' shapes, first and second in that order), merges faces and edges that lie on one surface
// or curve, and wraps the result. Not done: a failure in `error` and an empty Solid, the history
// untouched. No solid material left: an empty Solid with no failure, the history emptied; a union
// of two operands holding solids, which keeps all of both, and a cut that takes less than the body
// holds are not measured for that. Catches nothing: the caller's guard reports Open CASCADE
// failures.
Solid run_boolean_builder(BRepAlgoAPI_BuilderAlgo& builder, const Solid& first,
                          const Solid& second, std::uint8_t operation, KernelError& error,
                          CombineHistory* history);

}  // namespace kelvo::kernel
