#pragma once
// Geometric equality of planar curve records, and the removal of repeats from a list of them:
// projections of a body meet the same edge more than once (from both of its faces, or as a
// silhouette lying on an edge) and drawings want each line once. No Open CASCADE here.
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// The angle reduced into [0, 2pi); a zero of either sign comes back as +0.
double wrap_angle(double angle);

// The two angles name the same direction to within 1e-6 mm of arc at that radius.
bool same_angle_on_radius(double first, double second, double radius);

// The same point set within 1e-6 mm (knots and weights within 1e-7). A line matches its reverse
// and so does a spline; an arc does not, because its start and end angles say which way it runs.
// Curves of different kinds never match, even when they draw the same points.
bool same_curve(const Curve2d& first, const Curve2d& second);

// The curves without repeats, the first of each kept, in first-seen order. Each curve is compared
// only with the kept curves near it, so a view's thousands of curves cost about as many compares.
std::vector<Curve2d> unique_curves(std::vector<Curve2d> curves);

}  // namespace kelvo::kernel
