#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "contour_fits.hpp"
#include "trace_geometry.hpp"

namespace kelvo::picture {

LineFit fit_line(std::span<const PixelPoint> points, PointIndex a, PointIndex b) {
  const PointRun run{points, a, b};
  const double n = static_cast<double>(run.count());
  PixelPoint m;
  for (PointIndex i = a; i <= b; ++i) m = m + run[i];
  m = m * (1.0 / n);
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (PointIndex i = a; i <= b; ++i) {
    const PixelPoint d = run[i] - m;
    sxx += d.x * d.x;
    syy += d.y * d.y;
    sxy += d.x * d.y;
  }
  const double theta = std::atan2(2.0 * sxy, sxx - syy) / 2.0;
  LineFit fit;
  fit.point = m;
  fit.direction = {std::cos(theta), std::sin(theta)};
  if (dot(run[b] - run[a], fit.direction) < 0.0) fit.direction = fit.direction * -1.0;
  double squares = 0.0;
  for (PointIndex i = a; i <= b; ++i) {
    const double d = line_distance(fit.point, fit.direction, run[i]);
    squares += d * d;
    fit.maxDeviation = std::max(fit.maxDeviation, d);
  }
  fit.rms = std::sqrt(squares / n);
  return fit;
}

namespace {

// Solves the 3 x 3 system by Cramer's rule; false when it is too near singular to trust.
bool solve3(const double m[3][3], const double r[3], double x[3]) {
  const auto det3 = [](const double c[3][3]) {
    return c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
           c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
  };
  const double det = det3(m);
  if (std::abs(det) < 1e-12) return false;
  for (int column = 0; column < 3; ++column) {
    double c[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) c[i][j] = j == column ? r[i] : m[i][j];
    }
    x[column] = det3(c) / det;
  }
  return true;
}

}  // namespace

CircleFit fit_circle(std::span<const PixelPoint> points, PointIndex a, PointIndex b) {
  const PointRun run{points, a, b};
  if (b < a || run.count() < 3) return {};
  const double n = static_cast<double>(run.count());
  PixelPoint m;
  for (PointIndex i = a; i <= b; ++i) m = m + run[i];
  m = m * (1.0 / n);
  double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
  for (PointIndex i = a; i <= b; ++i) {
    const double u = run[i].x - m.x, v = run[i].y - m.y;
    suu += u * u;
    svv += v * v;
    suv += u * v;
    suuu += u * u * u;
    svvv += v * v * v;
    suvv += u * v * v;
    svuu += v * u * u;
  }
  const double det = suu * svv - suv * suv;
  if (std::abs(det) < 1e-12) return {};
  const double ca = (suuu + suvv) / 2.0, cb = (svvv + svuu) / 2.0;
  const double uc = (ca * svv - cb * suv) / det, vc = (cb * suu - ca * suv) / det;
  double cx = m.x + uc, cy = m.y + vc;
  double radius = std::sqrt(uc * uc + vc * vc + (suu + svv) / n);

  for (int step = 0; step < 8; ++step) {
    double normal[3][3] = {};
    double rhs[3] = {};
    for (PointIndex i = a; i <= b; ++i) {
      const double dx = run[i].x - cx, dy = run[i].y - cy;
      const double d = std::hypot(dx, dy);
      if (d == 0.0) continue;
      const double row[3] = {-dx / d, -dy / d, -1.0};
      const double residual = d - radius;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) normal[r][c] += row[r] * row[c];
        rhs[r] -= row[r] * residual;
      }
    }
    double delta[3];
    if (!solve3(normal, rhs, delta)) break;
    cx += delta[0];
    cy += delta[1];
    radius += delta[2];
    if (std::abs(delta[0]) + std::abs(delta[1]) + std::abs(delta[2]) < 1e-9) break;
  }

  CircleFit fit;
  fit.center = {cx, cy};
  fit.radius = radius;
  double squares = 0.0;
  for (PointIndex i = a; i <= b; ++i) {
    const double d = std::abs(distance(run[i], fit.center) - radius);
    squares += d * d;
    fit.maxDeviation = std::max(fit.maxDeviation, d);
  }
  fit.rms = std::sqrt(squares / n);
  fit.valid = std::isfinite(radius) && radius > 0.0;
  return fit;
}

std::int32_t arc_winding(std::span<const PixelPoint> points, PointIndex a, PointIndex b, PixelPoint center) {
  if (a >= b) return 1;
  const PointRun run{points, a, b};
  double sum = 0.0;
  for (PointIndex k = a; k < b; ++k) {
    const PixelPoint p = run[k], q = run[k + 1];
    sum += (p.x - center.x) * (q.y - p.y) - (p.y - center.y) * (q.x - p.x);
  }
  return sum >= 0.0 ? 1 : -1;
}

std::vector<PointIndex> split_polyline(std::span<const PixelPoint> points, PointIndex a, PointIndex b, double tolerance,
                                       std::size_t limit) {
  const PointRun run{points, a, b};
  std::vector<PointIndex> found;
  std::vector<std::pair<PointIndex, PointIndex>> stack{{a, b}};
  while (!stack.empty() && found.size() < limit) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    if (e - s < 2) continue;
    const PixelPoint ps = run[s], chord = run[e] - ps;
    const double length = std::hypot(chord.x, chord.y);
    double largest = -1.0;
    PointIndex c = s + 1;
    for (PointIndex i = s + 1; i < e; ++i) {
      const PixelPoint d = run[i] - ps;
      const double away = length > 0.0 ? std::abs(cross(chord, d)) / length : std::hypot(d.x, d.y);
      if (away > largest) {
        largest = away;
        c = i;
      }
    }
    if (largest > tolerance) {
      found.push_back(c);
      stack.emplace_back(s, c);
      stack.emplace_back(c, e);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

PixelPoint line_intersection(const LineFit& a, const LineFit& b) {
  const double t = cross(b.point - a.point, b.direction) / cross(a.direction, b.direction);
  return a.point + a.direction * t;
}

// The nearer of two candidates to `near`, the first when both are equally near.
PixelPoint nearer(PixelPoint first, PixelPoint second, PixelPoint near) {
  return distance(second, near) < distance(first, near) ? second : first;
}

PixelPoint line_arc_corner(const LineFit& line, const CircleFit& circle, PixelPoint near, bool tangent) {
  const PixelPoint foot = foot_on_line(line.point, line.direction, circle.center);
  const double e = distance(foot, circle.center);
  if (tangent || e >= circle.radius) return foot;
  const double h = std::sqrt(circle.radius * circle.radius - e * e);
  return nearer(foot + line.direction * h, foot - line.direction * h, near);
}

PixelPoint arc_arc_corner(const CircleFit& a, const CircleFit& b, PixelPoint near, bool tangent) {
  const double d = distance(a.center, b.center);
  if (tangent && d > 0.0) {
    const PixelPoint n = (b.center - a.center) * (1.0 / d);
    const PixelPoint on_a = nearer(a.center + n * a.radius, a.center - n * a.radius, near);
    const PixelPoint on_b = nearer(b.center + n * b.radius, b.center - n * b.radius, near);
    return (on_a + on_b) * 0.5;
  }
  if (d == 0.0 || d > a.radius + b.radius || d < std::abs(a.radius - b.radius)) {
    const auto nearest_on = [&](const CircleFit& c) {
      const PixelPoint to = near - c.center;
      const double length = std::hypot(to.x, to.y);
      const PixelPoint direction = length > 0.0 ? to * (1.0 / length) : PixelPoint{1.0, 0.0};
      return c.center + direction * c.radius;
    };
    return (nearest_on(a) + nearest_on(b)) * 0.5;
  }
  const PixelPoint n = (b.center - a.center) * (1.0 / d);
  const double o = (d * d + a.radius * a.radius - b.radius * b.radius) / (2.0 * d);
  const double h = std::sqrt(std::max(0.0, a.radius * a.radius - o * o));
  const PixelPoint base = a.center + n * o, across{-n.y, n.x};
  return nearer(base + across * h, base - across * h, near);
}

}  // namespace

PixelPoint corner_point(const ContourPiece& before, const ContourPiece& after, PixelPoint near, bool tangent) {
  if (!before.isArc && !after.isArc) {
    // Nearly parallel lines meet far away, or nowhere: the corner stays between them at the join.
    if (std::abs(cross(before.line.direction, after.line.direction)) > std::sin(0.17453292519943295)) {
      return line_intersection(before.line, after.line);
    }
    return (foot_on_line(before.line.point, before.line.direction, near) +
            foot_on_line(after.line.point, after.line.direction, near)) *
           0.5;
  }
  if (before.isArc && after.isArc) return arc_arc_corner(before.circle, after.circle, near, tangent);
  const ContourPiece& line = before.isArc ? after : before;
  const ContourPiece& arc = before.isArc ? before : after;
  return line_arc_corner(line.line, arc.circle, near, tangent);
}

void refit_fillet(std::span<const PixelPoint> points, const ContourPiece& before, ContourPiece& arc,
                  const ContourPiece& after, double tolerance) {
  const PixelPoint d1 = before.line.direction, d2 = after.line.direction;
  if (std::abs(cross(d1, d2)) < std::sin(0.08726646259971647)) return;
  const PixelPoint x = line_intersection(before.line, after.line);
  const PixelPoint turn = d2 - d1;
  const double turn_length = std::hypot(turn.x, turn.y);
  const PixelPoint bisector = turn_length == 0.0 ? PixelPoint{1.0, 0.0} : turn * (1.0 / turn_length);
  const double w = std::abs(cross(d1, bisector));
  if (w < 1e-6 || dot(arc.circle.center - x, bisector) <= 0.0) return;

  const PointRun run{points, arc.first, arc.last};
  double rho = arc.circle.radius;
  for (int step = 0; step < 12; ++step) {
    const PixelPoint center = x + bisector * (rho / w);
    double g_sum = 0.0, h_sum = 0.0;
    for (PointIndex i = arc.first; i <= arc.last; ++i) {
      const PixelPoint to = run[i] - center;
      const double delta = std::hypot(to.x, to.y);
      if (delta == 0.0) continue;
      const double g = -dot(bisector, to) / (delta * w) - 1.0;
      g_sum += g * g;
      h_sum += (delta - rho) * g;
    }
    if (g_sum < 1e-12) return;
    const double change = -h_sum / g_sum;
    rho += change;
    if (!std::isfinite(rho) || rho <= 0.0) return;
    if (std::abs(change) < 1e-9) break;
  }
  const PixelPoint center = x + bisector * (rho / w);
  double squares = 0.0, largest = 0.0;
  for (PointIndex i = arc.first; i <= arc.last; ++i) {
    const double d = std::abs(distance(run[i], center) - rho);
    squares += d * d;
    largest = std::max(largest, d);
  }
  const double rms = std::sqrt(squares / static_cast<double>(run.count()));
  if (rms > 0.4 * tolerance || largest > 1.25 * tolerance) return;
  arc.circle.center = center;
  arc.circle.radius = rho;
  arc.circle.rms = rms;
  arc.circle.maxDeviation = largest;
}

}  // namespace kelvo::picture
