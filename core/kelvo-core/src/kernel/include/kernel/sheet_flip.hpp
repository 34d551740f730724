#pragma once
// Reversing which way a sheet body faces.
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The same faces, edges and vertices with every face normal turned round. Solids are refused: their
// outward normals are their material. `history` is reset first, then names for every result face,
// edge and vertex its input counterpart (in `first`); the face order may change, since face labels
// follow the outward direction.
Solid flip_normals(const Solid& body, KernelError& error, CombineHistory& history);

}  // namespace kelvo::kernel
