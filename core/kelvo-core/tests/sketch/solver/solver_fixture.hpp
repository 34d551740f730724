#pragma once
// Storage that never moves, with builders for the geometry views the solver takes.
#include <cmath>
#include <deque>
#include <vector>

#include "sketch/solver/geometry.hpp"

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

}  // namespace kelvo::sketch::gcs::test
