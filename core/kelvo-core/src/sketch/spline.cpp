#include "sketch/spline.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "spline_rules.hpp"
#include "spline_sampler.hpp"
#include "sketch/curve_views.hpp"

namespace kelvo::sketch {
namespace {

// The span of de Boor's algorithm for u: the last one starting at or before u, never before the
// degree's first nor past the last control point. A binary search finds what stepping up from the
// first span would.
std::size_t de_boor_span(std::size_t count, std::size_t degree, std::span<const double> knots, double u) {
  if (u >= knots[count]) return count - 1;
  if (!(u > knots[degree])) return degree;
  const auto after = std::upper_bound(knots.begin() + static_cast<std::ptrdiff_t>(degree) + 1,
                                      knots.begin() + static_cast<std::ptrdiff_t>(count), u);
  return static_cast<std::size_t>(after - knots.begin()) - 1;
}

// The share of point j that de Boor's level r on `span` blends in at u.
double de_boor_ratio(std::span<const double> knots, std::size_t degree, std::size_t span, std::size_t r,
                     std::size_t j, double u) {
  const double low = knots[span - degree + j];
  const double high = knots[span + 1 + j - r];
  return high != low ? (u - low) / (high - low) : 0.0;
}

void de_boor_blend(HomogeneousPoint& point, const HomogeneousPoint& before, double alpha) {
  point = {(1.0 - alpha) * before.x + alpha * point.x, (1.0 - alpha) * before.y + alpha * point.y,
           (1.0 - alpha) * before.w + alpha * point.w};
}

// De Boor's algorithm on the degree + 1 control points of `span`, overwritten with the result.
HomogeneousPoint de_boor_on_span(std::span<HomogeneousPoint> work, std::size_t degree, std::size_t span,
                                 std::span<const double> knots, double u) {
  const std::size_t d = degree;
  for (std::size_t r = 1; r <= d; ++r) {
    for (std::size_t j = d; j >= r; --j) de_boor_blend(work[j], work[j - 1], de_boor_ratio(knots, d, span, r, j, u));
  }
  return work[d];
}

// Point i of a derivative net: the scaled difference of points i and i + 1 of the net before, over
// the knots they span; an empty span contributes nothing.
HomogeneousPoint net_difference(const HomogeneousPoint& a, const HomogeneousPoint& b, std::size_t degree,
                                std::span<const double> knots, std::size_t i) {
  const double span = knots[i + degree + 1] - knots[i + 1];
  const double factor = span != 0.0 ? static_cast<double>(degree) / span : 0.0;
  return {factor * (b.x - a.x), factor * (b.y - a.y), factor * (b.w - a.w)};
}

// Control point i of a spline with n poles, a closed one's wrapped round, times its weight.
HomogeneousPoint homogeneous_control(const SketchCurve& curve, std::size_t n, std::size_t i) {
  const SplineView spline{curve};
  const std::size_t j = i % n;
  const double w = spline.weight(j);
  return {w * spline.pole(j).x, w * spline.pole(j).y, w};
}

// Whether spline_evaluate makes a value of these numbers rather than all zeros, whatever u is.
bool evaluates(const SketchCurve& curve, std::size_t n, std::size_t knots) {
  if (!curve.spline || n == 0 || spline_knot_count(curve) < 2 || curve.spline->degree <= 0) return false;
  const auto p = static_cast<std::size_t>(curve.spline->degree);
  if (n < p + 1 || knots < p + 2) return false;
  const std::size_t m = knots - p - 1;
  return m >= p + 1 && (curve.spline->periodic || m == n);
}

}  // namespace

std::size_t spline_pole_count(const SketchCurve& curve) {
  if (!curve.spline) return 0;
  const std::size_t k = curve.spline->multiplicities.size();
  if (curve.params.size() < k + 4) return 0;
  return (curve.params.size() - k - 4) / 3;
}

std::size_t spline_knot_count(const SketchCurve& curve) {
  return curve.spline ? curve.spline->multiplicities.size() : 0;
}

double spline_knot(const SketchCurve& curve, std::size_t i) {
  return curve.params.at(3 * spline_pole_count(curve) + i);
}

double spline_weight(const SketchCurve& curve, std::size_t i) {
  return curve.params.at(2 * spline_pole_count(curve) + i);
}

std::vector<double> spline_flat_knots(const SketchCurve& curve) {
  if (!curve.spline) return {};
  const SplineData& data = *curve.spline;
  // Checked splines carry at most degree + 1 of each knot; a corrupt count must not get to reserve
  // gigabytes here.
  std::size_t total = 0;
  for (const std::int32_t m : data.multiplicities) {
    if (m < 1 || m > kMaxSplineDegree + 1) return {};
    total += static_cast<std::size_t>(m);
  }
  const std::size_t k = data.multiplicities.size();
  if (curve.params.size() < k + 4) return {};
  std::vector<double> expansion;
  expansion.reserve(total);
  for (std::size_t i = 0; i < k; ++i) {
    expansion.insert(expansion.end(), static_cast<std::size_t>(data.multiplicities[i]), spline_knot(curve, i));
  }
  if (!data.periodic) return expansion;

  if (k == 0 || data.degree < 0) return {};
  const auto p = static_cast<std::size_t>(data.degree);
  const auto first = static_cast<std::size_t>(data.multiplicities.front());
  const auto last = static_cast<std::size_t>(data.multiplicities.back());
  if (p + 1 < first) return {};
  const std::size_t extra = p + 1 - first;
  const std::size_t size = expansion.size();
  if (size < extra + last || size < first + extra) return {};
  const double period = expansion.back() - expansion.front();
  std::vector<double> flat;
  flat.reserve(size + 2 * extra);
  for (std::size_t i = 0; i < extra; ++i) flat.push_back(expansion[size - last - extra + i] - period);
  flat.insert(flat.end(), expansion.begin(), expansion.end());
  for (std::size_t i = 0; i < extra; ++i) flat.push_back(expansion[first + i] + period);
  return flat;
}

HomogeneousPoint de_boor(std::span<const HomogeneousPoint> points, std::size_t count, int degree,
                         std::span<const double> knots, double u) {
  if (degree < 0 || count < static_cast<std::size_t>(degree) + 1 || points.size() < count ||
      knots.size() < count + static_cast<std::size_t>(degree) + 1) {
    throw std::invalid_argument("kelvo::sketch::de_boor: " + std::to_string(count) + " control point(s) of degree " +
                                std::to_string(degree) + " need at least degree + 1 points and count + degree + 1 "
                                "knots; pass the nets and knot lists spline_evaluate builds.");
  }
  const auto d = static_cast<std::size_t>(degree);
  const std::size_t span = de_boor_span(count, d, knots, u);
  std::vector<HomogeneousPoint> work(points.begin() + static_cast<std::ptrdiff_t>(span - d),
                                     points.begin() + static_cast<std::ptrdiff_t>(span + 1));
  return de_boor_on_span(work, d, span, knots, u);
}

SplineEvaluation spline_evaluate(const SketchCurve& curve, double u) {
  return spline_evaluate(curve, spline_flat_knots(curve), u);
}

SplineEvaluation spline_evaluate(const SketchCurve& curve, std::span<const double> knots, double u) {
  const std::size_t n = spline_pole_count(curve);
  if (!evaluates(curve, n, knots.size())) return {};
  const auto p = static_cast<std::size_t>(curve.spline->degree);
  const std::size_t m = knots.size() - p - 1;

  u = std::clamp(u, knots[p], knots[m]);
  // Only the control points of the span u falls in take part, in each of the three nets: the
  // others are never built, which keeps a sample's cost independent of the pole count. Each point
  // is the one the whole net would hold, worked out the same way.
  const auto control = [&](std::size_t i) { return homogeneous_control(curve, n, i); };
  const std::span<const double> all = knots;
  const std::span<const double> inner = all.subspan(1, all.size() - 2);

  const std::size_t s0 = de_boor_span(m, p, all, u);
  std::vector<HomogeneousPoint> work(p + 1);
  for (std::size_t r = 0; r <= p; ++r) work[r] = control(s0 - p + r);
  const HomogeneousPoint c = de_boor_on_span(work, p, s0, all, u);

  // The first-derivative net over the knots without their ends; its point i is made of control
  // points i and i + 1. The second-derivative net is made of it the same way.
  const std::size_t s1 = de_boor_span(m - 1, p - 1, inner, u);
  const std::size_t first_q = s1 - (p - 1);
  std::vector<HomogeneousPoint> first_work(p);
  for (std::size_t r = 0; r < p; ++r) {
    const std::size_t i = first_q + r;
    first_work[r] = net_difference(control(i), control(i + 1), p, all, i);
  }
  const HomogeneousPoint c1 = de_boor_on_span(first_work, p - 1, s1, inner, u);
  HomogeneousPoint c2;
  if (p >= 2) {
    const std::span<const double> innermost = all.subspan(2, all.size() - 4);
    const std::size_t s2 = de_boor_span(m - 2, p - 2, innermost, u);
    std::vector<HomogeneousPoint> second_work(p - 1);
    for (std::size_t r = 0; r + 1 < p; ++r) {
      const std::size_t i = s2 - (p - 2) + r;
      const HomogeneousPoint qi = net_difference(control(i), control(i + 1), p, all, i);
      const HomogeneousPoint qn = net_difference(control(i + 1), control(i + 2), p, all, i + 1);
      second_work[r] = net_difference(qi, qn, p - 1, all.subspan(1), i);
    }
    c2 = de_boor_on_span(second_work, p - 2, s2, innermost, u);
  }
  if (c.w == 0.0) return {};

  // The quotient rule, once and twice, on (X, Y) / W.
  const double w = c.w;
  const double w2 = w * w;
  const double w3 = w2 * w;
  SplineEvaluation out;
  out.point = {c.x / w, c.y / w};
  out.first = {(c1.x * w - c.x * c1.w) / w2, (c1.y * w - c.y * c1.w) / w2};
  out.second = {(w2 * c2.x - c.x * w * c2.w - 2.0 * w * c1.x * c1.w + 2.0 * c.x * c1.w * c1.w) / w3,
                (w2 * c2.y - c.y * w * c2.w - 2.0 * w * c1.y * c1.w + 2.0 * c.y * c1.w * c1.w) / w3};
  return out;
}

SplineSampler::SplineSampler(const SketchCurve& curve)
    : curve_(curve), knots_(spline_flat_knots(curve)), poles_(spline_pole_count(curve)) {
  evaluates_ = evaluates(curve, poles_, knots_.size());
  if (!evaluates_) return;
  degree_ = static_cast<std::size_t>(curve.spline->degree);
  last_ = knots_.size() - degree_ - 1;
  for (std::size_t i = 0; i < poles_ && !rational_; ++i) rational_ = control(i).w != 1.0;
}

HomogeneousPoint SplineSampler::control(std::size_t i) const { return homogeneous_control(curve_, poles_, i); }

Vec2 SplineSampler::first(double u) {
  if (!evaluates_) return {};
  // No checked spline is of a higher degree than the nets hold; an unchecked one is evaluated whole.
  if (degree_ >= kNetSize) return spline_evaluate(curve_, knots_, u).first;
  const std::size_t p = degree_, m = last_;
  u = std::clamp(u, knots_[p], knots_[m]);
  const std::span<const double> all = knots_;

  // The first-derivative net's span over the knots without their ends is always the one before
  // (spline_evaluate finds it by its own search); its point r is made of control points s - p + r
  // and the next.
  const std::size_t s = de_boor_span(m, p, all, u);
  if (s != span_) {
    for (std::size_t r = 0; r <= p; ++r) points_[r] = control(s - p + r);
    for (std::size_t r = 0; r < p; ++r) {
      const std::size_t i = s - p + r;
      first_net_[r] = net_difference(points_[r], points_[r + 1], p, all, i);
    }
    span_ = s;
  }
  std::copy_n(first_net_.begin(), p, first_work_.begin());
  if (!rational_) {
    // Every weight 1: the derivative is its own net's point, and the curve's point is not needed.
    for (std::size_t r = 2; r <= p; ++r) {
      for (std::size_t j = p; j >= r; --j) {
        de_boor_blend(first_work_[j - 1], first_work_[j - 2], de_boor_ratio(all, p, s, r, j, u));
      }
    }
    return {first_work_[p - 1].x, first_work_[p - 1].y};
  }
  std::copy_n(points_.begin(), p + 1, work_.begin());
  // Both de Boor runs at once. The derivative net's level r - 1, point j - 1 blends by the same
  // two knots as the point's level r, point j (its knots are the point's without the first), so
  // each ratio is worked out once for both; within a level both still run from the top point down.
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t j = p; j >= r; --j) {
      const double alpha = de_boor_ratio(all, p, s, r, j, u);
      de_boor_blend(work_[j], work_[j - 1], alpha);
      if (r >= 2) de_boor_blend(first_work_[j - 1], first_work_[j - 2], alpha);
    }
  }
  const HomogeneousPoint c = work_[p];
  const HomogeneousPoint c1 = first_work_[p - 1];
  if (c.w == 0.0) return {};

  const double w = c.w;
  const double w2 = w * w;
  return {(c1.x * w - c.x * c1.w) / w2, (c1.y * w - c.y * c1.w) / w2};
}

}  // namespace kelvo::sketch
