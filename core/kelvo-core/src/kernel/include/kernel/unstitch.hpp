#pragma once
// Taking a body apart into its faces, each an independent sheet that shares nothing with the body
// or the others, and the lineage of a body an operation passes through unchanged. No Open CASCADE
// here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/separation.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// One sheet per face of the body: larger area first, equal areas by the lower corner of the face's
// box (x, then y, then z), then in the body's face order. `origins` is emptied, then gets one entry
// per sheet naming the body's face, edges and vertices each element was copied from; it stays
// empty after a refusal, and so does the answer.
std::vector<Solid> unstitch(const Shape& body, KernelError& error,
                            std::vector<LumpOrigins>& origins);

// Every face, edge and vertex the image of itself: entry i of each image list is [i], every
// generated entry empty.
ElementHistory identity_element_history(const Shape& body);

}  // namespace kelvo::kernel
