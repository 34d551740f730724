#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "sketch/solver/system.hpp"
#include "solver_fixture.hpp"

namespace kelvo::sketch::gcs {
namespace {

using test::add_spline_rules;
using test::residuals_of;
using test::Params;
using test::unknowns_of;

constexpr double kPi = std::numbers::pi;

// The textbook evaluation, written apart from the solver's: de Boor's corner cutting on the
// homogeneous control net over a full knot vector; outside the range the end span carries on.
std::array<double, 2> de_boor(const std::vector<std::array<double, 3>>& net,
                              const std::vector<double>& knots, int degree, double u) {
  const std::size_t p = static_cast<std::size_t>(degree);
  std::size_t span = p;
  while (span + 1 < net.size() && u >= knots[span + 1]) ++span;
  std::vector<std::array<double, 3>> work(net.begin() + static_cast<std::ptrdiff_t>(span - p),
                                          net.begin() + static_cast<std::ptrdiff_t>(span + 1));
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t j = p; j >= r; --j) {
      const double low = knots[span - p + j];
      const double alpha = (u - low) / (knots[span + 1 + j - r] - low);
      for (int c = 0; c < 3; ++c) work[j][c] = (1.0 - alpha) * work[j - 1][c] + alpha * work[j][c];
    }
  }
  return {work[p][0] / work[p][2], work[p][1] / work[p][2]};
}

std::vector<std::array<double, 3>> homogeneous(const BSpline& b, std::size_t count) {
  std::vector<std::array<double, 3>> net;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t j = i % b.poles.size();
    const double w = *b.weights[j];
    net.push_back({w * *b.poles[j].x, w * *b.poles[j].y, w});
  }
  return net;
}

TEST(Splines, PointsOnTheCurveLieWhereDeBoorPutsThem) {
  Params p;
  // Open rational cubic on knots 0, 1, 2, 3 with multiplicities 4, 2, 1, 4.
  const BSpline open = p.spline({0, 0, 1, 3, 3, 4, 5, 1, 6, -2, 8, 0, 9, 2},
                                {1, 2, 0.5, 1.5, 1, 0.7, 1.1}, {0, 1, 2, 3}, {4, 2, 1, 4}, 3);
  const std::vector<double> open_knots = {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3};
  // Closed quadratic, uniform knots 0..5: the same curve as an unclamped spline whose net runs on
  // round to the first two poles again.
  const BSpline closed = p.spline({0, 0, 4, -1, 6, 3, 3, 6, -1, 3}, {1, 1.5, 1, 0.8, 1.2},
                                  {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 2, true);
  std::vector<double> closed_knots;
  for (int k = -2; k <= 7; ++k) closed_knots.push_back(k);

  struct Case {
    const char* name;
    const BSpline* spline;
    std::vector<std::array<double, 3>> net;
    const std::vector<double>* knots;
    double period;  // 0 for an open spline
  };
  for (const Case& c : {Case{"open", &open, homogeneous(open, 7), &open_knots, 0.0},
                        Case{"closed", &closed, homogeneous(closed, 7), &closed_knots, 5.0}}) {
    SCOPED_TRACE(c.name);
    const Point point = p.point(0, 0);
    double* u = p.add(0);
    System s;
    s.add_point_on_spline(point, *c.spline, u, 1);
    for (double at : {0.0, 0.3, 1.0, 1.5, 2.0, 2.75, 2.999}) {
      const std::array<double, 2> expected = de_boor(c.net, *c.knots, c.spline->degree, at);
      *point.x = expected[0];
      *point.y = expected[1];
      for (double turns : {0.0, 1.0, -2.0}) {
        if (turns != 0.0 && c.period == 0.0) continue;
        *u = at + turns * c.period;
        const std::vector<double> r = residuals_of(s.constraint(0));
        EXPECT_NEAR(r[0], 0.0, 1e-12) << "u " << *u;
        EXPECT_NEAR(r[1], 0.0, 1e-12) << "u " << *u;
      }
    }
  }
}

// A Bezier arch from (0, 0) to (10, 0) whose poles are constants; the point starts on it at
// u = 0.5 and a lockX pulls it far along.
TEST(Splines, APointPulledByAFarLockSlidesAlongTheCurve) {
  struct Case {
    const char* name;
    double target;
    bool past_the_end;
  };
  for (const Case& c : {Case{"to near the end", 9.2, false}, Case{"past the end", 10.05, true}}) {
    SCOPED_TRACE(c.name);
    Params p;
    const BSpline arch = p.clamped_spline({0, 0, 2, 6, 8, 6, 10, 0}, 3);
    double* u = p.add(0.5);
    const Point point = p.point(5, 4.5);
    System s;
    s.add_point_on_spline(point, arch, u, 1);
    s.add_coordinate_x(point, p.add(c.target), 2);
    s.declare_unknowns({point.x, point.y, u});
    s.diagnose();
    EXPECT_EQ(s.dof(), 0);
    ASSERT_EQ(s.solve(), Status::success);
    EXPECT_NEAR(*point.x, c.target, 1e-9);
    const std::array<double, 2> on_curve =
        de_boor(homogeneous(arch, 4), {0, 0, 0, 0, 1, 1, 1, 1}, 3, *u);
    EXPECT_LE(std::hypot(*point.x - on_curve[0], *point.y - on_curve[1]), 1e-9);
    // The curve runs on past u = 1 as its last span's polynomial, so a caller sees it left.
    EXPECT_EQ(*u > 1.0, c.past_the_end) << *u;
    EXPECT_GT(*u, 0.8);
  }
}

TEST(Splines, RefusesCountsThatDoNotMakeASpline) {
  struct Case {
    const char* name;
    std::vector<double> weights;
    std::vector<double> knots;
    std::vector<int> mult;
    int degree;
  };
  const std::vector<Case> cases = {
      {"degree 0", {1, 1, 1, 1}, {0, 1}, {1, 1}, 0},
      {"a weight short", {1, 1, 1}, {0, 1}, {4, 4}, 3},
      {"a multiplicity short", {1, 1, 1, 1}, {0, 1}, {4}, 3},
      {"one knot", {1, 1, 1, 1}, {0}, {8}, 3},
      {"multiplicities one short of the poles", {1, 1, 1, 1}, {0, 1}, {4, 3}, 3},
      {"a multiplicity of 0", {1, 1, 1, 1}, {0, 0.5, 1}, {4, 0, 4}, 3},
      {"fewer poles than degree + 1", {1, 1}, {0, 1}, {4, 4}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params p;
    const std::vector<double> xy(2 * c.weights.size(), 1.0);
    const BSpline b = p.spline(xy, c.weights, c.knots, c.mult, c.degree);
    System s;
    EXPECT_THROW(s.add_point_on_spline(p.point(0, 0), b, p.add(0.5), 1), std::invalid_argument);
    EXPECT_EQ(s.constraint_count(), 0u);
  }
  Params p;
  const BSpline closed = p.spline({0, 0, 4, -1, 6, 3, 3, 6, -1, 3}, {1, 1, 1, 1, 1},
                                  {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 2, true);
  EXPECT_THROW(Curve(closed, End::start), std::invalid_argument);
}

// A line ending where a spline starts, joined smoothly. The target 0 or pi is picked from the
// angle at the start, and holds while the spline's second pole is dragged somewhere else.
TEST(Tangency, AJoinKeepsTheSenseItStartedWith) {
  struct Case {
    const char* name;
    double second_pole[2];
    double dragged_to[2];
    double target;
  };
  const std::vector<Case> cases = {
      {"heading on", {3, 0.5}, {2, 3}, 0.0},
      {"doubling back", {-3, 0.4}, {-2, -3}, kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params p;
    const Line line = p.line(-6, 0, 0, 0);
    const BSpline spline =
        p.clamped_spline({0, 0, c.second_pole[0], c.second_pole[1], 5, 4, 8, 1}, 3);
    const Curve start(spline, End::start);
    const double picked =
        std::abs(angle_via_point(line, start, spline.start)) <= kPi / 2 ? 0.0 : kPi;
    EXPECT_EQ(picked, c.target);
    System s;
    add_spline_rules(s, p, spline);
    s.add_coincident(line.p2, spline.start, 1);
    s.add_angle_via_point(line, start, spline.start, p.add(picked), 2);
    s.add_coordinate_x(line.p1, p.add(-6), 3);
    s.add_coordinate_y(line.p1, p.add(0), 4);
    s.add_coordinate_x(spline.poles[1], p.add(c.dragged_to[0]), 5);
    s.add_coordinate_y(spline.poles[1], p.add(c.dragged_to[1]), 6);
    std::vector<double*> unknowns = unknowns_of(line);
    for (double* u : unknowns_of(spline)) unknowns.push_back(u);
    s.declare_unknowns(unknowns);
    ASSERT_EQ(s.solve(), Status::success);
    EXPECT_NEAR(*spline.poles[1].x, c.dragged_to[0], 1e-9);
    const double dx = *line.p2.x - *line.p1.x, dy = *line.p2.y - *line.p1.y;
    const double ex = *spline.poles[1].x - *spline.poles[0].x;
    const double ey = *spline.poles[1].y - *spline.poles[0].y;
    const double norms = std::hypot(dx, dy) * std::hypot(ex, ey);
    EXPECT_NEAR((dx * ey - dy * ex) / norms, 0.0, 1e-10);
    EXPECT_NEAR((dx * ex + dy * ey) / norms, std::cos(c.target), 1e-10);
    EXPECT_NEAR(std::hypot(*line.p2.x - *spline.poles[0].x, *line.p2.y - *spline.poles[0].y), 0.0,
                1e-9);
  }
}

// Opposite directions are a turn of pi, never -pi.
TEST(Tangency, AnAboutTurnIsPi) {
  Params p;
  const Line ahead = p.line(0, 0, 1, 0);
  const Line back = p.line(0, 0, -1, 0);
  EXPECT_EQ(angle_via_point(ahead, back, ahead.p1), kPi);
  EXPECT_EQ(angle_via_point(back, ahead, ahead.p1), kPi);
}

// Where a line ends on an arc, "centre at radius from the line" is flat at the answer and leaves
// the join visibly kinked; the turn at the shared point is not, and closes it to rounding.
TEST(Tangency, ALineAndAnArcMeetingAtAnEndJoinWithoutAKink) {
  Params p;
  const Line line = p.line(0, 0, 6.2, 0.3);
  const Arc arc = p.arc(6.1, 2.3, 1.8, -kPi / 2 + 0.2, 0.4);
  System s;
  s.add_arc_rules(arc, 0);
  s.add_coordinate_x(line.p1, p.add(0), 1);
  s.add_coordinate_y(line.p1, p.add(0), 2);
  s.add_horizontal(line, 3);
  s.add_distance(line.p1, line.p2, p.add(6), 4);
  s.add_coincident(line.p2, arc.start, 5);
  s.add_equal(arc.rad, p.add(2), 6);
  s.add_angle_via_point(line, arc, arc.start, p.add(0), 7);
  s.add_equal(arc.end_angle, p.add(0.5), 8);
  std::vector<double*> unknowns = unknowns_of(line);
  for (double* u : {arc.center.x, arc.center.y, arc.rad, arc.start_angle, arc.end_angle,
                    arc.start.x, arc.start.y, arc.end.x, arc.end.y}) {
    unknowns.push_back(u);
  }
  s.declare_unknowns(unknowns);
  s.diagnose();
  EXPECT_EQ(s.dof(), 0);
  ASSERT_EQ(s.solve(), Status::success);
  EXPECT_NEAR(*arc.center.x, 6.0, 1e-9);
  EXPECT_NEAR(*arc.center.y, 2.0, 1e-9);
}

// The support of an ellipse with half axes a and b turned by phi, across the unit normal n: a
// line with that normal touches it at that distance from the centre.
double ellipse_support(double a, double b, double phi, double nx, double ny) {
  const double along = nx * std::cos(phi) + ny * std::sin(phi);
  const double across = -nx * std::sin(phi) + ny * std::cos(phi);
  return std::hypot(a * along, b * across);
}

TEST(Ellipses, APointAndATangentLineLandOnTheEllipse) {
  Params p;
  // Centre (1, 2), turned by atan2(1, 2), focal distance sqrt(5), minor radius 2, so a = 3.
  const Ellipse e = p.ellipse(1.2, 1.9, 3.1, 3.0, 2.1);
  const Point on = p.point(4, 6);
  const Line touching = p.line(-3, 7, 5, 7.5);
  System s;
  s.add_coordinate_x(e.center, p.add(1), 1);
  s.add_coordinate_y(e.center, p.add(2), 2);
  s.add_coordinate_x(e.focus1, p.add(3), 3);
  s.add_coordinate_y(e.focus1, p.add(3), 4);
  s.add_equal(e.radmin, p.add(2), 5);
  s.add_point_on_ellipse(on, e, 6);
  s.add_coordinate_x(on, p.add(3.5), 7);
  s.add_tangent(touching, e, 8);
  s.add_horizontal(touching, 9);
  s.add_coordinate_x(touching.p1, p.add(-3), 10);
  s.add_coordinate_x(touching.p2, p.add(5), 11);
  std::vector<double*> unknowns = unknowns_of({e.center, e.focus1, on});
  unknowns.push_back(e.radmin);
  for (double* u : unknowns_of(touching)) unknowns.push_back(u);
  s.declare_unknowns(unknowns);
  s.diagnose();
  EXPECT_EQ(s.dof(), 0);
  ASSERT_EQ(s.solve(), Status::success);

  const double a = 3.0, b = 2.0, phi = std::atan2(1.0, 2.0);
  const double dx = *on.x - 1.0, dy = *on.y - 2.0;
  const double along = dx * std::cos(phi) + dy * std::sin(phi);
  const double across = -dx * std::sin(phi) + dy * std::cos(phi);
  EXPECT_NEAR(along * along / (a * a) + across * across / (b * b), 1.0, 1e-9);
  EXPECT_NEAR(*touching.p1.y - 2.0, ellipse_support(a, b, phi, 0, 1), 1e-9);
}

// A caller's own equation, x - 3, that notes what it is asked.
class ThreeMinusX final : public CustomConstraint {
public:
  ThreeMinusX(double* x, double* unrelated, std::vector<const double*>* asked, bool* alive)
      : CustomConstraint({x, x, unrelated}, Scale::length, 7), x_(x), asked_(asked), alive_(alive) {
    *alive_ = true;
  }
  ~ThreeMinusX() override { *alive_ = false; }

  double error() const override { return *x_ - 3.0; }
  double grad(const double* param) const override {
    asked_->push_back(param);
    return param == x_ ? 1.0 : 0.0;
  }

private:
  double* x_;
  std::vector<const double*>* asked_;
  bool* alive_;
};

TEST(Custom, AnEquationOfTheCallersOwnIsOwnedAskedAndSolved) {
  Params p;
  double* x = p.add(10);
  double* y = p.add(4);
  double* unrelated = p.add(1);
  std::vector<const double*> asked;
  bool alive = false;
  {
    System s;
    s.add(std::make_unique<ThreeMinusX>(x, unrelated, &asked, &alive));
    s.add_equal(y, p.add(4), 8);
    s.declare_unknowns({x, y});
    s.diagnose();
    EXPECT_EQ(s.dof(), 0);
    ASSERT_EQ(s.solve(), Status::success);
    EXPECT_DOUBLE_EQ(*x, 3.0);
    EXPECT_TRUE(alive);
  }
  EXPECT_FALSE(alive) << "the system owns what it was given";
  ASSERT_FALSE(asked.empty());
  for (const double* param : asked) EXPECT_TRUE(param == x || param == unrelated);
  EXPECT_EQ(*unrelated, 1.0);
}

// Text: hundreds of cubic splines of four poles (18 numbers each), nothing but their own rules.
// Each keeps its four poles free: 8 freedoms.
TEST(Splines, SixHundredSeparateSplinesKeepEightFreedomsEach) {
  Params p;
  System s;
  std::vector<double*> unknowns;
  std::vector<BSpline> splines;
  for (int i = 0; i < 600; ++i) {
    const double x = 3.0 * (i % 40), y = 5.0 * (i / 40);
    splines.push_back(p.clamped_spline({x, y, x + 1, y + 2, x + 2, y + 2.5, x + 2.5, y}, 3));
    add_spline_rules(s, p, splines.back());
    for (double* u : unknowns_of(splines.back())) unknowns.push_back(u);
  }
  ASSERT_EQ(unknowns.size(), 600u * 18u);
  s.declare_unknowns(unknowns);
  const std::vector<double> start = p.snapshot();
  s.diagnose();
  EXPECT_EQ(s.dof(), 600 * 8);
  EXPECT_EQ(s.free_parameters().size(), 600u * 12u) << "poles, and the ends that follow them";
  EXPECT_TRUE(s.redundant_tags().empty());
  EXPECT_EQ(s.solve(), Status::success);
  EXPECT_EQ(p.snapshot(), start);
}

}  // namespace
}  // namespace kelvo::sketch::gcs
