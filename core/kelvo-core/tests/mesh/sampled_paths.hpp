#pragma once
// Paths sampled as the link and joint planners take them: straight runs between corners, sampled
// every 0.05 mm, and their length.
#include <cmath>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::test {

inline std::vector<Vec3> polyline_samples(const std::vector<Vec3>& corners) {
  std::vector<Vec3> samples{corners.front()};
  for (std::size_t i = 1; i < corners.size(); ++i) {
    const Vec3 a = corners[i - 1], b = corners[i];
    const int steps = static_cast<int>(std::ceil(std::sqrt(dot3(sub3(b, a), sub3(b, a))) / 0.05));
    for (int k = 1; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      samples.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
    }
  }
  return samples;
}

inline double samples_length(const std::vector<Vec3>& samples) {
  double length = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const Vec3 d = sub3(samples[i], samples[i - 1]);
    length += std::sqrt(dot3(d, d));
  }
  return length;
}

}  // namespace kelvo::test
