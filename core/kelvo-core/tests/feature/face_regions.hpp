#pragma once
// Flattened regions made by hand for the joint tests, so that every coordinate and tie is exact.
#include <initializer_list>

#include "feature/joint_faces.hpp"

namespace kelvo::feature::test {

// Two triangles of either winding covering the rectangle.
inline FaceRegion2d rectangle(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}}, {{x0, y0}, {x0, y1}, {x1, y1}}};
}

// The parts' triangles one after another.
inline FaceRegion2d joined(std::initializer_list<FaceRegion2d> parts) {
  FaceRegion2d region;
  for (const FaceRegion2d& part : parts) region.insert(region.end(), part.begin(), part.end());
  return region;
}

}  // namespace kelvo::feature::test
