#pragma once
// The outline of a rib's cross-section: its open spine offset half the thickness to each side,
// the two parallels cut to meet at the spine's joints and closed by straight caps across the
// ends. Lines and arcs only: they are the curves whose parallels stay in their own family.
// Kernel-private; Open CASCADE failures reach the caller's guard unless a function says otherwise.
#include <Geom_Surface.hxx>

#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kRibRefused{"kernel.refused_rib",
                                             "The geometry kernel refused that rib{because}"};

// Both finite, at least 1e-6 apart, a usable length, and equal and opposite: an open spine has
// no inside to measure a one-sided wall from. Sets no kind.
bool check_rib_edges(double inner, double outer, KernelError& error);

// The parallel `distance` to the left of the curve's run (a reversed curve's left is its stored
// right); false for a line shorter than 1e-6, an arc shrunk below 1e-6 and every other kind.
bool offset_curve2d(const Curve2d& curve, double distance, Curve2d& parallel);

// Every point where the two curves meet, lines taken as whole lines and arcs as whole circles;
// empty when they do not.
std::vector<Vec2> curve_intersections(const Curve2d& a, const Curve2d& b);
// Moves the curve's first (`first` true) or last point, in run order, to the point: a line's end,
// or an arc's angle unwrapped nearest the old one (the radius stays). False, changing nothing,
// for any other kind.
bool move_curve_end(Curve2d& curve, bool first, const Vec2& point);
// Trims or extends the parallels of one side (one per spine curve, in spine order) so that
// neighbours meet at the intersection nearest the spine's joint; refuses a joint where the spine
// doubles back and a corner that eats a whole curve.
bool cut_rib_corners(std::vector<Curve2d>& side, const std::vector<Curve2d>& spine,
                     KernelError& error);

// The closed outline, clockwise for a spine running left to right: the left parallels, the cap
// at the end, the right parallels backwards, the cap at the start (2n + 2 curves).
bool rib_band_outline(const std::vector<Curve2d>& spine, double width,
                      const Handle(Geom_Surface)& plane, std::vector<Curve2d>& outline,
                      KernelError& error);

}  // namespace kelvo::kernel
