// The curves along which flat faces meet a cylinder or cone: the circle of a plane square to its
// axis, and the ellipse or hyperbola branch of a slanted one, each checked to be a curve the
// kernel can build before any loop takes it.
#include <array>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {

// The circle lies t along the axis from the axis point. Nothing is checked here: past a cone's
// apex the radius comes out negative, which conic_is_sound turns down.
EdgeCurve axis_circle(const RoundSurfaceFit& s, double t) {
  EdgeCurve circle;
  circle.centre = add3(s.axis_point, scale3(s.axis, t));
  circle.normal = s.axis;
  circle.radius = radius_at(s, t);
  return circle;
}

// The tests are written as !(x > 0.0) so that a NaN fails them too.
bool conic_is_sound(const EdgeCurve& curve) {
  const auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (!finite(curve.centre) || !finite(curve.normal) || !finite(curve.start) || !finite(curve.major_direction) ||
      !(dot3(curve.normal, curve.normal) > 0.0) || !(curve.radius > 0.0) || !std::isfinite(curve.radius)) {
    return false;
  }
  // A plain circle has no minor radius and needs no major direction; a hyperbola whose minor
  // radius is zero still counts as a conic and fails.
  const bool conic = curve.hyperbola || curve.minor_radius != 0.0;
  return !conic || (curve.minor_radius > 0.0 && std::isfinite(curve.minor_radius) &&
                    dot3(curve.major_direction, curve.major_direction) > 0.0);
}

// The plane through the axis along w cuts the surface in two side lines; where they cross the flat
// face are the curve's two vertices J. A cylinder of radius 1 about z cut by x + z = 0 gives (1,
// 0, -1) and (-1, 0, 1), so half-axes 1.414 and 1. The outputs mean something only when this
// returns true.
bool plane_curve(const RoundSurfaceFit& s, const Region& plane, double tolerance, bool whole, bool allow_hyperbola,
                 EdgeCurve& curve, double& low, double& high) {
  const Vec3& n = plane.normal;
  const double l = dot3(n, s.axis);
  const Vec3 m = sub3(n, scale3(s.axis, l));
  const double o = length3(m);
  // A plane along the axis (l near 0) is refused, and so is one square to it (o near 0), which
  // leaves w without a direction.
  if (std::abs(l) <= 1e-6 || o <= 1e-12) return false;
  const Vec3 w = scale3(m, 1.0 / o);
  std::array<double, 2> t{};
  std::array<Point3, 2> J{};
  int beyond = -1;
  for (int i = 0; i < 2; ++i) {
    const double sign = i == 0 ? 1.0 : -1.0;
    const double D = s.slope * sign * o + l;
    // D vanishes when the plane runs parallel to a side line: that vertex is at infinity, as on a
    // parabola.
    if (std::abs(D) <= 1e-12) return false;
    t[i] = (plane.offset - dot3(n, s.axis_point) - sign * s.radius * o) / D;
    const double g = radius_at(s, t[i]);
    J[i] = add3(add3(s.axis_point, scale3(s.axis, t[i])), scale3(w, g * sign));
    // A vertex at the apex is refused. One clearly past it lies on the cone's other half, so the
    // section is a hyperbola, and just one such vertex may be.
    if (g <= tolerance) {
      if (!(allow_hyperbola && s.is_cone() && !whole && beyond < 0 && g < -tolerance)) return false;
      beyond = i;
    }
  }
  const Point3 M = scale3(add3(J[0], J[1]), 0.5);
  const double semi = length3(sub3(J[0], J[1])) / 2.0;
  const double tm = dot3(sub3(M, s.axis_point), s.axis);
  const Vec3 off = sub3(sub3(M, s.axis_point), scale3(s.axis, tm));
  const double p = length3(off);
  const double q = radius_at(s, tm);
  // At the centre's height the surface has radius q, and the centre lies p off the axis: inside
  // for an ellipse, outside for a hyperbola. On the cone of radius z about z, the plane 0.8x -
  // 0.6z = 1.4 has vertices (7, 0, 7) and (1, 0, -1), so centre (4, 0, 3), semi 5, p = 4, q = 3
  // and U = sqrt(7).
  const double U = beyond < 0 ? std::sqrt(std::max(0.0, q * q - p * p)) : std::sqrt(std::max(0.0, p * p - q * q));
  if (!(U > tolerance && semi > tolerance)) return false;
  curve = EdgeCurve{};
  curve.centre = M;
  curve.normal = n;
  curve.radius = semi;
  if (beyond < 0) {
    curve.start = whole ? J[0] : Point3{};
    curve.whole = whole;
    curve.major_direction = scale3(sub3(J[0], J[1]), 1.0 / length3(sub3(J[0], J[1])));
    // Rounding on a nearly square cut could otherwise leave the minor radius above the major.
    curve.minor_radius = std::min(semi, U);
    low = std::min(t[0], t[1]);
    high = std::max(t[0], t[1]);
    return conic_is_sound(curve) && std::isfinite(low) && std::isfinite(high);
  }
  const int j = 1 - beyond;
  // Pointing from the centre to the vertex on the real half is what picks the branch; low and high
  // both become that vertex's place along the axis.
  curve.major_direction = scale3(sub3(J[j], M), 1.0 / semi);
  curve.minor_radius = U;
  curve.hyperbola = true;
  low = high = t[j];
  return conic_is_sound(curve) && std::isfinite(low);
}

}  // namespace kelvo::mesh::scan
