#pragma once
// Moving chosen faces of a solid along their own normals while the neighbouring faces stretch or
// shrink to close the body again.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A positive distance moves the faces outward and must add material, a negative one inward and
// must remove it; no side wall is invented to cover a gap. `history` is emptied first, then names
// for every result face, edge and vertex the body's elements it came from (in `first`), with the
// edges (vertices) generated where faces (edges) moved apart. After a refusal the Solid is empty and
// the history must not be read.
Solid press_pull(const Solid& body, const std::vector<std::uint64_t>& faces, double distance,
                 KernelError& error, CombineHistory& history);

}  // namespace kelvo::kernel
