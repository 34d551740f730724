#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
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

namespace {

// How far d, taken from a chord's start, lies from the chord; from the start itself when the chord
// has no length. The one expression every search for the farthest point reckons with.
double away_from_chord(PixelPoint chord, double length, PixelPoint d) {
  return length > 0.0 ? std::abs(cross(chord, d)) / length : std::hypot(d.x, d.y);
}

// The farthest point of a stretch from the stretch's chord. A split of a boundary of millions of
// points searches most of it again for each of hundreds of breakpoints, so the points are grouped
// into blocks under a tree of bounding boxes, and a box whose every point is nearer than the best
// found so far is passed over. A box's bound stays above the rounding of the distances of its
// points, so the point found is exactly the one a walk over every point finds: the farthest, and of
// equally far ones the first. `Points` is a closed list of `size()`: `at(k)` is point k, and
// `read_from(k)` reads on from it, round the end to the start.
template <class Points>
class FarthestPoint {
public:
  FarthestPoint(Points points, PointIndex a, PointIndex b)
      : points_(points), n_(static_cast<PointIndex>(points.size())), a_(a), count_(b - a + 1) {
    PointIndex blocks = (count_ + kBlock - 1) / kBlock;
    leaves_ = 1;
    while (leaves_ < blocks) leaves_ *= 2;
    boxes_.assign(static_cast<std::size_t>(2 * leaves_), Box{});
    auto reader = points_.read_from(static_cast<std::size_t>(a_ % n_));
    for (PointIndex block = 0; block < blocks; ++block) {
      Box& box = boxes_[static_cast<std::size_t>(leaves_ + block)];
      const PointIndex last = std::min(count_, (block + 1) * kBlock);
      for (PointIndex j = block * kBlock; j < last; ++j) {
        const PixelPoint p = reader.next();
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
      }
    }
    for (PointIndex node = leaves_ - 1; node >= 1; --node) {
      const Box& l = boxes_[static_cast<std::size_t>(2 * node)];
      const Box& r = boxes_[static_cast<std::size_t>(2 * node + 1)];
      boxes_[static_cast<std::size_t>(node)] = {std::min(l.x0, r.x0), std::min(l.y0, r.y0), std::max(l.x1, r.x1),
                                                std::max(l.y1, r.y1)};
    }
  }

  // The first of the points strictly between s and e farthest from the chord s .. e, and how far.
  std::pair<PointIndex, double> find(PointIndex s, PointIndex e) {
    assert(a_ <= s && s + 2 <= e && e - a_ < count_);
    query_ = {at(s - a_), s + 1 - a_, e - 1 - a_};
    query_.chord = at(e - a_) - query_.start;
    query_.length = std::hypot(query_.chord.x, query_.chord.y);
    best_ = {query_.lo, -1.0};
    visit(1, 0, leaves_ - 1);
    return {a_ + best_.first, best_.second};
  }

private:
  static constexpr PointIndex kBlock = 64;

  struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
  };
  struct Query {
    PixelPoint start;
    PointIndex lo = 0;  // the stretch's inner points, counted from a
    PointIndex hi = 0;
    PixelPoint chord;
    double length = 0.0;
  };

  // Point j of the stretch; a stretch may pass the list's end.
  PixelPoint at(PointIndex j) const { return points_.at(static_cast<std::size_t>((a_ + j) % n_)); }

  // No point in the box reckons farther than this. A NaN bound passes nothing over.
  double bound(const Box& box) const {
    const double dx0 = box.x0 - query_.start.x, dx1 = box.x1 - query_.start.x;
    const double dy0 = box.y0 - query_.start.y, dy1 = box.y1 - query_.start.y;
    const double mx = std::max(std::abs(dx0), std::abs(dx1)), my = std::max(std::abs(dy0), std::abs(dy1));
    if (!(query_.length > 0.0)) return std::hypot(mx, my) * (1.0 + 1e-9);
    // The distance from a line is largest at a corner. The margin covers the rounding of the
    // products at the corner and at any point, which is a few units in the last place of this sum.
    const PixelPoint c = query_.chord;
    double most = 0.0;
    for (const double dx : {dx0, dx1}) {
      for (const double dy : {dy0, dy1}) most = std::max(most, std::abs(cross(c, {dx, dy})));
    }
    return (most + 1e-9 * (std::abs(c.x) * my + std::abs(c.y) * mx)) / query_.length;
  }

  void visit(PointIndex node, PointIndex first_block, PointIndex last_block) {
    const PointIndex lo = std::max(query_.lo, first_block * kBlock);
    const PointIndex hi = std::min(query_.hi, (last_block + 1) * kBlock - 1);
    if (lo > hi || bound(boxes_[static_cast<std::size_t>(node)]) < best_.second) return;
    if (node >= leaves_) {
      scan(lo, hi);
      return;
    }
    const PointIndex middle = first_block + (last_block - first_block) / 2;
    // The nearer half is likelier to be passed over once the farther one has been searched.
    if (bound(boxes_[static_cast<std::size_t>(2 * node + 1)]) > bound(boxes_[static_cast<std::size_t>(2 * node)])) {
      visit(2 * node + 1, middle + 1, last_block);
      visit(2 * node, first_block, middle);
    } else {
      visit(2 * node, first_block, middle);
      visit(2 * node + 1, middle + 1, last_block);
    }
  }

  void scan(PointIndex lo, PointIndex hi) {
    auto reader = points_.read_from(static_cast<std::size_t>((a_ + lo) % n_));
    for (PointIndex j = lo; j <= hi; ++j) {
      const double away = away_from_chord(query_.chord, query_.length, reader.next() - query_.start);
      // Blocks are searched out of order: a tie goes to the earlier point.
      if (away > best_.second || (away == best_.second && j < best_.first)) best_ = {j, away};
    }
  }

  Points points_;
  PointIndex n_;
  PointIndex a_;
  PointIndex count_;
  PointIndex leaves_ = 1;
  std::vector<Box> boxes_;  // node 1 is the root, node k's halves are 2k and 2k + 1, blocks from leaves_
  Query query_;
  std::pair<PointIndex, double> best_;
};

struct ListedPoints {
  std::span<const PixelPoint> points;

  struct Reader {
    std::span<const PixelPoint> points;
    std::size_t k;
    PixelPoint next() {
      if (k == points.size()) k = 0;
      return points[k++];
    }
  };

  std::size_t size() const { return points.size(); }
  PixelPoint at(std::size_t k) const { return points[k]; }
  Reader read_from(std::size_t k) const { return {points, k}; }
};

struct WalkedPoints {
  const BoundaryWalk& walk;

  std::size_t size() const { return walk.size(); }
  PixelPoint at(std::size_t k) const { return walk[k]; }
  BoundaryWalk::Reader read_from(std::size_t k) const { return {walk, k}; }
};

// Each point the mean of itself and its two neighbours.
template <class Raw>
struct SmoothedPoints {
  Raw raw;

  struct Reader {
    decltype(std::declval<const Raw&>().read_from(0)) ahead;
    PixelPoint before;
    PixelPoint here;
    PixelPoint next() {
      const PixelPoint after = ahead.next();
      const PixelPoint mean = (before + here + after) * (1.0 / 3.0);
      before = here;
      here = after;
      return mean;
    }
  };

  std::size_t size() const { return raw.size(); }
  PixelPoint at(std::size_t k) const {
    const std::size_t n = raw.size();
    return (raw.at(k == 0 ? n - 1 : k - 1) + raw.at(k) + raw.at(k + 1 == n ? 0 : k + 1)) * (1.0 / 3.0);
  }
  Reader read_from(std::size_t k) const {
    Reader reader{raw.read_from(k == 0 ? raw.size() - 1 : k - 1), {}, {}};
    reader.before = reader.ahead.next();
    reader.here = reader.ahead.next();
    return reader;
  }
};

template <class Points>
std::vector<PointIndex> split(Points points, PointIndex a, PointIndex b, double tolerance, std::size_t limit) {
  std::vector<PointIndex> found;
  if (b - a < 2 || limit == 0) return found;
  FarthestPoint farthest(points, a, b);
  std::vector<std::pair<PointIndex, PointIndex>> stack{{a, b}};
  while (!stack.empty() && found.size() < limit) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    if (e - s < 2) continue;
    const auto [c, largest] = farthest.find(s, e);
    if (largest > tolerance) {
      found.push_back(c);
      stack.emplace_back(s, c);
      stack.emplace_back(c, e);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<PointIndex> split_polyline(std::span<const PixelPoint> points, PointIndex a, PointIndex b, double tolerance,
                                       std::size_t limit) {
  return split(ListedPoints{points}, a, b, tolerance, limit);
}

std::vector<PointIndex> split_smoothed_polyline(std::span<const PixelPoint> points, PointIndex a, PointIndex b,
                                                double tolerance, std::size_t limit) {
  return split(SmoothedPoints<ListedPoints>{{points}}, a, b, tolerance, limit);
}

std::vector<PointIndex> split_smoothed_polyline(const BoundaryWalk& points, PointIndex a, PointIndex b, double tolerance,
                                                std::size_t limit) {
  return split(SmoothedPoints<WalkedPoints>{{points}}, a, b, tolerance, limit);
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
