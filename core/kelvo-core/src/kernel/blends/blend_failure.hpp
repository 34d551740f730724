#pragma once
// Turns the one blend failure of Open CASCADE that users meet most, an edge the blend cannot rest
// on, into a sentence that names the edge. Kernel-private: it reads the library's failure.
#include <Standard_Failure.hxx>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// True when the failure says no named edge suits a blend: `error` then holds an invalid-argument
// sentence in the blend's words ("round" or "chamfer") naming `first_edge` when it was the only
// edge named (also set as the edge at fault). False, recording nothing, for any other failure.
bool explain_blend_failure(const Standard_Failure& failure, std::string_view verb,
                           std::size_t named, std::uint64_t first_edge, KernelError& error);

}  // namespace kelvo::kernel
