#pragma once
// The lengths and angles below which two things count as one, shared by every library that compares
// geometry, so that a sketch, a frame and a feature agree on what "the same" means. Millimetres
// and radians.
namespace kelvo::tolerance {

// Two points closer than this are one point.
inline constexpr double kLinear = 1e-7;
// Two directions closer than this are one direction.
inline constexpr double kAngular = 1e-12;
// The smallest length a sketch builds or stores.
inline constexpr double kMinimumFeature = 1e-6;
// The modelling limit for radii and reaches.
inline constexpr double kMaximumExtent = 1e7;

}  // namespace kelvo::tolerance
