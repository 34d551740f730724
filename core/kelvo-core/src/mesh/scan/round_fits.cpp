// Least-squares cylinders, cones and spheres, the small dense solvers behind them, and the
// refinements that turn a first estimate into the surface a scan was cut on. Everything here is a
// pure function of its arguments: a fit that fails leaves its record as it was, so the detection
// can always go on with what it had.
#include <algorithm>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace round_fits_detail {

// Gaussian elimination with row exchanges, then back substitution. Matrices are row by row, entry
// (r, c) at r * N + c. Both a and b are used as working space and may be half reduced when this
// returns false; x is written only once the elimination has succeeded.
template <std::size_t N>
bool solve_in_place(std::array<double, N * N>& a, std::array<double, N>& b, std::array<double, N>& x) {
  double largest = 0.0;
  for (double entry : a) largest = std::max(largest, std::abs(entry));
  if (!(largest > 0.0)) return false;
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r < N; ++r) {
      if (std::abs(a[r * N + i]) > std::abs(a[pivot * N + i])) pivot = r;
    }
    // The limit is relative to the largest entry of the matrix as given, so the units of the
    // problem do not matter: with a largest entry of 1e6 a pivot must exceed 1e-7. Written as a
    // negation so that a NaN pivot also counts as singular.
    if (!(std::abs(a[pivot * N + i]) > 1e-13 * largest)) return false;
    if (pivot != i) {
      for (std::size_t c = 0; c < N; ++c) std::swap(a[i * N + c], a[pivot * N + c]);
      std::swap(b[i], b[pivot]);
    }
    for (std::size_t r = i + 1; r < N; ++r) {
      const double f = a[r * N + i] / a[i * N + i];
      for (std::size_t c = i; c < N; ++c) a[r * N + c] -= f * a[i * N + c];
      b[r] -= f * b[i];
    }
  }
  // Runs from the last row to the first, since each unknown needs those after it. The decrement
  // sits in the test because an unsigned index can never fall below zero.
  for (std::size_t i = N; i-- > 0;) {
    double sum = b[i];
    for (std::size_t c = i + 1; c < N; ++c) sum -= a[i * N + c] * x[c];
    x[i] = sum / a[i * N + i];
  }
  return true;
}

// The normal equations of a linear least-squares problem, summed one row at a time. Only the upper
// triangle is summed and `matrix` copies it down: the product of two entries is the same either way
// round, so these are the very sums of a full accumulation, for a little over half the work.
template <std::size_t N>
struct NormalEquations {
  std::array<double, N * N> a{};
  std::array<double, N> b{};

  // For a Gauss-Newton round the row holds the residual's derivatives and rhs the residual
  // negated, so the solution is the step to add to the parameters.
  void add(const std::array<double, N>& row, double rhs) {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = i; j < N; ++j) a[i * N + j] += row[i] * row[j];
      b[i] += row[i] * rhs;
    }
  }
  // Hands out the stored array itself, not a copy, and solve4, solve5 and solve6 eliminate inside
  // it. Call it once, after the last add.
  std::array<double, N * N>& matrix() {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = i + 1; j < N; ++j) a[j * N + i] = a[i * N + j];
    }
    return a;
  }
};

Vec3 unit(const Vec3& v) { return unit_vector_or_zero(v); }

// The coordinates here are millimetres about a mean, far from where a plain square root would
// overflow or lose its last digits, and hypot's care costs several times its price in the
// refinements' inner loops.
double planar_length(double x, double y) { return std::sqrt(x * x + y * y); }

// The signed radial residual of each point against the axis a through c tilted by (tau1, tau2) and
// shifted by (d1, d2) square to it; radius r there, slope t along the tilted axis.
struct AxisStep {
  // The tilts are tangents: tau1 = 0.01 leans the axis by about 0.57 degrees. The refinements
  // below leave shifts and tilts at zero and set just r, and t for a cone, to measure a surface as
  // it stands.
  double d1 = 0, d2 = 0, r = 0, t = 0, tau1 = 0, tau2 = 0;
};
// The residual is distance from the axis less the radius at that height, positive outside the
// surface. It is measured square to the axis, so for a cone it exceeds the true distance by a
// factor of sqrt(1 + t * t), which the cone's caller divides out.
void residuals(const std::vector<Point3>& points, const Vec3& a, const Point3& c, const AxisStep& q,
               std::vector<double>& out) {
  Vec3 b1, b2;
  perpendicular_frame(a, b1, b2);
  const Vec3 tilted = unit(add3(a, add3(scale3(b1, q.tau1), scale3(b2, q.tau2))));
  // The shift directions are b1 and b2 carried along with the tilt, so they stay square to the
  // tilted axis. gauss_newton_axis applies its shifts in a frame built the same way.
  const Vec3 m1 = unit(sub3(b1, scale3(tilted, dot3(b1, tilted))));
  const Vec3 m2 = cross3(tilted, m1);
  out.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 delta = sub3(points[i], c);
    const double along1 = dot3(delta, m1) - q.d1;
    const double along2 = dot3(delta, m2) - q.d2;
    out[i] = std::sqrt(along1 * along1 + along2 * along2) - q.r - q.t * dot3(delta, tilted);
  }
}

double largest_magnitude(const std::vector<double>& values) {
  double m = 0.0;
  for (double v : values) m = std::max(m, std::abs(v));
  return m;
}

// Gauss-Newton on the axis, its position and the radius (and the slope for a cone). The residual's
// derivatives are taken where the step starts, with no tilt and no shift, where they are short
// closed forms: each round is one pass over the points summing the normal equations, which is what
// lets a scan of many thousand points round a bore refine in a few milliseconds. False when the
// normal equations are singular; a, c, r, t are then as they came.
bool gauss_newton_axis(const std::vector<Point3>& points, bool cone, Vec3& a, Point3& c, double& r, double& t) {
  // All rounds work on copies, written back only after the loop. Running out of rounds is no
  // failure: the last values go back, and the callers compare the worst residual before and after
  // to decide whether to keep them.
  Vec3 a_now = a;
  Point3 c_now = c;
  double r_now = r;
  double t_now = cone ? t : 0.0;
  for (int step = 0; step < 50; ++step) {
    Vec3 b1, b2;
    perpendicular_frame(a_now, b1, b2);
    // Parameters in the order d1, d2, r, [t,] tau1, tau2.
    NormalEquations<6> cone_sums;
    // A cylinder has a system of its own, without the slope column, so that no slope is ever
    // solved for and t_now stays zero.
    NormalEquations<5> cylinder_sums;
    for (const Point3& p : points) {
      const Vec3 delta = sub3(p, c_now);
      const double x = dot3(delta, b1);
      const double y = dot3(delta, b2);
      const double z = dot3(delta, a_now);
      const double rho = std::sqrt(x * x + y * y);
      // A point on the axis has no radial direction, and the derivatives below divide by rho.
      if (!(rho > 0.0)) return false;
      const double residual = rho - r_now - t_now * z;
      // Leaning the axis towards b1 moves it by z per unit of tilt at height z, and raises the
      // point's own height by x. With x = 3, y = 4, z = 10 and no slope, rho is 5 and the two
      // derivatives are -6 and -8.
      const double tilt1 = -x * z / rho - t_now * x;
      const double tilt2 = -y * z / rho - t_now * y;
      if (cone) {
        cone_sums.add({-x / rho, -y / rho, -1.0, -z, tilt1, tilt2}, -residual);
      } else {
        cylinder_sums.add({-x / rho, -y / rho, -1.0, tilt1, tilt2}, -residual);
      }
    }
    std::array<double, 6> x{};
    if (cone) {
      if (!solve6(cone_sums.matrix(), cone_sums.b, x)) return false;
    } else {
      std::array<double, 5> x5{};
      if (!solve5(cylinder_sums.matrix(), cylinder_sums.b, x5)) return false;
      // Spread into the cone's order with a zero slope step, so that the update below serves both
      // shapes.
      x = {x5[0], x5[1], x5[2], 0.0, x5[3], x5[4]};
    }
    // The axis is turned and made unit again before the shift is applied square to it; the heights
    // and distances of the next round are only right for a unit axis.
    const Vec3 turned = unit(add3(a_now, add3(scale3(b1, x[4]), scale3(b2, x[5]))));
    const Vec3 m1 = unit(sub3(b1, scale3(turned, dot3(b1, turned))));
    c_now = add3(c_now, add3(scale3(m1, x[0]), scale3(cross3(turned, m1), x[1])));
    r_now += x[2];
    if (cone) t_now += x[3];
    a_now = turned;
    double moved = 0.0;
    for (double v : x) moved += std::abs(v);
    // The limit grows with the radius: at radius 9 the steps together must be under 1e-9. The
    // added 1 keeps it from vanishing for a very small radius.
    if (moved < (std::abs(r_now) + 1.0) * 1e-10) break;
  }
  a = a_now;
  c = c_now;
  r = r_now;
  t = t_now;
  return true;
}

// The mean of the points, and each point's coordinates in the frame (u, v, a) less that mean.
struct Centred {
  double mx = 0, my = 0, mz = 0;
  std::vector<std::array<double, 3>> xyz;
};
// Working about the mean keeps the sums well scaled: for a bore of radius 5 lying 1000 from the
// origin, the squares are near 25 instead of near 1000000. An empty list would divide by zero, so
// the fits check their point count first. A fitted centre needs the means added back.
Centred centre_in_frame(const std::vector<Point3>& points, const Vec3& u, const Vec3& v, const Vec3& a) {
  Centred c;
  c.xyz.reserve(points.size());
  for (const Point3& p : points) {
    c.xyz.push_back({dot3(p, u), dot3(p, v), dot3(p, a)});
    c.mx += c.xyz.back()[0];
    c.my += c.xyz.back()[1];
    c.mz += c.xyz.back()[2];
  }
  const double n = static_cast<double>(points.size());
  c.mx /= n;
  c.my /= n;
  c.mz /= n;
  for (auto& q : c.xyz) {
    q[0] -= c.mx;
    q[1] -= c.my;
    q[2] -= c.mz;
  }
  return c;
}

}  // namespace round_fits_detail

// Starts from the coordinate axis that leans least towards a, so the projection never comes out
// too short to normalise. The vector a must be unit; then u, v, a is right-handed. For a = (0, 0,
// 1) it gives u = (1, 0, 0) and v = (0, 1, 0). The same axis gives the same frame each time, which
// the step and residual code rely on.
void perpendicular_frame(const Vec3& a, Vec3& u, Vec3& v) {
  Vec3 e{1, 0, 0};
  double lean = std::abs(a.x);
  if (std::abs(a.x) > std::abs(a.y)) {
    e = {0, 1, 0};
    lean = std::abs(a.y);
  }
  if (lean > std::abs(a.z)) e = {0, 0, 1};
  u = unit_vector_or_zero(sub3(e, scale3(a, dot3(e, a))));
  v = cross3(a, u);
}

bool solve4(std::array<double, 16>& a, std::array<double, 4>& b, std::array<double, 4>& x) {
  return round_fits_detail::solve_in_place<4>(a, b, x);
}
bool solve5(std::array<double, 25>& a, std::array<double, 5>& b, std::array<double, 5>& x) {
  return round_fits_detail::solve_in_place<5>(a, b, x);
}
bool solve6(std::array<double, 36>& a, std::array<double, 6>& b, std::array<double, 6>& x) {
  return round_fits_detail::solve_in_place<6>(a, b, x);
}

// A cylinder's normals are all square to its axis, so the axis is the direction along which their
// weighted squares sum to least. There must be a weight for each normal. The zero vector comes
// back when the normals fix no axis.
Vec3 axis_from_normals(const std::vector<Vec3>& normals, const std::vector<double>& weights, const Vec3& guess) {
  std::array<double, 9> m{};
  for (std::size_t i = 0; i < normals.size(); ++i) {
    const Vec3& n = normals[i];
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) m[3 * r + c] += weights[i] * n[r] * n[c];
    }
  }
  const double trace = m[0] + m[4] + m[8];
  if (!(trace > 0.0)) return {};
  Vec3 x = unit_vector_or_zero(guess);
  // A unit vector has length 1 or, for a zero guess, 0, so 0.5 tells them apart. With no usable
  // guess the search starts from the longest cross product with the first normal, which for a
  // clean cylinder is already its axis.
  if (!(length3(x) > 0.5)) {
    Vec3 longest;
    double best = -1.0;
    for (std::size_t i = 1; i < normals.size(); ++i) {
      const Vec3 c = cross3(normals[0], normals[i]);
      const double length = length3(c);
      if (length > best) {
        best = length;
        longest = c;
      }
    }
    x = unit_vector_or_zero(longest);
    // Normals all parallel to the first fix no axis.
    if (!(length3(x) > 0.5)) return {};
  }
  // A larger ridge than a plane fit's: the normals may span only a plane.
  x = least_spread_direction(m, x, 1e-9, 30);
  // An axis and its opposite describe the same surface, so the largest component is made positive:
  // (0.1, -0.9, 0.3) becomes (-0.1, 0.9, -0.3).
  std::size_t largest = std::abs(x.y) > std::abs(x.x) ? 1 : 0;
  if (std::abs(x.z) > std::abs(x[largest])) largest = 2;
  if (x[largest] < 0.0) x = scale3(x, -1.0);
  return x;
}

bool fit_cylinder(const std::vector<Point3>& points, const Vec3& axis, RoundSurfaceFit& out) {
  using namespace round_fits_detail;
  if (points.size() < 3) return false;
  // The axis direction is held as given: just the centre and radius are fitted here, as a circle
  // in the plane square to it. Turning the axis is left to refine_cylinder_fit.
  const Vec3 a = unit(axis);
  Vec3 u, v;
  perpendicular_frame(a, u, v);
  const Centred c = centre_in_frame(points, u, v, a);

  NormalEquations<3> ata;
  for (const auto& q : c.xyz) {
    ata.add({q[0], q[1], 1.0}, -(q[0] * q[0] + q[1] * q[1]));
  }
  std::array<double, 3> def{};
  if (!solve_3x3(ata.matrix(), ata.b, def)) return false;
  // The circle was solved as x * x + y * y + D * x + E * y + F = 0. With D = -4, E = 0 and F = -21
  // the centre is (2, 0) and r2 is 4 + 21 = 25, so the radius is 5.
  double cx = -def[0] / 2.0;
  double cy = -def[1] / 2.0;
  const double r2 = cx * cx + cy * cy - def[2];
  if (!(r2 > 0.0)) return false;
  double r = std::sqrt(r2);

  // The linear fit balances errors in squared distance; these rounds minimise the distances
  // themselves, starting from it.
  for (int round = 0; round < 25; ++round) {
    NormalEquations<3> jtj;
    for (const auto& q : c.xyz) {
      const double d = planar_length(q[0] - cx, q[1] - cy);
      if (!(d > 0.0)) return false;
      jtj.add({-(q[0] - cx) / d, -(q[1] - cy) / d, -1.0}, -(d - r));
    }
    std::array<double, 3> step{};
    // A singular step is no failure of the fit: the centre and radius reached so far stand.
    if (!solve_3x3(jtj.matrix(), jtj.b, step)) break;
    cx += step[0];
    cy += step[1];
    r += step[2];
    if (std::abs(step[0]) + std::abs(step[1]) + std::abs(step[2]) < (r + 1.0) * 1e-10) break;
  }
  if (!(r > 0.0) || !std::isfinite(r)) return false;
  double deviation = 0.0;
  for (const auto& q : c.xyz) deviation = std::max(deviation, std::abs(planar_length(q[0] - cx, q[1] - cy) - r));
  out = RoundSurfaceFit{};
  out.axis = a;
  out.perp1 = u;
  out.perp2 = v;
  // Nothing is added along the axis, so the axis point is the one nearest the origin, and a height
  // above it equals dot3(p, a).
  out.axis_point = add3(scale3(u, cx + c.mx), scale3(v, cy + c.my));
  out.radius = r;
  out.deviation = deviation;
  return true;
}

bool fit_cone(const std::vector<Point3>& points, const Vec3& axis, double slope_squared, RoundSurfaceFit& out) {
  using namespace round_fits_detail;
  if (points.size() < 4) return false;
  const Vec3 a = unit(axis);
  Vec3 u, v;
  perpendicular_frame(a, u, v);
  const Centred c = centre_in_frame(points, u, v, a);

  // Squaring rho = r + s * z gives an equation linear in all but the s * s term, which is why a
  // guess of the squared slope must come in. It shapes just the starting values; the rounds below
  // free the slope.
  NormalEquations<4> ata;
  for (const auto& q : c.xyz) {
    ata.add({q[0], q[1], q[2], 1.0}, q[0] * q[0] + q[1] * q[1] - slope_squared * q[2] * q[2]);
  }
  std::array<double, 4> abcd{};
  if (!solve4(ata.matrix(), ata.b, abcd)) return false;
  double cx = abcd[0] / 2.0;
  double cy = abcd[1] / 2.0;
  const double r2 = abcd[3] + cx * cx + cy * cy;
  if (!(r2 > 0.0)) return false;
  double r = std::sqrt(r2);
  // The third unknown is 2 * r * s: a value of 10 with r = 10 gives a slope of 0.5.
  double s = abcd[2] / (2.0 * r);

  for (int round = 0; round < 30; ++round) {
    NormalEquations<4> jtj;
    bool degenerate = false;
    for (const auto& q : c.xyz) {
      const double rho = planar_length(q[0] - cx, q[1] - cy);
      if (!(rho > 0.0)) {
        degenerate = true;
        break;
      }
      jtj.add({-(q[0] - cx) / rho, -(q[1] - cy) / rho, -1.0, -q[2]}, -(rho - r - s * q[2]));
    }
    // A point exactly on the axis ends the rounds but not the fit, unlike in fit_cylinder: the
    // values so far go on to the checks below.
    if (degenerate) break;
    std::array<double, 4> step{};
    if (!solve4(jtj.matrix(), jtj.b, step)) break;
    cx += step[0];
    cy += step[1];
    r += step[2];
    s += step[3];
    if (std::abs(step[0]) + std::abs(step[1]) + std::abs(step[2]) + std::abs(step[3]) < (std::abs(r) + 1.0) * 1e-10) {
      break;
    }
  }
  if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(s)) return false;
  double deviation = 0.0;
  for (const auto& q : c.xyz) {
    deviation = std::max(deviation, std::abs(planar_length(q[0] - cx, q[1] - cy) - r - s * q[2]));
  }
  out = RoundSurfaceFit{};
  out.axis = a;
  out.perp1 = u;
  out.perp2 = v;
  out.axis_point = add3(scale3(u, cx + c.mx), scale3(v, cy + c.my));
  // The fitted radius belongs to the mean height, while the axis point lies at height zero. With r
  // = 10, s = 0.5 and a mean height of 40 the record holds -10, a legal value: the cone's point is
  // then at height 20.
  out.radius = r - s * c.mz;
  out.slope = s;
  // Turns the radial miss into distance square to the surface: at slope 1 a miss of 0.1 is 0.0707.
  out.deviation = deviation / std::sqrt(1.0 + s * s);
  return true;
}

bool fit_sphere(const std::vector<Point3>& points, RoundSurfaceFit& out) {
  using namespace round_fits_detail;
  if (points.size() < 4) return false;
  const Centred c = centre_in_frame(points, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  NormalEquations<4> ata;
  for (const auto& q : c.xyz) {
    ata.add({q[0], q[1], q[2], 1.0}, q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  }
  std::array<double, 4> abcd{};
  // Points in one plane leave this singular, since many spheres pass through one circle. Otherwise
  // the unknowns are twice the centre and r * r less the centre's squared length: (2, 0, 0, 24)
  // gives centre (1, 0, 0) and radius 5.
  if (!solve4(ata.matrix(), ata.b, abcd)) return false;
  std::array<double, 3> centre{abcd[0] / 2.0, abcd[1] / 2.0, abcd[2] / 2.0};
  const double r2 = abcd[3] + centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2];
  if (!(r2 > 0.0)) return false;
  double r = std::sqrt(r2);
  for (int round = 0; round < 30; ++round) {
    NormalEquations<4> jtj;
    bool degenerate = false;
    for (const auto& q : c.xyz) {
      const Vec3 d{q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
      const double length = length3(d);
      if (!(length > 0.0)) {
        degenerate = true;
        break;
      }
      jtj.add({-d.x / length, -d.y / length, -d.z / length, -1.0}, -(length - r));
    }
    if (degenerate) break;
    std::array<double, 4> step{};
    if (!solve4(jtj.matrix(), jtj.b, step)) break;
    for (std::size_t k = 0; k < 3; ++k) centre[k] += step[k];
    r += step[3];
    if (std::abs(step[0]) + std::abs(step[1]) + std::abs(step[2]) + std::abs(step[3]) < (r + 1.0) * 1e-10) break;
  }
  if (!(r > 0.0) || !std::isfinite(r)) return false;
  double deviation = 0.0;
  for (const auto& q : c.xyz) {
    deviation = std::max(deviation, std::abs(length3({q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]}) - r));
  }
  // Axis and frame stay at the fresh record's defaults, because a sphere fit settles neither.
  out = RoundSurfaceFit{};
  out.axis_point = {centre[0] + c.mx, centre[1] + c.my, centre[2] + c.mz};
  out.radius = r;
  out.deviation = deviation;
  out.sphere = true;
  return true;
}

bool refine_cone_fit(const std::vector<Point3>& points, RoundSurfaceFit& surface) {
  using namespace round_fits_detail;
  if (surface.slope == 0.0) return false;
  const Vec3 axis = surface.axis;
  double widest = 0.0;
  std::vector<double> local(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    local[i] = surface.radius + dot3(sub3(points[i], surface.axis_point), axis) * surface.slope;
    widest = std::max(widest, local[i]);
  }
  // Points close to the point of the cone say little about its axis and much about noise.
  std::vector<Point3> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // With a widest radius of 50, points where the cone is 0.5 or narrower are dropped, as are
    // those beyond its point, where the radius is negative.
    if (local[i] > 0.01 * widest) kept.push_back(points[i]);
  }
  // Six unknowns are solved for: two shifts, two tilts, the radius and the slope.
  if (kept.size() < 6) return false;

  Vec3 a = unit(axis);
  Vec3 centroid;
  for (const Point3& p : kept) centroid = add3(centroid, p);
  centroid = scale3(centroid, 1.0 / static_cast<double>(kept.size()));
  // The pivot is moved along the axis to the level of the points' centroid, so that a tilt
  // disturbs the position as little as it can. The radius has to be restated for that level.
  Point3 c = add3(surface.axis_point, scale3(a, dot3(sub3(centroid, surface.axis_point), a)));
  double r = surface.radius + dot3(sub3(c, surface.axis_point), a) * surface.slope;
  double t = surface.slope;
  std::vector<double> res;
  AxisStep start;
  start.r = r;
  start.t = t;
  residuals(kept, a, c, start, res);
  const double e0 = largest_magnitude(res);
  if (!gauss_newton_axis(kept, true, a, c, r, t)) return false;
  AxisStep end;
  end.r = r;
  end.t = t;
  residuals(kept, a, c, end, res);
  const double d = largest_magnitude(res) / std::sqrt(t * t + 1.0);
  // Old and new misses are compared square to their own surfaces, each divided by its own slope
  // factor. A result no better than equal is still taken; a worse one leaves the record untouched.
  if (!std::isfinite(d) || !(e0 / std::sqrt(surface.slope * surface.slope + 1.0) >= d) || !(r > 0.0)) return false;
  surface.axis = a;
  perpendicular_frame(a, surface.perp1, surface.perp2);
  const double along = dot3(a, c);
  // The axis point slides back to the one nearest the origin and the radius follows: r = 8 at 30
  // along the axis with slope 0.2 becomes 2.
  surface.axis_point = sub3(c, scale3(a, along));
  surface.radius = r - along * t;
  surface.deviation = d;
  surface.slope = t;
  return true;
}

bool refine_cylinder_fit(const std::vector<Point3>& points, RoundSurfaceFit& surface) {
  using namespace round_fits_detail;
  if (surface.slope != 0.0 || surface.sphere || points.size() <= 5) return false;
  Vec3 a = unit(surface.axis);
  Vec3 centroid;
  for (const Point3& p : points) centroid = add3(centroid, p);
  centroid = scale3(centroid, 1.0 / static_cast<double>(points.size()));
  Point3 c = add3(surface.axis_point, scale3(a, dot3(sub3(centroid, surface.axis_point), a)));
  double r = surface.radius;
  double t = 0.0;
  std::vector<double> res;
  AxisStep start;
  start.r = r;
  residuals(points, a, c, start, res);
  const double e0 = largest_magnitude(res);
  // A worst miss this small leaves nothing worth refining, and false keeps the record as it is.
  if (e0 <= 1e-6) return false;
  if (!gauss_newton_axis(points, false, a, c, r, t)) return false;
  AxisStep end;
  end.r = r;
  residuals(points, a, c, end, res);
  const double e = largest_magnitude(res);
  if (!std::isfinite(e) || !(e <= e0) || !(r > 0.0)) return false;
  // Keeps the sense of the axis, so heights along it keep their sign. This must come before the
  // frame is built from it; a cylinder has no slope that would need turning too.
  if (dot3(a, surface.axis) < 0.0) a = scale3(a, -1.0);
  surface.axis = a;
  perpendicular_frame(a, surface.perp1, surface.perp2);
  surface.axis_point = sub3(c, scale3(a, dot3(a, c)));
  surface.radius = r;
  surface.deviation = e;
  return true;
}

// Holds the axis direction, moves it through axis_point, and fits the rest as a straight line of
// distance over height. The slope on entry only tells whether this is a cone; its value is
// replaced. The axis must be unit.
bool fit_radius_about_axis(const std::vector<Point3>& points, const Point3& axis_point, RoundSurfaceFit& surface) {
  if (points.empty()) return false;
  const Vec3& a = surface.axis;
  const double n = static_cast<double>(points.size());
  std::vector<double> h(points.size());
  std::vector<double> rho(points.size());
  double sh = 0, shh = 0, sr = 0, shr = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 w = sub3(points[i], axis_point);
    h[i] = dot3(w, a);
    rho[i] = length3(sub3(w, scale3(a, h[i])));
    sh += h[i];
    shh += h[i] * h[i];
    sr += rho[i];
    shr += h[i] * rho[i];
  }
  double d = 0.0;
  double r0 = sr / n;
  if (surface.slope != 0.0) {
    const double det = n * shh - sh * sh;
    // The determinant vanishes when all heights are equal, as for three points at height 2: 3 * 12
    // - 36 = 0. No slope can be read from those.
    if (std::abs(det) <= (n * shh + 1.0) * 1e-12) return false;
    // Two points at heights 0 and 10 with distances 5 and 7 give det = 100, d = (140 - 120) / 100
    // = 0.2 and r0 = (1200 - 700) / 100 = 5.
    d = (n * shr - sr * sh) / det;
    r0 = (sr * shh - shr * sh) / det;
    // A zero slope is the mark of a cylinder, so a cone may not end up with one.
    if (d == 0.0) return false;
  }
  double deviation = 0.0;
  const double norm = std::sqrt(d * d + 1.0);
  for (std::size_t i = 0; i < points.size(); ++i) deviation = std::max(deviation, std::abs(rho[i] - r0 - d * h[i]) / norm);
  surface.axis_point = axis_point;
  surface.radius = r0;
  surface.slope = d;
  surface.deviation = deviation;
  return true;
}

// Points away from the axis or centre whether the face is a bore or a boss. On a cylinder's axis,
// or at a sphere's centre, it is the zero vector.
Vec3 round_surface_normal(const RoundSurfaceFit& s, const Point3& p) {
  const Vec3 w = sub3(p, s.axis_point);
  if (s.sphere) return unit_vector_or_zero(w);
  const Vec3 radial = unit_vector_or_zero(sub3(w, scale3(s.axis, dot3(w, s.axis))));
  if (s.slope == 0.0) return radial;
  // A cone that widens along its axis has a normal leaning back against it: at slope 1 the two
  // parts are equal.
  return unit_vector_or_zero(sub3(radial, scale3(s.axis, s.slope)));
}

}  // namespace kelvo::mesh::scan
