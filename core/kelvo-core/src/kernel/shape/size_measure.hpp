#pragma once
// The size of a shape (volume, area or length by what it is), measured once and kept in its record
// so that copies and motions compare sizes cheaply. Kernel-private.
#include <TopoDS_Shape.hxx>

#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Volume, area or length of the shape, by the kind's dimension. Open CASCADE failures pass to the
// caller's guard.
double measure_shape(const TopoDS_Shape& shape, const MeasureKind& kind);

// The cached measure of the kind's dimension, measured and stored when absent. 0 for a Shape
// without a shape; a record whose cache is off is measured every time. Catches nothing.
double cached_measure(const Shape& shape, const MeasureKind& kind);
// Stores a measure already known, unless the cache is off.
void store_measure(const Shape& shape, const MeasureKind& kind, double value);

// Fills the cache slot of the shape's own kind when it is empty. Nothing for a Shape without a
// shape or one whose cache is off. Catches nothing.
void ensure_size_measure(const Shape& shape);

}  // namespace kelvo::kernel
