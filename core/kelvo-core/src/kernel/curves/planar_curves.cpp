/*
 * Decides whether two 2D curves are the same geometry within fixed tolerances, and thins a list to
 * its distinct curves. A pair of equal kind goes to the comparison for that kind. Lines and
 * splines also match when one runs backwards, while arcs must agree start with start and end with
 * end. Closeness within a tolerance is not transitive: a can match b and b match c without a
 * matching c.
 */
#include "kernel/planar_curves.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "curves/curve_index.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kCurveTwoPi = 6.283185307179586;
constexpr double kCurveHalfTurn = 3.141592653589793;
constexpr double kSameCurveDistance = 1e-6;
// For knots and weights, which are not lengths and so do not use the distance above.
constexpr double kSameCurveParameter = 1e-7;

bool points_coincide(const Vec2& a, const Vec2& b) {
  return std::hypot(a.x - b.x, a.y - b.y) < kSameCurveDistance;
}

bool near_value(double a, double b, double tolerance) {
  return std::fabs(a - b) < tolerance;
}

bool same_lines(const Curve2d& a, const Curve2d& b) {
  return (points_coincide(a.start, b.start) && points_coincide(a.end, b.end)) ||
         (points_coincide(a.start, b.end) && points_coincide(a.end, b.start));
}

bool same_circles(const Curve2d& a, const Curve2d& b) {
  return points_coincide(a.center, b.center) && near_value(a.radius, b.radius, kSameCurveDistance);
}

// The radius of `a` serves for both, since same_circles has already found the two radii equal
// within tolerance.
bool same_arcs(const Curve2d& a, const Curve2d& b) {
  return same_circles(a, b) && same_angle_on_radius(a.start_angle, b.start_angle, a.radius) &&
         same_angle_on_radius(a.end_angle, b.end_angle, a.radius);
}

// An ellipse turned by half a turn is the same ellipse.
bool same_ellipses(const Curve2d& a, const Curve2d& b) {
  if (!points_coincide(a.center, b.center) || !near_value(a.radius, b.radius, kSameCurveDistance) ||
      !near_value(a.minor_radius, b.minor_radius, kSameCurveDistance)) {
    return false;
  }
  // Rotations 0 and 3.1415926 differ by almost half a turn, which folds to about 5.4e-8. At radius
  // 10 that moves the ellipse's end by 5.4e-7, a match; at radius 100 by 5.4e-6, no match.
  double turn = std::fmod(std::fabs(a.rotation - b.rotation), kCurveHalfTurn);
  if (turn > kCurveHalfTurn / 2.0) turn = kCurveHalfTurn - turn;
  return turn * a.radius < kSameCurveDistance;
}

// Pole i of `a` against pole `j(i)` of `b`, knots against the knots `knot(i)` gives.
template <class PoleIndex, class KnotOf, class MultiplicityIndex>
bool splines_match(const Curve2d& a, const Curve2d& b, PoleIndex pole_index, KnotOf knot_of,
                   MultiplicityIndex multiplicity_index) {
  // There is one weight per pole, while `poles` is a flat list of x, y pairs, hence the 2 * i
  // below.
  const std::size_t poles = a.weights.size();
  for (std::size_t i = 0; i < poles; ++i) {
    const std::size_t j = pole_index(i);
    if (std::hypot(a.poles[2 * i] - b.poles[2 * j], a.poles[2 * i + 1] - b.poles[2 * j + 1]) >=
            kSameCurveDistance ||
        !near_value(a.weights[i], b.weights[j], kSameCurveParameter)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.knots.size(); ++i) {
    if (!near_value(a.knots[i], knot_of(i), kSameCurveParameter) ||
        a.multiplicities[i] != b.multiplicities[multiplicity_index(i)]) {
      return false;
    }
  }
  return true;
}

bool same_splines(const Curve2d& a, const Curve2d& b) {
  // Equal sizes let the checks on `a` that follow stand for `b` too. Empty knots are refused
  // because front() and back() are called on them further down.
  if (a.degree != b.degree || a.periodic != b.periodic || a.poles.size() != b.poles.size() ||
      a.weights.size() != b.weights.size() || a.knots.size() != b.knots.size() ||
      a.multiplicities.size() != b.multiplicities.size() || a.knots.empty() || a.weights.empty()) {
    return false;
  }
  // Records from outside may hold fewer poles than weights or fewer multiplicities than knots.
  if (a.poles.size() < 2 * a.weights.size() || a.multiplicities.size() < a.knots.size()) {
    return false;
  }
  const std::size_t poles = a.weights.size();
  const std::size_t knots = a.knots.size();
  const auto same_index = [](std::size_t i) { return i; };
  // Knots are compared by value, so the same shape over knots 0 to 1 and over 0 to 2 does not
  // match.
  if (splines_match(
          a, b, same_index, [&](std::size_t i) { return b.knots[i]; }, same_index)) {
    return true;
  }
  // Mirrors the knots of `b` within their own range: 0, 1, 4 has the sum 4 and reads backwards as
  // 0, 3, 4.
  const double knot_sum = b.knots.front() + b.knots.back();
  return splines_match(
      a, b, [poles](std::size_t i) { return poles - 1 - i; },
      [&](std::size_t i) { return knot_sum - b.knots[knots - 1 - i]; },
      [knots](std::size_t i) { return knots - 1 - i; });
}

}  // namespace

double wrap_angle(double angle) {
  double wrapped = std::fmod(angle, kCurveTwoPi);
  // fmod keeps the sign of its first argument, so a quarter turn backwards needs a full turn added
  // to become three quarters.
  if (wrapped < 0.0) wrapped += kCurveTwoPi;
  // Also turns -0.0 into +0.
  return wrapped == 0.0 ? 0.0 : wrapped;
}

bool same_angle_on_radius(double first, double second, double radius) {
  double apart = std::fabs(wrap_angle(first) - wrap_angle(second));
  // Takes the short way round: 0.1 and 6.2 are 6.1 apart directly but only about 0.18 across zero.
  if (apart > kCurveHalfTurn) apart = kCurveTwoPi - apart;
  return apart * radius < kSameCurveDistance;
}

bool same_curve(const Curve2d& first, const Curve2d& second) {
  // An arc of a full turn is therefore not the same curve as a circle.
  if (first.kind != second.kind) return false;
  switch (first.kind) {
    case Curve2dKind::line: return same_lines(first, second);
    case Curve2dKind::circle: return same_circles(first, second);
    case Curve2dKind::arc: return same_arcs(first, second);
    case Curve2dKind::ellipse: return same_ellipses(first, second);
    case Curve2dKind::spline: return same_splines(first, second);
  }
  return false;
}

std::vector<Curve2d> unique_curves(std::vector<Curve2d> curves) {
  std::vector<Curve2d> kept;
  // Room for the case without repeats, so `kept` does not reallocate while the index built on it
  // is in use.
  kept.reserve(curves.size());
  CurveIndex index(kept);
  for (Curve2d& candidate : curves) {
    if (!index.repeats(candidate)) kept.push_back(std::move(candidate));
  }
  return kept;
}

}  // namespace kelvo::kernel
