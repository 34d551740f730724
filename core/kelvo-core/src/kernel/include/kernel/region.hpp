#pragma once
// A closed sketch region as features hand it to the kernel, and the plain 2-D questions asked of
// its curves. No Open CASCADE here.
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// A closed sketch region (kelvo/curve_geometry.hpp). The outer loop and each hole run
// counter-clockwise in the frame's coordinates, each curve directed along its loop by its
// `forward` flag. Builders make the plane from the origin, the normal and the x axis; the y axis is
// read only where the region is wrapped onto a cylinder.
using Region = kelvo::SketchRegion;

// Some curve of the outer loop or of a hole is an ellipse or a spline: curves without an exact
// parallel in their own family, which tapers and walls refuse.
bool region_has_ellipse_or_spline(const Region& region);

// The outer loop, then each hole, in order: the numbering of the region's curves.
std::vector<const std::vector<Curve2d>*> region_loops(const Region& region);

// Both ends of the line lie on one line segment of the list (within 1e-6, the end's projection
// within [-1e-6, 1.000001] of that segment). Only the ends of `line` are read; zero-length
// segments and curves of other kinds in the list never match.
bool line_on_lines(const Curve2d& line, const std::vector<Curve2d>& lines);
// The same question of one curve of such a list.
bool line_on_line(const Curve2d& line, const Curve2d& candidate);

// Every number of the frame is finite: only then may the region's plane be built.
bool region_frame_finite(const PlaneFrame& frame);

}  // namespace kelvo::kernel
