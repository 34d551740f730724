#pragma once
// Storage that never moves, with builders for the geometry views the solver takes.
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "sketch/solver/geometry.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::sketch::gcs::test {

class Params {
public:
  double* add(double value) {
    values_.push_back(value);
    return &values_.back();
  }
  Point point(double x, double y) { return {add(x), add(y)}; }
  Line line(double x1, double y1, double x2, double y2) { return {point(x1, y1), point(x2, y2)}; }
  Circle circle(double cx, double cy, double r) { return {point(cx, cy), add(r)}; }
  Arc arc(double cx, double cy, double r, double a0, double a1) {
    Arc arc;
    arc.center = point(cx, cy);
    arc.rad = add(r);
    arc.start_angle = add(a0);
    arc.end_angle = add(a1);
    arc.start = point(cx + r * std::cos(a0), cy + r * std::sin(a0));
    arc.end = point(cx + r * std::cos(a1), cy + r * std::sin(a1));
    return arc;
  }

  Ellipse ellipse(double cx, double cy, double fx, double fy, double b) {
    return {point(cx, cy), point(fx, fy), add(b)};
  }
  // Poles as x, y pairs. An open spline's start and end sit on its first and last pole; a
  // periodic one's are left at the origin, as nothing here reads them.
  BSpline spline(const std::vector<double>& xy, const std::vector<double>& weights,
                 const std::vector<double>& knots, std::vector<int> mult, int degree,
                 bool periodic = false) {
    BSpline b;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) b.poles.push_back(point(xy[i], xy[i + 1]));
    for (double w : weights) b.weights.push_back(add(w));
    for (double k : knots) b.knots.push_back(add(k));
    b.mult = std::move(mult);
    b.degree = degree;
    b.periodic = periodic;
    const std::size_t n = xy.size();
    b.start = periodic ? point(0, 0) : point(xy[0], xy[1]);
    b.end = periodic ? point(0, 0) : point(xy[n - 2], xy[n - 1]);
    return b;
  }
  // Open, clamped, uniform knots 0, 1, ..., weights 1.
  BSpline clamped_spline(const std::vector<double>& xy, int degree) {
    const int poles = static_cast<int>(xy.size() / 2);
    std::vector<double> knots;
    std::vector<int> mult;
    for (int k = 0; k <= poles - degree; ++k) {
      knots.push_back(k);
      mult.push_back(k == 0 || k == poles - degree ? degree + 1 : 1);
    }
    return spline(xy, std::vector<double>(static_cast<std::size_t>(poles), 1.0), knots, mult,
                  degree);
  }

  std::vector<double*> all() {
    std::vector<double*> out;
    for (double& value : values_) out.push_back(&value);
    return out;
  }
  std::vector<double> snapshot() const { return {values_.begin(), values_.end()}; }

private:
  std::deque<double> values_;
};

inline std::vector<double*> unknowns_of(std::initializer_list<Point> points) {
  std::vector<double*> out;
  for (const Point& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

inline std::vector<double*> unknowns_of(const Line& line) {
  return unknowns_of({line.p1, line.p2});
}

// Every number of a spline, as a sketch declares them.
inline std::vector<double*> unknowns_of(const BSpline& spline) {
  std::vector<double*> out = unknowns_of({spline.start, spline.end});
  for (const Point& pole : spline.poles) {
    out.push_back(pole.x);
    out.push_back(pole.y);
  }
  out.insert(out.end(), spline.weights.begin(), spline.weights.end());
  out.insert(out.end(), spline.knots.begin(), spline.knots.end());
  return out;
}

// What a sketch adds for every spline: weights and knots held at their values, an open spline's
// start and end tied to its end poles.
inline void add_spline_rules(System& s, Params& p, const BSpline& spline) {
  for (double* w : spline.weights) s.add_equal(w, p.add(*w), 0);
  for (double* k : spline.knots) s.add_equal(k, p.add(*k), 0);
  if (spline.periodic) return;
  s.add_equal(spline.start.x, spline.poles.front().x, 0);
  s.add_equal(spline.start.y, spline.poles.front().y, 0);
  s.add_equal(spline.end.x, spline.poles.back().x, 0);
  s.add_equal(spline.end.y, spline.poles.back().y, 0);
}

// The residuals a constraint reports at the current values.
inline std::vector<double> residuals_of(const Constraint& c) {
  std::vector<double> residuals(c.rows());
  std::vector<double> jacobian(c.rows() * c.params().size());
  c.evaluate(residuals.data(), jacobian.data());
  return residuals;
}

}  // namespace kelvo::sketch::gcs::test
