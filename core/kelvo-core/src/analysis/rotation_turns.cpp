/*
 * Turns surface samples about an axis and measures or improves how well they land back on the
 * surface. score_rotation_turn adds up the area that lands within tolerance, while
 * refine_rotation_axis moves the axis by repeated least squares until the turned samples lie
 * closer. Both look up the nearest surface through a FacingGrid of the shared index and take
 * matches by normal as well as by distance.
 */
#include <cmath>

#include "analysis/rotation_axes.hpp"
#include "gauss_solve.hpp"

namespace kelvo::analysis {
namespace rotation_turns_detail {

constexpr double kCos45 = 0.7071067811865476;

}  // namespace rotation_turns_detail

// Rodrigues' formula. k must have unit length; cosine and sine are passed in so that a caller
// computes them once for all samples.
Vec3 rotate_about_direction(const Vec3& v, const Vec3& k, double c, double s) {
  return add3(add3(scale3(v, c), scale3(cross3(k, v), s)), scale3(k, dot3(k, v) * (1.0 - c)));
}

// Each sample stands for the same area. One that finds no surface adds neither area nor gap, so
// gap_squares speaks only for the matched part.
TurnScore score_rotation_turn(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, double area_per_sample,
                              const AxisLine& axis, double angle, double tolerance) {
  using namespace rotation_turns_detail;
  const double c = std::cos(angle), s = std::sin(angle);
  TurnScore score;
  FacingGrid& grid = index.grid_for(tolerance);
  for (const SurfaceSample& sample : samples) {
    const Vec3 turned = add3(axis.origin, rotate_about_direction(sub3(sample.point, axis.origin), axis.direction, c, s));
    const SurfaceHit hit =
        grid.nearest_facing(turned, rotate_about_direction(sample.normal, axis.direction, c, s), tolerance, kCos45);
    if (!hit.found) continue;
    score.matched_area += area_per_sample;
    score.gap_squares += hit.distance * hit.distance * area_per_sample;
  }
  return score;
}

std::optional<std::array<double, 4>> solve4x4(std::array<double, 16> matrix, std::array<double, 4> rhs) {
  return gauss_solve<4>(matrix, rhs);
}

// Each round pairs the turned samples with nearby surface and solves for four small unknowns: a
// tilt of the direction and a shift of the origin, each along u and w. The axis is changed in
// place after every round, so it may already have moved when a later round returns false.
bool refine_rotation_axis(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, AxisLine& axis,
                          double angle, double tolerance, double initial_radius, bool direction_free) {
  using namespace rotation_turns_detail;
  const double c = std::cos(angle), s = std::sin(angle);
  const double finest = 2.0 * tolerance;
  // The radius halves down to twice the tolerance and then stays for four rounds. With tolerance 1
  // and a start of 16 the radii are 16, 8, 4, 2, 2, 2, 2.
  double r = std::max(finest, initial_radius);
  int fine_rounds = 0;
  int rounds = 0;
  while (fine_rounds < 4) {
    const Vec3 d = axis.direction;
    const Vec3 o = axis.origin;
    const PerpendicularPair basis = perpendicular_basis(d);
    const Vec3& u = basis.u;
    const Vec3& w = basis.w;
    // The origin's shift along u and w moves a turned point by (I - R) times the shift.
    const Vec3 shift_u = sub3(u, rotate_about_direction(u, d, c, s));
    const Vec3 shift_w = sub3(w, rotate_about_direction(w, d, c, s));
    // While the radius is wide, every fourth sample is enough to guide the axis.
    const std::size_t stride = r > 4.0 * tolerance ? 4 : 1;
    FacingGrid& grid = index.grid_for(r);
    std::array<double, 16> normal_matrix{};
    std::array<double, 4> rhs{};
    std::size_t landed = 0;
    for (std::size_t i = 0; i < samples.size(); i += stride) {
      const Vec3 v = sub3(samples[i].point, o);
      const Vec3 q = add3(o, rotate_about_direction(v, d, c, s));
      const SurfaceHit hit = grid.nearest_facing(q, rotate_about_direction(samples[i].normal, d, c, s), r, kCos45);
      if (!hit.found) continue;
      ++landed;
      const Vec3& n = hit.normal;
      // Signed distance to the tangent plane at the hit, so sliding along the surface costs
      // nothing.
      const double rho = dot3(sub3(q, hit.point), n);
      std::array<double, 4> j{0.0, 0.0, dot3(n, shift_u), dot3(n, shift_w)};
      if (direction_free) {
        const auto tilt = [&](const Vec3& e) {
          // Derivative of the turned point when the direction leans towards e, taken along the
          // hit's normal.
          return dot3(n, add3(scale3(cross3(e, v), s), scale3(add3(scale3(d, dot3(e, v)), scale3(e, dot3(d, v))), 1.0 - c)));
        };
        j[0] = tilt(u);
        j[1] = tilt(w);
      }
      for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = 0; b < 4; ++b) normal_matrix[a * 4 + b] += j[a] * j[b];
        rhs[a] -= j[a] * rho;
      }
    }
    if (landed < 12) return false;
    // Keeps the system solvable when the surface leaves an unknown undetermined; the tiny constant
    // covers a matrix of zeros.
    const double damping =
        (normal_matrix[0] + normal_matrix[5] + normal_matrix[10] + normal_matrix[15]) * 1e-9 + 1e-300;
    for (std::size_t a = 0; a < 4; ++a) normal_matrix[a * 4 + a] += damping;
    // Replaces the two tilt equations with "tilt = 0". This has to follow the damping, so that
    // their diagonal is exactly 1.
    if (!direction_free) {
      for (std::size_t a = 0; a < 2; ++a) {
        for (std::size_t b = 0; b < 4; ++b) {
          normal_matrix[a * 4 + b] = a == b ? 1.0 : 0.0;
          normal_matrix[b * 4 + a] = a == b ? 1.0 : 0.0;
        }
        rhs[a] = 0.0;
      }
    }
    const std::optional<std::array<double, 4>> x = solve4x4(normal_matrix, rhs);
    if (!x) return false;
    // Adding the tilt lengthens the vector, and the rotation formula needs a unit direction.
    if (direction_free) axis.direction = unit_vector_or_zero(add3(d, add3(scale3(u, (*x)[0]), scale3(w, (*x)[1]))));
    axis.origin = add3(o, add3(scale3(u, (*x)[2]), scale3(w, (*x)[3])));
    if (r <= finest) ++fine_rounds;
    ++rounds;
    r = std::max(r / 2.0, finest);
    if (rounds >= 24) break;
  }
  return true;
}

}  // namespace kelvo::analysis
