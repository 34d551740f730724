#include "kelvo/conjugate_radii.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo {

EllipseAxes ellipse_from_conjugate_radii(Vec2 u, Vec2 v) {
  // The entries of M Mt for M with columns u and v; its eigenvalues are the squared semi-axes.
  const double a = u.x * u.x + v.x * v.x;
  const double c = u.y * u.y + v.y * v.y;
  const double e = u.x * u.y + v.x * v.y;
  const double g = std::sqrt(std::max(4.0 * e * e + (a - c) * (a - c), 0.0));
  EllipseAxes axes;
  axes.major = std::sqrt(std::max((a + c + g) / 2.0, 0.0));
  axes.minor = std::sqrt(std::max((a + c - g) / 2.0, 0.0));
  // Adding +0 turns a -0 from the products into +0: atan2(-0, negative) would give -pi, which
  // halves to just outside the range.
  axes.rotation = std::atan2(2.0 * e + 0.0, a - c) / 2.0 + 0.0;
  return axes;
}

}  // namespace kelvo
