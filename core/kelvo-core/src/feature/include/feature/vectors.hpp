#pragma once
// The few vector sums the solid and sheet-metal features build their frames from.
#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// x·u + y·v: a point or direction given by its coordinates along two axes.
Vec3 point_in_frame(const Vec3& u, double x, const Vec3& v, double y);

// The point of the frame's plane at (a, b): origin + a·x axis + b·y axis, summed in that order so
// every caller lands on the same bits.
Vec3 plane_point(const PlaneFrame& frame, double a, double b);

}  // namespace kelvo::feature
