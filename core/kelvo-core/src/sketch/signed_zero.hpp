#pragma once
// Geometry this layer computes is written with +0 in place of -0, so that a value reads and
// compares the same whichever way round it was worked out.
namespace kelvo::sketch {

inline double positive_zero(double value) { return value == 0.0 ? 0.0 : value; }

}  // namespace kelvo::sketch
