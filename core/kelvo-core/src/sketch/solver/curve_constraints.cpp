// Constraints on ellipses and splines, and the turn between two curves where they meet, each with
// its analytic gradient. As with the rest of the vocabulary, a gradient that is undefined in a
// degenerate state (a zero-length line, a point on a focus) is reported as 0.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "angles.hpp"
#include "sketch/solver/system.hpp"
#include "spline_basis.hpp"

namespace kelvo::sketch::gcs {

Curve::Curve(const BSpline& spline, End end) : kind_(Kind::spline_end) {
  if (spline.periodic) {
    throw std::invalid_argument("kelvo::sketch::gcs::Curve: a periodic spline has no ends");
  }
  const std::size_t n = spline.poles.size();
  if (n < 2) {
    throw std::invalid_argument("kelvo::sketch::gcs::Curve: a spline end needs two poles");
  }
  if (end == End::start) {
    a_ = spline.poles[0];
    b_ = spline.poles[1];
  } else {
    a_ = spline.poles[n - 2];
    b_ = spline.poles[n - 1];
  }
}

namespace {

// The major radius hypot(b, |f - c|) of an ellipse, with its partials by b and by the focus (by
// the centre they are the focus's, negated).
struct MajorRadius {
  double value = 0.0;
  double by_b = 0.0;
  double by_fx = 0.0;
  double by_fy = 0.0;
};

MajorRadius major_radius(double cx, double cy, double fx, double fy, double b) {
  const double ex = fx - cx, ey = fy - cy;
  const double a = std::sqrt(b * b + ex * ex + ey * ey);
  if (a == 0.0) return {};
  return {a, b / a, ex / a, ey / a};
}

// |p - f1| + |p - f2| - 2a: the sum of the distances to the foci is the major axis.
class EllipsePointRow final : public Constraint {
public:
  EllipsePointRow(Point p, const Ellipse& e, Tag tag)
      : Constraint({p.x, p.y, e.center.x, e.center.y, e.focus1.x, e.focus1.y, e.radmin}, 1,
                   Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    const double px = value(0), py = value(1), cx = value(2), cy = value(3);
    const double fx = value(4), fy = value(5), b = value(6);
    const double d1x = px - fx, d1y = py - fy;
    const double d2x = px - (2.0 * cx - fx), d2y = py - (2.0 * cy - fy);
    const double n1 = std::hypot(d1x, d1y), n2 = std::hypot(d2x, d2y);
    const double u1x = n1 > 0.0 ? d1x / n1 : 0.0, u1y = n1 > 0.0 ? d1y / n1 : 0.0;
    const double u2x = n2 > 0.0 ? d2x / n2 : 0.0, u2y = n2 > 0.0 ? d2y / n2 : 0.0;
    const MajorRadius a = major_radius(cx, cy, fx, fy, b);
    r[0] = n1 + n2 - 2.0 * a.value;
    j[0] = u1x + u2x;
    j[1] = u1y + u2y;
    j[2] = -2.0 * u2x + 2.0 * a.by_fx;
    j[3] = -2.0 * u2y + 2.0 * a.by_fy;
    j[4] = -u1x + u2x - 2.0 * a.by_fx;
    j[5] = -u1y + u2y - 2.0 * a.by_fy;
    j[6] = -2.0 * a.by_b;
  }
};

// A line touches an ellipse when the mirror image of one focus in it lies 2a from the other
// focus: |f2 - f1'| - 2a, with f1' = f1 - 2 P (f1 - p1), P the projection across the line. The
// line crosses the ellipse where that distance is shorter.
class EllipseTangentRow final : public Constraint {
public:
  EllipseTangentRow(const Line& line, const Ellipse& e, Tag tag)
      : Constraint({line.p1.x, line.p1.y, line.p2.x, line.p2.y, e.center.x, e.center.y, e.focus1.x,
                    e.focus1.y, e.radmin},
                   1, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    for (int k = 0; k < 9; ++k) j[k] = 0.0;
    r[0] = 0.0;
    const double ax = value(0), ay = value(1), cx = value(4), cy = value(5);
    const double fx = value(6), fy = value(7), b = value(8);
    const double dx = value(2) - ax, dy = value(3) - ay;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) return;
    const double tx = dx / length, ty = dy / length;
    const double wx = fx - ax, wy = fy - ay;
    const double along = tx * wx + ty * wy;
    const double across_x = wx - tx * along, across_y = wy - ty * along;  // P w
    // f2 - f1' = 2c - 2f + 2 P w.
    const double vx = 2.0 * (cx - fx + across_x), vy = 2.0 * (cy - fy + across_y);
    const double nv = std::hypot(vx, vy);
    const MajorRadius a = major_radius(cx, cy, fx, fy, b);
    r[0] = nv - 2.0 * a.value;
    const double ux = nv > 0.0 ? vx / nv : 0.0, uy = nv > 0.0 ? vy / nv : 0.0;
    const double u_along = tx * ux + ty * uy;
    const double pux = ux - tx * u_along, puy = uy - ty * u_along;  // P u
    // By the line's direction d = p2 - p1: -2 ((t.w) P u + (u.t) P w) / |d|.
    const double gdx = -2.0 * (along * pux + u_along * across_x) / length;
    const double gdy = -2.0 * (along * puy + u_along * across_y) / length;
    j[0] = -2.0 * pux - gdx;
    j[1] = -2.0 * puy - gdy;
    j[2] = gdx;
    j[3] = gdy;
    j[4] = 2.0 * ux + 2.0 * a.by_fx;
    j[5] = 2.0 * uy + 2.0 * a.by_fy;
    j[6] = -2.0 * ux + 2.0 * pux - 2.0 * a.by_fx;
    j[7] = -2.0 * uy + 2.0 * puy - 2.0 * a.by_fy;
    j[8] = -2.0 * a.by_b;
  }
};

// p - B(u), two rows, moving with the point, the poles and u. The weights and knots are read when
// the constraint is made (the caller holds them fixed); they stay in the parameter list so that
// the system still sees whether they are finite, but no row claims them.
class SplinePointRows final : public Constraint {
public:
  SplinePointRows(Point p, const BSpline& spline, double* u, Tag tag)
      : Constraint(parameters(p, spline, u), 2, Scale::length, tag),
        basis_(spline),
        values_(static_cast<std::size_t>(spline.degree) + 1),
        slopes_(values_.size()) {
    for (const double* weight : spline.weights) weights_.push_back(*weight);
  }

  void evaluate(double* r, double* j) const override {
    const std::size_t width = params().size();
    std::fill(j, j + 2 * width, 0.0);
    j[0] = 1.0;
    j[width + 1] = 1.0;
    const std::size_t first = basis_.evaluate(value(2), values_.data(), slopes_.data());
    // The rational curve A / W and its derivative (A' - W' C) / W.
    double ax = 0.0, ay = 0.0, w = 0.0, dax = 0.0, day = 0.0, dw = 0.0;
    for (std::size_t k = 0; k < values_.size(); ++k) {
      const std::size_t pole = basis_.pole_of(first + k);
      const double weight = weights_[pole];
      const double x = value(3 + 2 * pole), y = value(4 + 2 * pole);
      ax += values_[k] * weight * x;
      ay += values_[k] * weight * y;
      w += values_[k] * weight;
      dax += slopes_[k] * weight * x;
      day += slopes_[k] * weight * y;
      dw += slopes_[k] * weight;
    }
    if (w == 0.0) {
      // Positive weights cancel only far past an end, where the basis turns negative: no point
      // there, and no slope rather than a division by zero.
      r[0] = value(0);
      r[1] = value(1);
      return;
    }
    const double cx = ax / w, cy = ay / w;
    r[0] = value(0) - cx;
    r[1] = value(1) - cy;
    j[2] = -(dax - dw * cx) / w;
    j[width + 2] = -(day - dw * cy) / w;
    for (std::size_t k = 0; k < values_.size(); ++k) {
      const std::size_t pole = basis_.pole_of(first + k);
      const double share = values_[k] * weights_[pole] / w;
      j[3 + 2 * pole] -= share;
      j[width + 4 + 2 * pole] -= share;
    }
  }

  bool row_uses(std::size_t row, std::size_t param) const override {
    if (param == row || param == 2) return true;
    const std::size_t poles_end = 3 + 2 * basis_.poles();
    return param >= 3 && param < poles_end && (param - 3) % 2 == row;
  }

private:
  // p, u, the poles as x, y pairs, then the weights and the knots.
  static std::vector<double*> parameters(Point p, const BSpline& spline, double* u) {
    std::vector<double*> out = {p.x, p.y, u};
    for (const Point& pole : spline.poles) {
      out.push_back(pole.x);
      out.push_back(pole.y);
    }
    out.insert(out.end(), spline.weights.begin(), spline.weights.end());
    out.insert(out.end(), spline.knots.begin(), spline.knots.end());
    return out;
  }

  detail::SplineBasis basis_;
  std::vector<double> weights_;
  mutable std::vector<double> values_;
  mutable std::vector<double> slopes_;
};

// A curve's direction of travel at a point, with its partials by the curve's numbers (as listed by
// direction_parameters) and by the point's.
struct TravelDirection {
  double x = 0.0;
  double y = 0.0;
  double by_curve[2][4] = {};
  double by_point[2][2] = {};
};

std::vector<double*> direction_parameters(const Curve& curve) {
  if (curve.kind() == Curve::Kind::circle) return {curve.first().x, curve.first().y};
  return {curve.first().x, curve.first().y, curve.second().x, curve.second().y};
}

TravelDirection travel_direction(Curve::Kind kind, const double* curve, double px, double py) {
  TravelDirection out;
  if (kind == Curve::Kind::circle) {
    // Counter-clockwise: the radius to the point turned a quarter left.
    out.x = -(py - curve[1]);
    out.y = px - curve[0];
    out.by_curve[0][1] = 1.0;
    out.by_curve[1][0] = -1.0;
    out.by_point[0][1] = -1.0;
    out.by_point[1][0] = 1.0;
    return out;
  }
  out.x = curve[2] - curve[0];
  out.y = curve[3] - curve[1];
  out.by_curve[0][0] = -1.0;
  out.by_curve[0][2] = 1.0;
  out.by_curve[1][1] = -1.0;
  out.by_curve[1][3] = 1.0;
  return out;
}

std::size_t direction_parameter_count(Curve::Kind kind) {
  return kind == Curve::Kind::circle ? 2 : 4;
}

// wrap(turn from a's direction to b's at p - k).
class TurnAtPointRow final : public Constraint {
public:
  TurnAtPointRow(const Curve& a, const Curve& b, Point p, double* k, Tag tag)
      : Constraint(parameters(a, b, p, k), 1, Scale::angle, tag),
        kind_a_(a.kind()),
        kind_b_(b.kind()) {}

  void evaluate(double* r, double* j) const override {
    const std::size_t na = direction_parameter_count(kind_a_);
    const std::size_t nb = direction_parameter_count(kind_b_);
    double curve_a[4], curve_b[4];
    for (std::size_t i = 0; i < na; ++i) curve_a[i] = value(i);
    for (std::size_t i = 0; i < nb; ++i) curve_b[i] = value(na + i);
    const double px = value(na + nb), py = value(na + nb + 1);
    const TravelDirection da = travel_direction(kind_a_, curve_a, px, py);
    const TravelDirection db = travel_direction(kind_b_, curve_b, px, py);
    const double cross = da.x * db.y - da.y * db.x;
    const double dot = da.x * db.x + da.y * db.y;
    r[0] = wrap_angle(std::atan2(cross, dot) - value(na + nb + 2));
    const double qa = da.x * da.x + da.y * da.y;
    const double qb = db.x * db.x + db.y * db.y;
    const double ga[2] = {qa > 0.0 ? da.y / qa : 0.0, qa > 0.0 ? -da.x / qa : 0.0};
    const double gb[2] = {qb > 0.0 ? -db.y / qb : 0.0, qb > 0.0 ? db.x / qb : 0.0};
    for (std::size_t i = 0; i < na; ++i) {
      j[i] = ga[0] * da.by_curve[0][i] + ga[1] * da.by_curve[1][i];
    }
    for (std::size_t i = 0; i < nb; ++i) {
      j[na + i] = gb[0] * db.by_curve[0][i] + gb[1] * db.by_curve[1][i];
    }
    for (std::size_t axis = 0; axis < 2; ++axis) {
      j[na + nb + axis] = ga[0] * da.by_point[0][axis] + ga[1] * da.by_point[1][axis] +
                          gb[0] * db.by_point[0][axis] + gb[1] * db.by_point[1][axis];
    }
    j[na + nb + 2] = -1.0;
  }

private:
  static std::vector<double*> parameters(const Curve& a, const Curve& b, Point p, double* k) {
    std::vector<double*> out = direction_parameters(a);
    for (double* param : direction_parameters(b)) out.push_back(param);
    out.insert(out.end(), {p.x, p.y, k});
    return out;
  }

  Curve::Kind kind_a_;
  Curve::Kind kind_b_;
};

}  // namespace

double angle_via_point(const Curve& a, const Curve& b, Point p) {
  const auto direction = [&p](const Curve& curve) {
    double values[4];
    const std::vector<double*> params = direction_parameters(curve);
    for (std::size_t i = 0; i < params.size(); ++i) values[i] = *params[i];
    return travel_direction(curve.kind(), values, *p.x, *p.y);
  };
  const TravelDirection da = direction(a);
  const TravelDirection db = direction(b);
  return wrap_angle(std::atan2(da.x * db.y - da.y * db.x, da.x * db.x + da.y * db.y));
}

void System::add_point_on_ellipse(Point p, const Ellipse& ellipse, Tag tag) {
  add(std::make_unique<EllipsePointRow>(p, ellipse, tag));
}

void System::add_tangent(const Line& line, const Ellipse& ellipse, Tag tag) {
  add(std::make_unique<EllipseTangentRow>(line, ellipse, tag));
}

void System::add_point_on_spline(Point p, const BSpline& spline, double* u, Tag tag) {
  add(std::make_unique<SplinePointRows>(p, spline, u, tag));
}

void System::add_angle_via_point(const Curve& a, const Curve& b, Point p, double* k, Tag tag) {
  add(std::make_unique<TurnAtPointRow>(a, b, p, k, tag));
}

}  // namespace kelvo::sketch::gcs
