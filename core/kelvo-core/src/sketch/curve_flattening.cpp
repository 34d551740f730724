#include "sketch/curve_flattening.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "spline_sampler.hpp"
#include "kelvo/tolerance.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kDefaultTolerance = 0.01;
constexpr double kFinestTolerance = 0.001;
constexpr double kCoarsestTolerance = 10.0;
constexpr int kSplineRefineDepth = 10;
// The point at a length is found to this fraction of the curve's length, in at most this many
// steps: a Newton step on a smooth curve, or a halving where a step would leave its bracket.
constexpr double kRootTolerance = 1e-12;
constexpr int kMostRootSteps = 64;

double normalised_tolerance(double tolerance) {
  if (!std::isfinite(tolerance)) tolerance = kDefaultTolerance;
  return std::clamp(tolerance, kFinestTolerance, kCoarsestTolerance);
}

Vec2 flattened_point(double x, double y) { return tools::clean_point(x, y); }
Vec2 flattened_point(Vec2 point) { return flattened_point(point.x, point.y); }

// The Gauss-Legendre rule of kGaussPoints nodes on [-1, 1], worked out once by Newton's method on
// the Legendre polynomial: its nodes on one side, from the outermost in, and their weights.
constexpr int kGaussPoints = 16;
struct GaussRule {
  std::array<double, kGaussPoints / 2> nodes{};
  std::array<double, kGaussPoints / 2> weights{};

  GaussRule() {
    constexpr int n = kGaussPoints;
    for (int i = 0; i < n / 2; ++i) {
      double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
      double derivative = 1.0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        derivative = n * (x * p1 - p0) / (x * x - 1.0);
        const double step = p1 / derivative;
        x -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      nodes[static_cast<std::size_t>(i)] = x;
      weights[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - x * x) * derivative * derivative);
    }
  }
};

const GaussRule& gauss_rule() {
  static const GaussRule rule;
  return rule;
}

// A length is measured to this fraction of itself, as a kernel's adaptive length is asked for.
constexpr double kLengthTolerance = 1e-9;
// A piece is halved at most this often, and a curve measured in at most this many pieces: past
// them the speed is not smooth enough for more pieces to matter.
constexpr int kMostLengthHalvings = 24;
constexpr std::size_t kMostLengthPieces = 4096;
// A closed curve's turn starts as this many intervals, so that no rule sees a whole period at once.
constexpr int kFirstLengthIntervals = 4;

std::vector<double> spline_distinct_knots(const SketchCurve& curve) {
  std::vector<double> knots;
  const std::size_t k = spline_knot_count(curve);
  if (k == 0 || spline_pole_count(curve) == 0) return knots;
  knots.reserve(k);
  for (std::size_t i = 0; i < k; ++i) knots.push_back(spline_knot(curve, i));
  return knots;
}

struct SplineFlattener {
  const SketchCurve& curve;
  std::vector<double> flat_knots;
  double tolerance;
  int probes;
  std::vector<Vec2>& out;

  Vec2 exact(double u) const { return spline_evaluate(curve, flat_knots, u).point; }
  Vec2 at(double u) const {
    const Vec2 p = exact(u);
    return flattened_point(p.x, p.y);
  }

  void refine(double a, Vec2 p0, double b, Vec2 p1, int depth) {
    if (depth >= kSplineRefineDepth) return;
    for (int j = 1; j <= probes; ++j) {
      const double u = a + j * (b - a) / (probes + 1);
      if (tools::distance_to_line(exact(u), p0, p1) > tolerance) {
        const double t = (a + b) / 2.0;
        const Vec2 middle = at(t);
        refine(a, p0, t, middle, depth + 1);
        out.push_back(middle);
        refine(t, middle, b, p1, depth + 1);
        return;
      }
    }
  }
};

CurvePolyline spline_polyline(const SketchCurve& curve, double tolerance) {
  CurvePolyline polyline;
  const std::vector<double> knots = spline_distinct_knots(curve);
  if (knots.size() < 2) return polyline;
  SplineFlattener flattener{curve, spline_flat_knots(curve), tolerance, std::max(curve.spline->degree, 3),
                            polyline.points};
  polyline.points.push_back(flattener.at(knots[0]));
  for (std::size_t i = 1; i < knots.size(); ++i) {
    if (!(knots[i - 1] < knots[i])) continue;
    const Vec2 p0 = polyline.points.back();
    const Vec2 p1 = flattener.at(knots[i]);
    flattener.refine(knots[i - 1], p0, knots[i], p1, 1);
    polyline.points.push_back(p1);
  }
  if (curve.spline->periodic && polyline.points.size() >= 2) {
    polyline.closed = true;
    polyline.points.pop_back();
  }
  polyline.within_tolerance = polyline.points.size() <= kMaxChordSegments;
  return polyline;
}

struct SecondOrder {
  Vec2 point, first, second;
};

// A curve made ready for many evaluations: an ellipse's axes and a spline's knot list are worked
// out once, not at every sample of a length table, and a spline's speed reuses the span it was
// last asked in.
class PreparedCurve {
public:
  explicit PreparedCurve(const SketchCurve& curve) : curve_(curve) {
    if (curve.kind == CurveKind::spline) spline_.emplace(curve);
    if (curve.kind == CurveKind::ellipse) {
      ellipse_ = ellipse_params(curve);
      cos_rotation_ = std::cos(ellipse_.rotation);
      sin_rotation_ = std::sin(ellipse_.rotation);
    }
  }

  // The exact point and first two derivatives at t.
  SecondOrder at(double t) const {
    switch (curve_.kind) {
      case CurveKind::line: {
        const Vec2 from = LineView{curve_}.start(), along = LineView{curve_}.direction();
        return {{from.x + t * along.x, from.y + t * along.y}, along, {}};
      }
      case CurveKind::circle:
      case CurveKind::arc: {
        const Vec2 centre = CircleView{curve_}.center();
        const double r = CircleView{curve_}.radius(), c = std::cos(t), s = std::sin(t);
        return {{centre.x + r * c, centre.y + r * s}, {-r * s, r * c}, {-r * c, -r * s}};
      }
      case CurveKind::ellipse: {
        const EllipseParams& e = ellipse_;
        const double cr = cos_rotation_, sr = sin_rotation_, c = std::cos(t), s = std::sin(t);
        return {ellipse_point(e, cr, sr, t), ellipse_first(c, s),
                {-e.major * c * cr + e.minor * s * sr, -e.major * c * sr - e.minor * s * cr}};
      }
      case CurveKind::spline: {
        const SplineEvaluation e = spline_evaluate(curve_, spline_->flat_knots(), t);
        return {e.point, e.first, e.second};
      }
      case CurveKind::point: return {PointView{curve_}.at(), {}, {}};
    }
    return {};
  }

  // |at(t).first|, bit for bit, without the point and second derivative a length never reads.
  double speed(double t) {
    Vec2 d;
    switch (curve_.kind) {
      case CurveKind::ellipse: d = ellipse_first(std::cos(t), std::sin(t)); break;
      case CurveKind::spline: d = spline_->first(t); break;
      default: d = at(t).first; break;
    }
    return std::hypot(d.x, d.y);
  }

  const SketchCurve& curve() const { return curve_; }

private:
  // The first derivative at the parameter whose cosine and sine these are.
  Vec2 ellipse_first(double c, double s) const {
    const EllipseParams& e = ellipse_;
    const double cr = cos_rotation_, sr = sin_rotation_;
    return {-e.major * s * cr - e.minor * c * sr, -e.major * s * sr + e.minor * c * cr};
  }

  const SketchCurve& curve_;
  std::optional<SplineSampler> spline_;
  EllipseParams ellipse_;
  double cos_rotation_ = 1.0;
  double sin_rotation_ = 0.0;
};

// The length over [ta, tb] by the Gauss rule.
double gauss_length(PreparedCurve& curve, double ta, double tb) {
  const GaussRule& rule = gauss_rule();
  const double middle = (ta + tb) / 2.0, half = (tb - ta) / 2.0;
  double sum = 0.0;
  for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
    const double offset = half * rule.nodes[j];
    sum += rule.weights[j] * (curve.speed(middle - offset) + curve.speed(middle + offset));
  }
  return sum * half;
}

ArcLengthTable prepared_length_table(PreparedCurve& curve, const ParamRange& range);

void push_station(CurvatureComb& comb, const PreparedCurve& curve, double u) {
  const SecondOrder d = curve.at(u);
  const double speed = std::hypot(d.first.x, d.first.y);
  const double curvature = (d.first.x * d.second.y - d.first.y * d.second.x) / (speed * speed * speed);
  if (!std::isfinite(curvature)) return;
  comb.stations.push_back({u, positive_zero(d.point.x), positive_zero(d.point.y), positive_zero(d.first.x / speed),
                           positive_zero(d.first.y / speed), positive_zero(curvature)});
}

// Where the adaptive rule starts: a spline's distinct knots, across which its speed may turn
// sharply, or a few equal intervals of the range.
std::vector<double> length_sample_params(const SketchCurve& curve, const ParamRange& range) {
  std::vector<double> params;
  if (curve.kind == CurveKind::spline) {
    const std::vector<double> knots = spline_distinct_knots(curve);
    if (knots.empty()) return params;
    params.push_back(knots[0]);
    for (std::size_t i = 1; i < knots.size(); ++i) {
      if (knots[i - 1] < knots[i]) params.push_back(knots[i]);
    }
    return params;
  }
  params.reserve(kFirstLengthIntervals + 1);
  for (int i = 0; i <= kFirstLengthIntervals; ++i) {
    params.push_back(range.t0 + i * (range.t1 - range.t0) / kFirstLengthIntervals);
  }
  return params;
}

// Wraps s round a closed curve of this length; off an open one there is no such point.
bool distance_along(double distance, double length, bool periodic, double& s) {
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  s = distance;
  if (periodic) {
    s = std::fmod(s, length);
    if (s < 0.0) s += length;
    return true;
  }
  return s >= 0.0 && s <= length;
}

bool closed_form_length(const SketchCurve& curve) {
  return curve.kind == CurveKind::line || curve.kind == CurveKind::circle || curve.kind == CurveKind::arc;
}

double length_over_range(const SketchCurve& curve, const ParamRange& range) {
  switch (curve.kind) {
    case CurveKind::line: {
      const Vec2 along = LineView{curve}.direction();
      return std::hypot(along.x, along.y);
    }
    case CurveKind::circle:
    case CurveKind::arc: return CircleView{curve}.radius() * (range.t1 - range.t0);
    default: {
      PreparedCurve prepared(curve);
      const ArcLengthTable table = prepared_length_table(prepared, range);
      return table.lengths.empty() ? 0.0 : table.lengths.back();
    }
  }
}

// A piece of the range measured whole and as its two halves: the halves' sum is its length, and
// how far the whole comes out from it bounds the error of the halves, which a rule of this order
// makes far smaller wherever the speed is smooth over the piece.
struct LengthPiece {
  double from = 0.0;
  double to = 0.0;
  double first_half = 0.0;
  double second_half = 0.0;
  double error = 0.0;
  int halvings = 0;
};

LengthPiece measure_piece(PreparedCurve& curve, double from, double to, double whole, int halvings) {
  const double middle = (from + to) / 2.0;
  LengthPiece piece{from, to, gauss_length(curve, from, middle), gauss_length(curve, middle, to), 0.0, halvings};
  const double length = piece.first_half + piece.second_half;
  piece.error = std::max(std::fabs(length - whole), 50.0 * std::numeric_limits<double>::epsilon() * std::fabs(length));
  return piece;
}

// The lengths up to the middles and ends of pieces whose errors sum to within kLengthTolerance of
// the curve's length: the piece of the largest error is halved until they do, so that the pieces
// where the speed turns sharply are refined and the rest left as they are.
ArcLengthTable prepared_length_table(PreparedCurve& curve, const ParamRange& range) {
  ArcLengthTable table;
  const std::vector<double> first = length_sample_params(curve.curve(), range);
  if (first.size() < 2) return table;
  std::vector<LengthPiece> pieces;
  pieces.reserve(2 * first.size());
  double length = 0.0;
  double error = 0.0;
  for (std::size_t i = 1; i < first.size(); ++i) {
    pieces.push_back(measure_piece(curve, first[i - 1], first[i], gauss_length(curve, first[i - 1], first[i]), 0));
    length += pieces.back().first_half + pieces.back().second_half;
    error += pieces.back().error;
  }
  const auto worst = [](const LengthPiece& left, const LengthPiece& right) { return left.error < right.error; };
  std::make_heap(pieces.begin(), pieces.end(), worst);
  while (error > kLengthTolerance * length && pieces.front().halvings < kMostLengthHalvings &&
         pieces.size() < kMostLengthPieces) {
    std::pop_heap(pieces.begin(), pieces.end(), worst);
    const LengthPiece split = pieces.back();
    pieces.pop_back();
    const double middle = (split.from + split.to) / 2.0;
    if (!(split.from < middle && middle < split.to)) {
      LengthPiece kept = split;
      kept.halvings = kMostLengthHalvings;
      pieces.push_back(kept);
      std::push_heap(pieces.begin(), pieces.end(), worst);
      continue;
    }
    length -= split.first_half + split.second_half;
    error -= split.error;
    for (const LengthPiece& half : {measure_piece(curve, split.from, middle, split.first_half, split.halvings + 1),
                                    measure_piece(curve, middle, split.to, split.second_half, split.halvings + 1)}) {
      length += half.first_half + half.second_half;
      error += half.error;
      pieces.push_back(half);
      std::push_heap(pieces.begin(), pieces.end(), worst);
    }
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const LengthPiece& left, const LengthPiece& right) { return left.from < right.from; });
  table.params.reserve(2 * pieces.size() + 1);
  table.lengths.reserve(2 * pieces.size() + 1);
  table.params.push_back(first.front());
  table.lengths.push_back(0.0);
  for (const LengthPiece& piece : pieces) {
    table.params.push_back((piece.from + piece.to) / 2.0);
    table.lengths.push_back(table.lengths.back() + piece.first_half);
    table.params.push_back(piece.to);
    table.lengths.push_back(table.lengths.back() + piece.second_half);
  }
  return table;
}

}  // namespace

ChordCount chord_segment_count(double r, double sweep, double tol) {
  if (!(r > tol) || !(sweep > 0.0)) return {2, false};
  const double half = std::acos(1.0 - tol / r);
  const double n = std::ceil(sweep / (2.0 * half));
  if (!(2.0 * half > 0.0) || !(n < static_cast<double>(kMaxChordSegments))) return {kMaxChordSegments, true};
  return {std::max<std::size_t>(2, static_cast<std::size_t>(n)), false};
}

CurvePolyline curve_polyline(const SketchCurve& curve, double tolerance) {
  const double tol = normalised_tolerance(tolerance);
  CurvePolyline polyline;
  if (!tools::has_layout(curve)) return polyline;
  // The point at `angle` of a circle or an arc.
  const auto round_point = [&curve](double angle) {
    const Vec2 centre = CircleView{curve}.center();
    const double r = CircleView{curve}.radius();
    return flattened_point(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
  };
  switch (curve.kind) {
    case CurveKind::point: polyline.points.push_back(flattened_point(PointView{curve}.at())); break;
    case CurveKind::line:
      polyline.points = {flattened_point(LineView{curve}.start()), flattened_point(LineView{curve}.end())};
      break;
    case CurveKind::circle: {
      const ChordCount n = chord_segment_count(CircleView{curve}.radius(), tools::kFullTurn, tol);
      polyline.points.reserve(n.count);
      for (std::size_t i = 0; i < n.count; ++i) {
        polyline.points.push_back(round_point(tools::kFullTurn * static_cast<double>(i) / static_cast<double>(n.count)));
      }
      polyline.closed = true;
      polyline.within_tolerance = !n.capped;
      break;
    }
    case CurveKind::arc: {
      const ArcView arc{curve};
      const double sweep = tools::arc_sweep(arc.start_angle(), arc.end_angle());
      const ChordCount n = chord_segment_count(arc.radius(), sweep, tol);
      polyline.points.reserve(n.count + 1);
      // The stored ends are what the arc meets its neighbours at: recomputing them could open a
      // hairline gap in a drawn outline.
      const bool stores_ends = curve.params.size() >= 9;
      polyline.points.push_back(stores_ends ? flattened_point(arc.start()) : round_point(arc.start_angle()));
      for (std::size_t i = 1; i < n.count; ++i) {
        polyline.points.push_back(
            round_point(arc.start_angle() + static_cast<double>(i) * sweep / static_cast<double>(n.count)));
      }
      const double end = arc.start_angle() + sweep;
      polyline.points.push_back(stores_ends ? flattened_point(arc.end()) : round_point(end));
      polyline.within_tolerance = !n.capped;
      break;
    }
    case CurveKind::ellipse: {
      const EllipseParams e = ellipse_params(curve);
      const ChordCount n = chord_segment_count(e.major, tools::kFullTurn, tol);
      const double cr = std::cos(e.rotation), sr = std::sin(e.rotation);
      polyline.points.reserve(n.count);
      for (std::size_t i = 0; i < n.count; ++i) {
        const double t = tools::kFullTurn * static_cast<double>(i) / static_cast<double>(n.count);
        const Vec2 point = ellipse_point(e, cr, sr, t);
        polyline.points.push_back(flattened_point(point.x, point.y));
      }
      polyline.closed = true;
      polyline.within_tolerance = !n.capped;
      break;
    }
    case CurveKind::spline: return spline_polyline(curve, tol);
  }
  return polyline;
}

CurvatureComb curve_curvature_stations(const SketchCurve& curve, std::size_t count) {
  const std::size_t n = std::clamp<std::size_t>(count, 2, kMaxCurvatureStations);
  CurvatureComb comb;
  if (!tools::has_layout(curve)) return comb;
  const double steps = static_cast<double>(n);
  const double open_steps = static_cast<double>(n - 1);
  const PreparedCurve prepared(curve);
  comb.stations.reserve(n);
  switch (curve.kind) {
    case CurveKind::line:
      for (std::size_t i = 0; i < n; ++i) push_station(comb, prepared, static_cast<double>(i) / open_steps);
      break;
    case CurveKind::circle:
    case CurveKind::ellipse:
      comb.closed = true;
      for (std::size_t i = 0; i < n; ++i)
        push_station(comb, prepared, tools::kFullTurn * static_cast<double>(i) / steps);
      break;
    case CurveKind::arc: {
      const double a0 = ArcView{curve}.start_angle();
      const double sweep = tools::arc_sweep(a0, ArcView{curve}.end_angle());
      for (std::size_t i = 0; i < n; ++i) {
        push_station(comb, prepared, i + 1 == n ? a0 + sweep : a0 + static_cast<double>(i) * sweep / open_steps);
      }
      break;
    }
    case CurveKind::spline: {
      comb.closed = curve.spline->periodic;
      const std::vector<double> knots = spline_distinct_knots(curve);
      if (knots.size() < 2) break;
      const double span = knots.back() - knots.front();
      const double divisions = comb.closed ? steps : open_steps;
      for (std::size_t i = 0; i < n; ++i)
        push_station(comb, prepared, knots.front() + static_cast<double>(i) * span / divisions);
      break;
    }
    case CurveKind::point: break;
  }
  return comb;
}

ParamRange curve_param_range(const SketchCurve& curve) {
  if (!tools::has_layout(curve)) return {};
  switch (curve.kind) {
    case CurveKind::line: {
      const Vec2 along = LineView{curve}.direction();
      if (std::hypot(along.x, along.y) < tolerance::kMinimumFeature) return {};
      return {0.0, 1.0, false, true};
    }
    case CurveKind::circle:
      if (!(CircleView{curve}.radius() > 0.0)) return {};
      return {0.0, tools::kFullTurn, true, true};
    case CurveKind::arc: {
      const ArcView arc{curve};
      if (!(arc.radius() > 0.0)) return {};
      return {arc.start_angle(), arc.start_angle() + tools::arc_sweep(arc.start_angle(), arc.end_angle()), false, true};
    }
    case CurveKind::ellipse:
      if (!(ellipse_params(curve).minor > 0.0)) return {};
      return {0.0, tools::kFullTurn, true, true};
    case CurveKind::spline: {
      const std::vector<double> knots = spline_distinct_knots(curve);
      if (knots.size() < 2 || !(knots.back() > knots.front())) return {};
      return {knots.front(), knots.back(), curve.spline->periodic, true};
    }
    case CurveKind::point: break;
  }
  return {};
}

bool curve_length(const SketchCurve& curve, double& length) {
  const ParamRange range = curve_param_range(curve);
  if (!range.valid) return false;
  const double measured = length_over_range(curve, range);
  if (!(measured > 0.0) || !std::isfinite(measured)) return false;
  length = measured;
  return true;
}

CurveMeasure::CurveMeasure(const SketchCurve& curve) : curve_(curve), range_(curve_param_range(curve)) {
  if (!range_.valid) return;
  if (closed_form_length(curve)) {
    length_ = length_over_range(curve, range_);
    return;
  }
  PreparedCurve prepared(curve);
  table_ = prepared_length_table(prepared, range_);
  if (table_.lengths.size() >= 2) length_ = table_.lengths.back();
}

bool CurveMeasure::length(double& length) const {
  if (!range_.valid || !(length_ > 0.0) || !std::isfinite(length_)) return false;
  length = length_;
  return true;
}

bool CurveMeasure::point_at_length(double distance, PointAndTangent& out) const {
  if (!std::isfinite(distance)) return false;
  const ParamRange& range = range_;
  if (!range.valid) return false;
  PreparedCurve prepared(curve_);
  double t = range.t0;
  if (closed_form_length(curve_)) {
    const double length = length_;
    double s = 0.0;
    if (!distance_along(distance, length, range.periodic, s)) return false;
    t = range.t0 + (range.t1 - range.t0) * s / length;
  } else {
    const ArcLengthTable& table = table_;
    double s = 0.0;
    if (table.lengths.size() < 2 || !distance_along(distance, table.lengths.back(), range.periodic, s)) return false;
    std::size_t lo = 0, hi = table.lengths.size() - 1;
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (s >= table.lengths[mid]) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const double span_length = table.lengths[hi] - table.lengths[lo];
    const double a = table.params[lo], b = table.params[hi];
    const double into_span = s - table.lengths[lo];
    t = span_length > 0.0 ? a + (b - a) * into_span / span_length : a;
    // Newton steps kept inside the bracket the lengths so far give, halving it where a step would
    // leave it: where the curve stops dead (poles that meet) its speed is no guide.
    const double close_enough = kRootTolerance * table.lengths.back();
    double below = a, above = b;
    for (int step = 0; step < kMostRootSteps; ++step) {
      const double over = gauss_length(prepared, a, t) - into_span;
      if (std::fabs(over) <= close_enough) break;
      (over < 0.0 ? below : above) = t;
      const double speed = prepared.speed(t);
      double next = speed > 0.0 ? t - over / speed : below;
      if (!(next > below && next < above)) next = (below + above) / 2.0;
      if (next == t) break;
      t = next;
    }
  }
  const SecondOrder d = prepared.at(t);
  const double speed = std::hypot(d.first.x, d.first.y);
  if (!(speed > 0.0) || !std::isfinite(speed)) return false;
  out = {positive_zero(d.point.x), positive_zero(d.point.y), positive_zero(d.first.x / speed),
         positive_zero(d.first.y / speed)};
  return true;
}

bool curve_point_at_length(const SketchCurve& curve, double distance, PointAndTangent& out) {
  if (!std::isfinite(distance)) return false;
  return CurveMeasure(curve).point_at_length(distance, out);
}

}  // namespace kelvo::sketch
