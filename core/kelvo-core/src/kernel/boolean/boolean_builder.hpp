#pragma once
// The common ending of every two-body boolean of the kernel, for operations that set up their own
// Open CASCADE builder.
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kelvo/message_template.hpp"

class BRepAlgoAPI_BuilderAlgo;

namespace kelvo::kernel {

// Every boolean refuses a body without geometry in these words.
inline constexpr MessageTemplate kBooleanNeedsTwoSolids{
    "kernel.boolean_needs_two_solids_them_no", "A boolean needs two solids and one of them has no geometry"};

// Runs the builder (already given both operands' shapes, first and second in that order), merges
// faces and edges that lie on one surface or curve, and wraps the result. Not done: a failure in
// `error` and an empty Solid, the history untouched. No solid material left: an empty Solid with no
// failure, the history emptied; a union (`is_union`) of two operands holding solids is not measured
// for that, since it keeps all of both. Catches nothing: the caller's guard reports Open CASCADE
// failures.
Solid run_boolean_builder(BRepAlgoAPI_BuilderAlgo& builder, const Solid& first,
                          const Solid& second, bool is_union, KernelError& error,
                          CombineHistory* history);

}  // namespace kelvo::kernel
