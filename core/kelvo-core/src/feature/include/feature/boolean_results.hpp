#pragma once
// What the joints and the features grown from a face ask of a boolean's result before they accept
// it: how much material it holds and in how many solids.
#include <cstddef>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// The volume of a boolean's result, 0 when it left nothing; `error` is set on a failure to measure.
double result_volume(const kernel::Solid& result, kernel::KernelError& error);

// How many solids a boolean's result holds, 0 when it left nothing; `error` is set on a failure.
std::size_t result_solid_count(const kernel::Solid& result, kernel::KernelError& error);

}  // namespace kelvo::feature
