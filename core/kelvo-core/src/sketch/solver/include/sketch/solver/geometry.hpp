#pragma once
// Views of sketch geometry as the solver sees it: every number is a pointer into storage the
// caller owns (a parameter block that never reallocates, or a deque of constants), so a solve
// writes its answer straight into the caller's block and nothing is copied across calls.
#include <vector>

namespace kelvo::sketch::gcs {

struct Point {
  double* x = nullptr;
  double* y = nullptr;
};

struct Line {
  Point p1;
  Point p2;
};

struct Circle {
  Point center;
  double* rad = nullptr;
};

// An arc runs counter-clockwise from its start angle to its end angle. Its end points are numbers
// of their own beside the angles; the arc rules keep the two in step.
struct Arc : Circle {
  double* start_angle = nullptr;
  double* end_angle = nullptr;
  Point start;
  Point end;
};

// An ellipse by its centre, one focus and its minor radius b: the major radius is
// hypot(b, |focus1 - center|) and the other focus is 2 center - focus1.
struct Ellipse {
  Point center;
  Point focus1;
  double* radmin = nullptr;
};

// A rational B-spline: one weight per pole, the distinct knots with one multiplicity each. An
// open spline is clamped (it starts on its first pole and ends on its last); a periodic one wraps
// its poles and extends its knots by one period on each side. Start and end are numbers of their
// own, which the caller ties to the poles (or holds) with equalities.
struct BSpline {
  std::vector<Point> poles;
  std::vector<double*> weights;
  std::vector<double*> knots;
  std::vector<int> mult;
  int degree = 0;
  bool periodic = false;
  Point start;
  Point end;
};

enum class End { start, end };

// A curve as a tangent direction at a point sees it: a line (its direction), a circle or an arc
// (counter-clockwise about its centre, at the point), or an open spline at one of its ends
// (towards the next pole at the start, from the one before at the end). An arc passes as its
// circle. A spline's end is named rather than found from the point, since the point a tangent is
// taken at may belong to the other curve.
class Curve {
public:
  enum class Kind { line, circle, spline_end };

  // Implicit, so that a line, a circle or an arc passes wherever a curve is asked for.
  Curve(const Line& line) : kind_(Kind::line), a_(line.p1), b_(line.p2) {}
  Curve(const Circle& circle) : kind_(Kind::circle), a_(circle.center) {}
  // Throws invalid_argument for a periodic spline (it has no ends) or one with fewer than two
  // poles.
  Curve(const BSpline& spline, End end);

  Kind kind() const { return kind_; }
  // A line's or spline end's direction is second - first: a line's ends, or the spline's end
  // pole and its neighbour in the order of travel. A circle has only first, its centre.
  Point first() const { return a_; }
  Point second() const { return b_; }

private:
  Kind kind_;
  Point a_;
  Point b_;
};

}  // namespace kelvo::sketch::gcs
