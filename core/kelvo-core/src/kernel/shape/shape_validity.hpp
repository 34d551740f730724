#pragma once
// The whole-shape validity check (Open CASCADE's analyzer with its geometric checks, run on one
// thread), asked of a body at most once: the operation that made the body and checked its result
// keeps the answer on it, and whatever asks later (an export, a copy to the clipboard) reads it.
// A check grows with the faces and, on a face of many holes, with the square of its wires, so a
// body is never checked twice on its way out.
#include <TopoDS_Shape.hxx>

#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The check itself, answered afresh.
bool passes_shape_check(const TopoDS_Shape& shape);
// The body's answer, checked on the first question and kept.
bool shape_is_valid(const Shape& body);
// Keeps on the body that its shape passed the check, for the operation that just ran it.
void keep_shape_valid(const Shape& body);

}  // namespace kelvo::kernel
