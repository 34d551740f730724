#pragma once
// Whether a sketch or a construction plane still lies where it did.
#include "sketch/support.hpp"

namespace kelvo::feature {

// Same kind, same reference for the kind (base plane, face or construction plane; any other kind
// compares none) and the very same frame numbers. Exact on purpose: a frame that moved by any
// amount is a different support, and a NaN frame equals nothing, itself included.
bool support_equal(const sketch::Support& a, const sketch::Support& b);

}  // namespace kelvo::feature
