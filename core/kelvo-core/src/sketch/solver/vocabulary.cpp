// The built-in constraints: each residual with its analytic gradient, and the System adders that
// build them. Where a gradient is undefined (a line or a radius vector of zero length) the row
// reports 0 for it, so a pass through a degenerate state costs a step, never a NaN.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "angles.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::sketch::gcs {

namespace {

// Signed distance of p from the line through a and b, positive to the left of b - a, with its
// derivatives by each of the three points.
struct SignedOffset {
  double value = 0.0;
  double dp[2] = {0.0, 0.0};
  double da[2] = {0.0, 0.0};
  double db[2] = {0.0, 0.0};
};

// cross is twice the area of the triangle a, b, p with a sign, and dividing by the length of b - a
// turns it into a distance. For a = (0, 0), b = (2, 0), p = (1, 3) it is 1 * 0 - 3 * 2 = -6, so
// the value is -3.
SignedOffset signed_offset(double px, double py, double ax, double ay, double bx, double by) {
  SignedOffset out;
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return out;
  const double ux = px - ax;
  const double uy = py - ay;
  const double cross = ux * dy - uy * dx;
  out.value = cross / length;
  const double length3 = length * length * length;
  out.dp[0] = dy / length;
  out.dp[1] = -dx / length;
  const double ddx = -uy / length - cross * dx / length3;
  const double ddy = ux / length - cross * dy / length3;
  out.db[0] = ddx;
  out.db[1] = ddy;
  // Shifting all three points together leaves the offset unchanged, so the three gradients sum to
  // zero and a's follows from the other two.
  out.da[0] = -out.dp[0] - ddx;
  out.da[1] = -out.dp[1] - ddy;
  return out;
}

// Ties both end points of an arc to its centre, radius and angles: rows 0 and 1 are x and y of the
// start, rows 2 and 3 those of the end. Slots are centre 0-1, radius 2, angles 3-4, start 5-6, end
// 7-8.
class ArcRulesRows final : public Constraint {
public:
  ArcRulesRows(const Arc& arc, Tag tag)
      : Constraint({arc.center.x, arc.center.y, arc.rad, arc.start_angle, arc.end_angle,
                    arc.start.x, arc.start.y, arc.end.x, arc.end.y},
                   4, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    const double cx = value(0), cy = value(1), rad = value(2);
    const double angles[2] = {value(3), value(4)};
    for (int end = 0; end < 2; ++end) {
      const double c = std::cos(angles[end]);
      const double s = std::sin(angles[end]);
      // The Jacobian is stored row by row, 9 slots to a row, so jx and jy are neighbours and the
      // loop of 18 clears both.
      double* jx = j + (2 * end) * 9;
      double* jy = jx + 9;
      for (int k = 0; k < 18; ++k) jx[k] = 0.0;
      r[2 * end] = value(5 + 2 * end) - (cx + rad * c);
      r[2 * end + 1] = value(6 + 2 * end) - (cy + rad * s);
      jx[0] = -1.0;
      jx[2] = -c;
      jx[3 + end] = rad * s;
      jx[5 + 2 * end] = 1.0;
      jy[1] = -1.0;
      jy[2] = -s;
      jy[3 + end] = -rad * c;
      jy[6 + 2 * end] = 1.0;
    }
  }

  // Has to name the slots evaluate() can fill, since System's build groups unknowns by it. Row 3
  // has end 1 and axis 1: slots 1, 2, 4 and 8.
  bool row_uses(std::size_t row, std::size_t param) const override {
    const std::size_t end = row / 2;
    const std::size_t axis = row % 2;
    return param == axis || param == 2 || param == 3 + end || param == 5 + 2 * end + axis;
  }
};

// a - b, or with a third number k, b - a - k.
class LinearPairRow final : public Constraint {
public:
  LinearPairRow(double* a, double* b, Scale scale, Tag tag) : Constraint({a, b}, 1, scale, tag) {}
  LinearPairRow(double* a, double* b, double* k, Scale scale, Tag tag)
      : Constraint({a, b, k}, 1, scale, tag) {}

  void evaluate(double* r, double* j) const override {
    // The number of slots picks the form, and the two differ in sign: a = 2, b = 5 give -3 without
    // k, and 0 with k = 3.
    if (params().size() == 2) {
      r[0] = value(0) - value(1);
      j[0] = 1.0;
      j[1] = -1.0;
    } else {
      r[0] = value(1) - value(0) - value(2);
      j[0] = -1.0;
      j[1] = 1.0;
      j[2] = -1.0;
    }
  }
};

class CoincidentRows final : public Constraint {
public:
  CoincidentRows(Point p, Point q, Tag tag)
      : Constraint({p.x, p.y, q.x, q.y}, 2, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    r[0] = value(2) - value(0);
    r[1] = value(3) - value(1);
    const double rows[8] = {-1.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 1.0};
    for (int k = 0; k < 8; ++k) j[k] = rows[k];
  }

  // Slots alternate x and y, so row 0 uses the even ones and row 1 the odd ones.
  bool row_uses(std::size_t row, std::size_t param) const override { return param % 2 == row; }
};

// One coordinate of the difference of two points: p2.y - p1.y for a horizontal line.
class AxisRow final : public Constraint {
public:
  AxisRow(double* first, double* second, Tag tag)
      : Constraint({first, second}, 1, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    r[0] = value(1) - value(0);
    j[0] = -1.0;
    j[1] = 1.0;
  }
};

// The sine (cross) or cosine (dot) of the angle between b - a and d - c.
class DirectionRow final : public Constraint {
public:
  enum class Kind { cross, dot };

  DirectionRow(Point a, Point b, Point c, Point d, Kind kind, Tag tag)
      : Constraint({a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y}, 1, Scale::angle, tag), kind_(kind) {}

  void evaluate(double* r, double* j) const override {
    // Filled first, so the early return for a line without length leaves a zero residual and a
    // zero row.
    for (int k = 0; k < 8; ++k) j[k] = 0.0;
    r[0] = 0.0;
    const double d1x = value(2) - value(0), d1y = value(3) - value(1);
    const double d2x = value(6) - value(4), d2y = value(7) - value(5);
    const double n1 = std::hypot(d1x, d1y);
    const double n2 = std::hypot(d2x, d2y);
    if (n1 == 0.0 || n2 == 0.0) return;
    double f, f1x, f1y, f2x, f2y;
    if (kind_ == Kind::cross) {
      f = d1x * d2y - d1y * d2x;
      f1x = d2y, f1y = -d2x, f2x = -d1y, f2y = d1x;
    } else {
      f = d1x * d2x + d1y * d2y;
      f1x = d2x, f1y = d2y, f2x = d1x, f2y = d1y;
    }
    const double norm = n1 * n2;
    // Dividing by both lengths leaves a pure sine or cosine, so long lines weigh no more than
    // short ones: (2, 0) against (3, 3) gives a cross of 6 over 2 * 4.243, or 0.707. Opposite
    // directions also give a cross of 0, so parallel lines may point either way.
    const double value_ = f / norm;
    r[0] = value_;
    // The subtracted term removes the part of the gradient along d1, because stretching a line
    // does not change its angle.
    const double g1x = f1x / norm - value_ * d1x / (n1 * n1);
    const double g1y = f1y / norm - value_ * d1y / (n1 * n1);
    const double g2x = f2x / norm - value_ * d2x / (n2 * n2);
    const double g2y = f2y / norm - value_ * d2y / (n2 * n2);
    // The first point of each line enters its direction with a minus sign, so its gradient is the
    // negative of the second point's.
    j[0] = -g1x, j[1] = -g1y, j[2] = g1x, j[3] = g1y;
    j[4] = -g2x, j[5] = -g2y, j[6] = g2x, j[7] = g2y;
  }

private:
  Kind kind_;
};

class EqualLengthRow final : public Constraint {
public:
  EqualLengthRow(const Line& l1, const Line& l2, Tag tag)
      : Constraint({l1.p1.x, l1.p1.y, l1.p2.x, l1.p2.y, l2.p1.x, l2.p1.y, l2.p2.x, l2.p2.y}, 1,
                   Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    const double d1x = value(2) - value(0), d1y = value(3) - value(1);
    const double d2x = value(6) - value(4), d2y = value(7) - value(5);
    const double n1 = std::hypot(d1x, d1y);
    const double n2 = std::hypot(d2x, d2y);
    r[0] = n1 - n2;
    // The gradient of a length is the unit vector along it; the guard avoids 0 / 0, as a
    // zero-length line has no direction.
    const double u1x = n1 > 0.0 ? d1x / n1 : 0.0, u1y = n1 > 0.0 ? d1y / n1 : 0.0;
    const double u2x = n2 > 0.0 ? d2x / n2 : 0.0, u2y = n2 > 0.0 ? d2y / n2 : 0.0;
    j[0] = -u1x, j[1] = -u1y, j[2] = u1x, j[3] = u1y;
    j[4] = u2x, j[5] = u2y, j[6] = -u2x, j[7] = -u2y;
  }
};

// The signed offset of p from a line, or with a number k, its absolute value minus k.
class PointLineRow final : public Constraint {
public:
  // A null k makes a six-slot row and evaluate() tells the forms apart by that count, so callers
  // that mean a distance must rule null out first.
  PointLineRow(Point p, const Line& line, double* k, Tag tag)
      : Constraint(
            k == nullptr
                ? std::vector<double*>{p.x, p.y, line.p1.x, line.p1.y, line.p2.x, line.p2.y}
                : std::vector<double*>{p.x, p.y, line.p1.x, line.p1.y, line.p2.x, line.p2.y, k},
            1, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    const SignedOffset offset =
        signed_offset(value(0), value(1), value(2), value(3), value(4), value(5));
    const bool absolute = params().size() == 7;
    // Derivative of the absolute value. An offset of exactly 0 takes +1, so a point on the line
    // keeps a gradient. With an offset of -3 and k = 2 the residual is 1 and the offset's
    // gradients are negated.
    const double sign = absolute && offset.value < 0.0 ? -1.0 : 1.0;
    r[0] = absolute ? std::abs(offset.value) - value(6) : offset.value;
    j[0] = sign * offset.dp[0], j[1] = sign * offset.dp[1];
    j[2] = sign * offset.da[0], j[3] = sign * offset.da[1];
    j[4] = sign * offset.db[0], j[5] = sign * offset.db[1];
    if (absolute) j[6] = -1.0;
  }
};

// |p - q| minus a number: a distance between points, or with q a centre, a point on a circle.
class RadialRow final : public Constraint {
public:
  RadialRow(Point p, Point q, double* k, Tag tag)
      : Constraint({p.x, p.y, q.x, q.y, k}, 1, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    const double dx = value(2) - value(0), dy = value(3) - value(1);
    const double n = std::hypot(dx, dy);
    r[0] = n - value(4);
    // The unit vector from p to q: for p = (0, 0), q = (3, 4) it is (0.6, 0.8), and k = 5 gives a
    // residual of 0. Coinciding points get zeros, and only k keeps a derivative.
    const double ux = n > 0.0 ? dx / n : 0.0, uy = n > 0.0 ? dy / n : 0.0;
    j[0] = -ux, j[1] = -uy, j[2] = ux, j[3] = uy, j[4] = -1.0;
  }
};

// Two conditions make a mirror image: the midpoint of p and q lies on the line, and q - p has no
// component along it.
class SymmetricLineRows final : public Constraint {
public:
  SymmetricLineRows(Point p, Point q, const Line& line, Tag tag)
      : Constraint({p.x, p.y, q.x, q.y, line.p1.x, line.p1.y, line.p2.x, line.p2.y}, 2,
                   Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    for (int k = 0; k < 16; ++k) j[k] = 0.0;
    const double px = value(0), py = value(1), qx = value(2), qy = value(3);
    const double ax = value(4), ay = value(5), bx = value(6), by = value(7);
    const SignedOffset mid = signed_offset(0.5 * (px + qx), 0.5 * (py + qy), ax, ay, bx, by);
    r[0] = mid.value;
    // Moving p or q by 1 moves the midpoint by 0.5, so each gets half its gradient.
    j[0] = j[2] = 0.5 * mid.dp[0];
    j[1] = j[3] = 0.5 * mid.dp[1];
    j[4] = mid.da[0], j[5] = mid.da[1], j[6] = mid.db[0], j[7] = mid.db[1];

    r[1] = 0.0;
    const double dx = bx - ax, dy = by - ay;
    const double n = std::hypot(dx, dy);
    if (n == 0.0) return;
    const double vx = qx - px, vy = qy - py;
    const double f = vx * dx + vy * dy;
    // Dividing by n turns the dot product into a length, the scale both rows are judged on: p =
    // (1, 2), q = (2, -2) and a line from (0, 0) to (4, 0) give 4 / 4 = 1, the shift along the
    // line.
    r[1] = f / n;
    const double n3 = n * n * n;
    const double gvx = dx / n, gvy = dy / n;
    const double gdx = vx / n - f * dx / n3, gdy = vy / n - f * dy / n3;
    double* row = j + 8;
    row[0] = -gvx, row[1] = -gvy, row[2] = gvx, row[3] = gvy;
    row[4] = -gdx, row[5] = -gdy, row[6] = gdx, row[7] = gdy;
  }
};

class SymmetricPointRows final : public Constraint {
public:
  SymmetricPointRows(Point p, Point q, Point m, Tag tag)
      : Constraint({p.x, p.y, q.x, q.y, m.x, m.y}, 2, Scale::length, tag) {}

  void evaluate(double* r, double* j) const override {
    r[0] = 0.5 * (value(0) + value(2)) - value(4);
    r[1] = 0.5 * (value(1) + value(3)) - value(5);
    const double rows[12] = {0.5, 0.0, 0.5, 0.0, -1.0, 0.0, 0.0, 0.5, 0.0, 0.5, 0.0, -1.0};
    for (int k = 0; k < 12; ++k) j[k] = rows[k];
  }

  bool row_uses(std::size_t row, std::size_t param) const override { return param % 2 == row; }
};

// wrap(atan2(q - p) - k).
class BearingRow final : public Constraint {
public:
  BearingRow(Point p, Point q, double* k, Tag tag)
      : Constraint({p.x, p.y, q.x, q.y, k}, 1, Scale::angle, tag) {}

  void evaluate(double* r, double* j) const override {
    const double dx = value(2) - value(0), dy = value(3) - value(1);
    const double n2 = dx * dx + dy * dy;
    // The bearing and k may differ by whole turns though they mean the same direction, so the
    // difference is wrapped. Whole turns are constants and leave the gradient as it is.
    r[0] = wrap_angle(std::atan2(dy, dx) - value(4));
    // n2 is the squared length, so the gradient grows as the points close in: at distance 0.1 its
    // length is 10.
    const double gx = n2 > 0.0 ? -dy / n2 : 0.0, gy = n2 > 0.0 ? dx / n2 : 0.0;
    j[0] = -gx, j[1] = -gy, j[2] = gx, j[3] = gy, j[4] = -1.0;
  }
};

// wrap(angle from d1 to d2 - k).
class LineAngleRow final : public Constraint {
public:
  LineAngleRow(const Line& l1, const Line& l2, double* k, Tag tag)
      : Constraint({l1.p1.x, l1.p1.y, l1.p2.x, l1.p2.y, l2.p1.x, l2.p1.y, l2.p2.x, l2.p2.y, k}, 1,
                   Scale::angle, tag) {}

  void evaluate(double* r, double* j) const override {
    const double d1x = value(2) - value(0), d1y = value(3) - value(1);
    const double d2x = value(6) - value(4), d2y = value(7) - value(5);
    const double cross = d1x * d2y - d1y * d2x;
    const double dot = d1x * d2x + d1y * d2y;
    // atan2 of cross and dot gives the signed turn from the first direction to the second without
    // normalising either: (1, 0) to (0, 2) has cross 2 and dot 0, a quarter turn.
    r[0] = wrap_angle(std::atan2(cross, dot) - value(8));
    const double q1 = d1x * d1x + d1y * d1y;
    const double q2 = d2x * d2x + d2y * d2y;
    const double g1x = q1 > 0.0 ? d1y / q1 : 0.0, g1y = q1 > 0.0 ? -d1x / q1 : 0.0;
    const double g2x = q2 > 0.0 ? -d2y / q2 : 0.0, g2y = q2 > 0.0 ? d2x / q2 : 0.0;
    j[0] = -g1x, j[1] = -g1y, j[2] = g1x, j[3] = g1y;
    j[4] = -g2x, j[5] = -g2y, j[6] = g2x, j[7] = g2y, j[8] = -1.0;
  }
};

// Keeps two circles touching, from outside or one within the other. The kind of contact is chosen
// once, from the values at construction, so the residual cannot switch form during a solve.
class CircleTangentRow final : public Constraint {
public:
  CircleTangentRow(const Circle& c1, const Circle& c2, Tag tag)
      : Constraint({c1.center.x, c1.center.y, c1.rad, c2.center.x, c2.center.y, c2.rad}, 1,
                   Scale::length, tag) {
    const double distance = centre_distance();
    const double outside = std::abs(distance - (value(2) + value(5)));
    const double inside = std::abs(distance - std::abs(value(2) - value(5)));
    // The nearer kind wins, and a tie counts as external. Centres 5 apart with radii 3 and 1 miss
    // external contact by 1 and internal by 3; centres 1 apart with radii 3 and 2 miss by 4 and 0,
    // so they touch from inside.
    external_ = outside <= inside;
  }

  void evaluate(double* r, double* j) const override {
    const double dx = value(0) - value(3), dy = value(1) - value(4);
    const double n = std::hypot(dx, dy);
    const double ux = n > 0.0 ? dx / n : 0.0, uy = n > 0.0 ? dy / n : 0.0;
    j[0] = ux, j[1] = uy, j[3] = -ux, j[4] = -uy;
    if (external_) {
      r[0] = n - (value(2) + value(5));
      j[2] = -1.0, j[5] = -1.0;
    } else {
      const double sign = value(2) - value(5) >= 0.0 ? 1.0 : -1.0;
      r[0] = n - std::abs(value(2) - value(5));
      j[2] = -sign, j[5] = sign;
    }
  }

private:
  double centre_distance() const { return std::hypot(value(0) - value(3), value(1) - value(4)); }

  bool external_ = true;
};

}  // namespace

void System::add_arc_rules(const Arc& arc, Tag tag) {
  add(std::make_unique<ArcRulesRows>(arc, tag));
}

void System::add_equal(double* a, double* b, Tag tag, Scale scale) {
  add(std::make_unique<LinearPairRow>(a, b, scale, tag));
}

void System::add_difference(double* a, double* b, double* k, Tag tag, Scale scale) {
  add(std::make_unique<LinearPairRow>(a, b, k, scale, tag));
}

void System::add_coincident(Point p, Point q, Tag tag) {
  add(std::make_unique<CoincidentRows>(p, q, tag));
}

void System::add_horizontal(const Line& line, Tag tag) {
  add(std::make_unique<AxisRow>(line.p1.y, line.p2.y, tag));
}

void System::add_vertical(const Line& line, Tag tag) {
  add(std::make_unique<AxisRow>(line.p1.x, line.p2.x, tag));
}

void System::add_parallel(const Line& l1, const Line& l2, Tag tag) {
  add(std::make_unique<DirectionRow>(l1.p1, l1.p2, l2.p1, l2.p2, DirectionRow::Kind::cross, tag));
}

void System::add_perpendicular(const Line& l1, const Line& l2, Tag tag) {
  add(std::make_unique<DirectionRow>(l1.p1, l1.p2, l2.p1, l2.p2, DirectionRow::Kind::dot, tag));
}

void System::add_perpendicular(Point a, Point b, Point c, Point d, Tag tag) {
  add(std::make_unique<DirectionRow>(a, b, c, d, DirectionRow::Kind::dot, tag));
}

void System::add_equal_length(const Line& l1, const Line& l2, Tag tag) {
  add(std::make_unique<EqualLengthRow>(l1, l2, tag));
}

void System::add_equal_radius(const Circle& c1, const Circle& c2, Tag tag) {
  add(std::make_unique<LinearPairRow>(c1.rad, c2.rad, Scale::length, tag));
}

void System::add_point_on_line(Point p, const Line& line, Tag tag) {
  add(std::make_unique<PointLineRow>(p, line, nullptr, tag));
}

void System::add_point_on_circle(Point p, const Circle& circle, Tag tag) {
  add(std::make_unique<RadialRow>(circle.center, p, circle.rad, tag));
}

void System::add_symmetric(Point p, Point q, const Line& line, Tag tag) {
  add(std::make_unique<SymmetricLineRows>(p, q, line, tag));
}

void System::add_symmetric(Point p, Point q, Point m, Tag tag) {
  add(std::make_unique<SymmetricPointRows>(p, q, m, tag));
}

void System::add_distance(Point p, Point q, double* k, Tag tag) {
  add(std::make_unique<RadialRow>(p, q, k, tag));
}

void System::add_point_line_distance(Point p, const Line& line, double* k, Tag tag) {
  // Without this check PointLineRow would take a null k as its six-slot form and hold the point on
  // the line.
  if (k == nullptr) throw std::invalid_argument("kelvo::sketch::gcs: a distance needs its value");
  add(std::make_unique<PointLineRow>(p, line, k, tag));
}

void System::add_point_point_angle(Point p, Point q, double* k, Tag tag) {
  add(std::make_unique<BearingRow>(p, q, k, tag));
}

void System::add_line_line_angle(const Line& l1, const Line& l2, double* k, Tag tag) {
  add(std::make_unique<LineAngleRow>(l1, l2, k, tag));
}

void System::add_coordinate_x(Point p, double* k, Tag tag) {
  add(std::make_unique<LinearPairRow>(p.x, k, Scale::length, tag));
}

void System::add_coordinate_y(Point p, double* k, Tag tag) {
  add(std::make_unique<LinearPairRow>(p.y, k, Scale::length, tag));
}

// The circle touches when its centre is one radius from the line. The row uses the absolute
// offset, so the circle may lie on either side, and the radius must not be null for the same
// reason as k in add_point_line_distance.
void System::add_tangent(const Line& line, const Circle& circle, Tag tag) {
  if (circle.rad == nullptr)
    throw std::invalid_argument("kelvo::sketch::gcs: a circle needs its radius");
  add(std::make_unique<PointLineRow>(circle.center, line, circle.rad, tag));
}

// The circles' current positions and radii decide between outer and inner contact, so set them
// near the wanted arrangement before this call.
void System::add_tangent(const Circle& c1, const Circle& c2, Tag tag) {
  add(std::make_unique<CircleTangentRow>(c1, c2, tag));
}

}  // namespace kelvo::sketch::gcs
