#pragma once
// Small routines other kernel operations call: where a loft section sits along its centerline, a
// section moved with its edge list kept in step, the box that cuts a band out of a body for a
// broken view, and the circles of a break-out window set apart from an outline. Kernel-private.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// A loft section: its wire and its edges in loop order (an entry may be null).
struct SectionWire {
  TopoDS_Wire wire;
  std::vector<TopoDS_Shape> edges;
};

// The point of a path nearest a section's centre, and its arc length from the path's start.
struct SectionStation {
  double arc_length = 0.0;
  Vec3 point{};
};

// Nothing when the nearest point cannot be found or lies on no edge of the path. Open CASCADE
// failures reach the caller's guard.
std::optional<SectionStation> station_on_path(const TopoDS_Wire& path, const TopoDS_Shape& section);

// The section translated (geometry copied), each edge entry replaced by its moved image; nothing
// when the copy fails.
std::optional<SectionWire> translate_section_wire(const SectionWire& section, const Vec3& offset);

// The box over the rectangle [left, right] x [bottom, top] of the frame, from near - 1 to far + 1
// along its normal so that it cuts clean through faces lying at either depth. Nothing, with no
// message, for an empty rectangle; nothing, with the prism's message, when it cannot be built.
std::optional<Solid> band_prism(double near, double far, const PlaneFrame& frame, double left,
                                double right, double bottom, double top, KernelError& error);

// Moves every circle and arc centred at (x, y) with that radius (each within 1e-6) from `curves`
// to the end of `taken`; the rest keep their order.
void take_circles_centred_at(std::vector<Curve2d>& curves, double x, double y, double radius,
                             std::vector<Curve2d>& taken);

}  // namespace kelvo::kernel
