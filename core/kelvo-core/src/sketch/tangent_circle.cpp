// Circles touching two curves at a given radius, and touching three (Apollonius).
#include "tangent_circle.hpp"

#include <cmath>

#include "shape_records.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// Shared cut-off for determinants, row lengths, squared direction lengths and quadratic
// coefficients; below it a system counts as having no single solution.
constexpr double kSingularDeterminant = 1e-12;

// The plane a·x + b·y + c·ρ = d, where (x, y) is the wanted centre and ρ its radius.
struct LinearRow {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

// The lowest-scoring circle so far; score, centre and radius mean nothing until found is set.
struct RunningBest {
  bool found = false;
  double score = 0.0;
  Vec2 centre;
  double radius = 0.0;
};

// Scales the row to a unit normal, so that the cut-off in intersect_rows measures the angle
// between two planes rather than the size of the drawing. Fails, leaving the row as it was, when
// the normal is near zero, as for two concentric circles whose signed radii agree.
bool normalise_row(LinearRow& row) {
  const double n = std::sqrt(row.a * row.a + row.b * row.b + row.c * row.c);
  if (!(n >= kSingularDeterminant)) return false;
  row = {row.a / n, row.b / n, row.c / n, row.d / n};
  return true;
}

// A line i is touched when n·c − s·ρ = offset.
LinearRow tangency_row(const LineNormal& line, double sign) { return {line.normal.x, line.normal.y, -sign, line.offset}; }

// Circle i's equation minus the pivot's, which is linear in (x, y, ρ).
LinearRow difference_row(Vec2 pivot, double pivot_radius, double pivot_sign, const TangentCurve& other,
                         double sign) {
  // Each circle obeys |c − a|² = (r + s·ρ)² for the same c and ρ, so subtracting two of them
  // cancels x² + y² and ρ² and leaves only linear terms.
  return {2.0 * (pivot.x - other.a.x), 2.0 * (pivot.y - other.a.y),
          2.0 * (pivot_radius * pivot_sign - other.radius * sign),
          dot2(pivot, pivot) - dot2(other.a, other.a) - pivot_radius * pivot_radius + other.radius * other.radius};
}

struct RowLine {
  double p[3];
  double d[3];
};

// The line two planes share: d is the cross product of their normals, and p the point of the line
// nearest the origin, built from the normals alone. For x = 1 and y = 2, d is (0, 0, 1), both
// weights come out as 1 and 2, and p is (1, 2, 0). Parallel planes give nullopt.
std::optional<RowLine> intersect_rows(const LinearRow& r1, const LinearRow& r2) {
  RowLine line;
  line.d[0] = r1.b * r2.c - r1.c * r2.b;
  line.d[1] = r1.c * r2.a - r1.a * r2.c;
  line.d[2] = r1.a * r2.b - r1.b * r2.a;
  const double q = line.d[0] * line.d[0] + line.d[1] * line.d[1] + line.d[2] * line.d[2];
  if (q < kSingularDeterminant) return std::nullopt;
  const double k1 = r1.a * r1.a + r1.b * r1.b + r1.c * r1.c;
  const double k2 = r2.a * r2.a + r2.b * r2.b + r2.c * r2.c;
  const double m = r1.a * r2.a + r1.b * r2.b + r1.c * r2.c;
  const double w1 = (r1.d * k2 - r2.d * m) / q;
  const double w2 = (r2.d * k1 - r1.d * m) / q;
  line.p[0] = w1 * r1.a + w2 * r2.a;
  line.p[1] = w1 * r1.b + w2 * r2.b;
  line.p[2] = w1 * r1.c + w2 * r2.c;
  return line;
}

// Returns how many roots were written; a double root is written twice. A near-zero alpha leaves a
// linear equation with one root.
int quadratic_roots(double alpha, double beta, double gamma, double roots[2]) {
  if (std::abs(alpha) < kSingularDeterminant) {
    if (std::abs(beta) < kSingularDeterminant) return 0;
    roots[0] = -gamma / beta;
    return 1;
  }
  const double disc = beta * beta - 4.0 * alpha * gamma;
  if (disc < 0.0) return 0;
  // Adds two terms of the same sign, so no digits cancel; the other root then comes from the
  // product gamma / alpha. For 1, -5, 6: disc is 1, q is 3, and the roots are 3 and 6 / 3 = 2.
  const double q = beta < 0.0 ? -0.5 * (beta - std::sqrt(disc)) : -0.5 * (beta + std::sqrt(disc));
  if (q == 0.0) {
    roots[0] = 0.0;
    roots[1] = -beta / alpha;
  } else {
    roots[0] = q / alpha;
    roots[1] = gamma / q;
  }
  return 2;
}

void consider_circle(RunningBest& best, const TangentCurve (&curves)[3], const std::optional<Vec2>& near, double x,
                     double y, double rho) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(rho)) return;
  if (rho < kSmallest || rho > kLimit) return;
  // The tolerance grows with the radius and coordinates, since rounding error does too.
  const double slack = 1e-9 * (1.0 + rho + std::abs(x) + std::abs(y));
  for (const TangentCurve& curve : curves) {
    if (tangency_residual(curve, {x, y}, rho) > slack) return;
  }
  // Without a near point the smallest radius wins. On equal scores the circle found first stays,
  // so the order of the masks matters.
  const double score = near ? dot2(sub2(Vec2{x, y}, *near), sub2(Vec2{x, y}, *near)) : rho;
  if (best.found && !(score < best.score)) return;
  best = {true, score, positive_zero(Vec2{x, y}), rho};
}

// Bit i of the mask picks curve i's side: mask 5 gives -1, 1, -1. For a circle, plus means a
// centre distance of r + ρ and minus |r − ρ|.
double side_sign(unsigned mask, int i) { return (mask >> i) & 1U ? -1.0 : 1.0; }

// Needs three lines that have a normal, which three_tangent_circle checks before calling; the
// results are dereferenced untested. Flipping all three signs only negates ρ, so the masks come in
// mirrored pairs and consider_circle drops the negative radius.
void solve_three_lines(RunningBest& best, const TangentCurve (&curves)[3], const std::optional<Vec2>& near) {
  LineNormal lines[3];
  for (int i = 0; i < 3; ++i) lines[i] = *line_normal(curves[i].a, curves[i].b);
  for (unsigned mask = 0; mask < 8; ++mask) {
    double m[3][3];
    double rhs[3];
    for (int i = 0; i < 3; ++i) {
      m[i][0] = lines[i].normal.x;
      m[i][1] = lines[i].normal.y;
      m[i][2] = -side_sign(mask, i);
      rhs[i] = lines[i].offset;
    }
    const auto det3 = [](const double (&a)[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    if (std::abs(det) < kSingularDeterminant) continue;
    double solution[3];
    for (int column = 0; column < 3; ++column) {
      double replaced[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) replaced[i][j] = j == column ? rhs[i] : m[i][j];
      }
      // Cramer's rule: the columns yield x, y and ρ in that order.
      solution[column] = det3(replaced) / det;
    }
    consider_circle(best, curves, near, solution[0], solution[1], solution[2]);
  }
}

// The pivot must be a circle. The other two curves each give a plane in (x, y, ρ), the planes meet
// in a line, and putting that line into the pivot's own equation leaves a quadratic in the
// position along it.
void solve_with_pivot(RunningBest& best, const TangentCurve (&curves)[3], const std::optional<Vec2>& near,
                      int pivot) {
  const Vec2 a = curves[pivot].a;
  const double r = curves[pivot].radius;
  for (unsigned mask = 0; mask < 8; ++mask) {
    const double sa = side_sign(mask, pivot);
    LinearRow rows[2];
    int count = 0;
    bool usable = true;
    for (int i = 0; i < 3 && usable; ++i) {
      if (i == pivot) continue;
      LinearRow row = curves[i].isLine ? tangency_row(*line_normal(curves[i].a, curves[i].b), side_sign(mask, i))
                                       : difference_row(a, r, sa, curves[i], side_sign(mask, i));
      usable = normalise_row(row);
      rows[count++] = row;
    }
    if (!usable) continue;
    const auto line = intersect_rows(rows[0], rows[1]);
    if (!line) continue;
    const double ex = line->p[0] - a.x;
    const double ey = line->p[1] - a.y;
    const double g = r + sa * line->p[2];
    const double alpha = line->d[0] * line->d[0] + line->d[1] * line->d[1] - line->d[2] * line->d[2];
    const double beta = 2.0 * (ex * line->d[0] + ey * line->d[1] - g * sa * line->d[2]);
    const double gamma = ex * ex + ey * ey - g * g;
    double roots[2];
    const int n = quadratic_roots(alpha, beta, gamma, roots);
    for (int k = 0; k < n; ++k) {
      consider_circle(best, curves, near, line->p[0] + roots[k] * line->d[0], line->p[1] + roots[k] * line->d[1],
                      line->p[2] + roots[k] * line->d[2]);
    }
  }
}

}  // namespace

// The unit normal points left of the direction from a to b: (0, 2) to (5, 2) gives (0, 1) with
// offset 2. Swapping the ends negates both. Ends closer than kSmallest give nullopt.
std::optional<LineNormal> line_normal(Vec2 a, Vec2 b) {
  const Vec2 d = sub2(b, a);
  const double length = length2(d);
  if (!(length >= kSmallest)) return std::nullopt;
  const Vec2 n{-d.y / length, d.x / length};
  return LineNormal{n, dot2(n, a)};
}

// Where a circle of this radius may have its centre. For a curve of radius 5 and a circle of
// radius 2, the loci are circles of radius 7 and 3; with equal radii the inner one shrinks to a
// point and is left out.
std::optional<std::vector<Locus>> centre_loci(const TangentCurve& curve, double radius) {
  if (curve.isLine) {
    const auto line = line_normal(curve.a, curve.b);
    if (!line) return std::nullopt;
    return std::vector<Locus>{{true, line->normal, line->offset + radius}, {true, line->normal, line->offset - radius}};
  }
  if (!(curve.radius >= kSmallest)) return std::nullopt;
  std::vector<Locus> loci{{false, curve.a, curve.radius + radius}};
  const double inner = std::abs(curve.radius - radius);
  if (inner >= kSmallest) loci.push_back({false, curve.a, inner});
  return loci;
}

void intersect_loci(const Locus& p, const Locus& q, std::vector<Vec2>& candidates) {
  if (p.isLine && q.isLine) {
    const double det = p.at.x * q.at.y - p.at.y * q.at.x;
    if (std::abs(det) < kSingularDeterminant) return;
    candidates.push_back({(p.value * q.at.y - q.value * p.at.y) / det, (p.at.x * q.value - q.at.x * p.value) / det});
    return;
  }
  if (p.isLine != q.isLine) {
    const Locus& line = p.isLine ? p : q;
    const Locus& circle = p.isLine ? q : p;
    // Signed distance from the line to the circle's centre; stepping back by h along the normal
    // gives the foot of the perpendicular.
    const double h = dot2(line.at, circle.at) - line.value;
    if (std::abs(h) > circle.value) return;
    const double half = std::sqrt(std::max(0.0, circle.value * circle.value - h * h));
    const Vec2 foot = sub2(circle.at, scale2(line.at, h));
    const Vec2 along{-line.at.y, line.at.x};
    candidates.push_back(add2(foot, scale2(along, half)));
    candidates.push_back(sub2(foot, scale2(along, half)));
    return;
  }
  const Vec2 v = sub2(q.at, p.at);
  const double s = length2(v);
  // Circles that share a centre, lie too far apart or sit one inside the other do not meet.
  if (!(s >= kSmallest) || s > p.value + q.value || s < std::abs(p.value - q.value)) return;
  // Distance from p's centre to the common chord. Two radii of 5 with centres 6 apart give 3, and
  // half the chord is then 4.
  const double along = (s * s + p.value * p.value - q.value * q.value) / (2.0 * s);
  const double half = std::sqrt(std::max(0.0, p.value * p.value - along * along));
  const Vec2 base = add2(p.at, scale2(v, along / s));
  const Vec2 offset = scale2(Vec2{-v.y, v.x}, half / s);
  candidates.push_back(add2(base, offset));
  candidates.push_back(sub2(base, offset));
}

std::optional<Vec2> nearest_candidate(const std::vector<Vec2>& candidates, Vec2 near) {
  std::optional<Vec2> chosen;
  double best = 0.0;
  for (const Vec2& c : candidates) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
    const Vec2 d = sub2(c, near);
    const double squared = dot2(d, d);
    if (!chosen || squared < best) {
      chosen = c;
      best = squared;
    }
  }
  if (chosen) chosen = positive_zero(*chosen);
  return chosen;
}

double tangency_residual(const TangentCurve& curve, Vec2 centre, double radius) {
  if (curve.isLine) {
    const auto line = line_normal(curve.a, curve.b);
    if (!line) return kLimit;
    return std::abs(std::abs(dot2(line->normal, centre) - line->offset) - radius);
  }
  return std::abs(std::abs(length2(sub2(centre, curve.a)) - curve.radius) - radius);
}

// Pairs every locus of one curve with every locus of the other, which gives at most eight
// candidates, and near picks among them.
std::optional<Vec2> two_tangent_centre(const TangentCurve& first, const TangentCurve& second, double radius,
                                       Vec2 near) {
  const auto loci1 = centre_loci(first, radius);
  const auto loci2 = centre_loci(second, radius);
  if (!loci1 || !loci2) return std::nullopt;
  std::vector<Vec2> candidates;
  for (const Locus& p : *loci1) {
    for (const Locus& q : *loci2) intersect_loci(p, q, candidates);
  }
  return nearest_candidate(candidates, near);
}

std::optional<Circle2> three_tangent_circle(const TangentCurve (&curves)[3], const std::optional<Vec2>& near) {
  for (const TangentCurve& curve : curves) {
    // Refuses degenerate curves up front, because the solvers below rely on each line having a
    // normal.
    if (curve.isLine ? !line_normal(curve.a, curve.b) : !(curve.radius >= kSmallest)) return std::nullopt;
  }
  RunningBest best;
  int pivot = -1;
  for (int i = 0; i < 3 && pivot < 0; ++i) {
    if (!curves[i].isLine) pivot = i;
  }
  if (pivot < 0) {
    solve_three_lines(best, curves, near);
  } else {
    solve_with_pivot(best, curves, near, pivot);
  }
  if (!best.found) return std::nullopt;
  return Circle2{best.centre, best.radius};
}

}  // namespace kelvo::sketch
