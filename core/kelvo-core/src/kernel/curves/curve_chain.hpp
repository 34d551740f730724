#pragma once
// Runs of sketch curves and of body edges joined into wires, for the features that follow a path.
// The words `what` (the run's role: "path", "guide_rail", "centerline", "curves",
// "composite_curve") and `owner` (the feature: "sweep", "pattern", "loft", "projection") only
// word the refusals; any other word reads as "that chain" and "a feature". Kernel-private.
#include <Geom_Plane.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The plane through the frame's origin with its normal and x axis, the y axis being normal x x.
// Directions of numbers that are not finite would pass Open CASCADE's own checks and put every
// edge nowhere; they raise Standard_ConstructionError instead, for the caller's guard.
Handle(Geom_Plane) chain_plane(const PlaneFrame& frame);

// The curve's edge on the chain's plane, carrying its curve on that plane only. A null edge with
// `error` set for a degenerate curve. Catches nothing: a frame without finite directions or a
// spline Open CASCADE rejects raises to the caller's guard.
TopoDS_Edge edge_for_chain_curve(const PlaneFrame& frame, const Curve2d& curve,
                                 std::string_view what, KernelError& error);

// All curves, in the given order and each in its own direction, joined into one wire with a 3-D
// curve on every edge. Null with `error` set at the first curve that is degenerate or does not
// meet the wire so far; an Open CASCADE failure is reported too, never raised.
TopoDS_Wire chain_curves_to_wire(const PlaneFrame& frame, const std::vector<Curve2d>& curves,
                                 std::string_view what, std::string_view owner, KernelError& error);
TopoDS_Wire chain_curves_to_wire(const CurveChain& chain, std::string_view what,
                                 std::string_view owner, KernelError& error);

// The body's edges at the indices, in the given order, joined into one wire. Null with `error`
// set for an empty list, a body without geometry, an index past the end or an edge that does not
// meet the wire so far. Catches nothing.
TopoDS_Wire chain_edges_to_wire(const Shape& body, const std::vector<std::uint64_t>& edges,
                                std::string_view what, std::string_view owner, KernelError& error);

// The wire's edges in connection order. A shape that is not a wire raises Standard_TypeMismatch.
std::vector<TopoDS_Edge> wire_edges_in_order(const TopoDS_Shape& wire);

}  // namespace kelvo::kernel
