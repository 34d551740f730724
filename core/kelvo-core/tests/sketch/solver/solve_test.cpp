#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "sketch/solver/system.hpp"
#include "solver_fixture.hpp"

namespace kelvo::sketch::gcs {
namespace {

using test::Params;
using test::unknowns_of;

TEST(Solve, AnUnderConstrainedLineMovesAsLittleAsItMust) {
  Params p;
  const Line l = p.line(0, 0, 4, 3);
  System s;
  s.add_horizontal(l, 1);
  s.declare_unknowns(unknowns_of(l));
  s.diagnose();
  EXPECT_EQ(s.dof(), 3);
  ASSERT_EQ(s.solve(), Status::success);
  EXPECT_EQ(*l.p1.x, 0.0);
  EXPECT_EQ(*l.p2.x, 4.0);
  EXPECT_NEAR(*l.p1.y, 1.5, 1e-12);
  EXPECT_NEAR(*l.p2.y, 1.5, 1e-12);
}

// A triangle of sides 3, 4 and 5 on a horizontal base, with a circle of radius 1 touching its
// hypotenuse from outside and a line touching an arc of the same radius: nonlinear in every part.
struct Triangle {
  Line base, rise, hypotenuse;
  Circle circle;
  Line tangent;
  Arc arc;
};

Triangle build_triangle(System& s, Params& p) {
  Triangle t{p.line(0.1, -0.2, 3.3, 0.1), p.line(3.2, 0.2, 2.8, 4.3),
             p.line(3.1, 3.8, 0.2, 0.1),  p.circle(3.0, 1.0, 1.2),
             p.line(-2, 5, 4, 6),         p.arc(1, 7.5, 1.3, -1.0, 2.0)};
  s.add_coordinate_x(t.base.p1, p.add(0), 1);
  s.add_coordinate_y(t.base.p1, p.add(0), 2);
  s.add_horizontal(t.base, 3);
  s.add_coincident(t.base.p2, t.rise.p1, 4);
  s.add_coincident(t.rise.p2, t.hypotenuse.p1, 5);
  s.add_coincident(t.hypotenuse.p2, t.base.p1, 6);
  s.add_distance(t.base.p1, t.base.p2, p.add(3), 7);
  s.add_distance(t.rise.p1, t.rise.p2, p.add(4), 8);
  s.add_distance(t.hypotenuse.p1, t.hypotenuse.p2, p.add(5), 9);
  s.add_equal(t.circle.rad, p.add(1), 10);
  s.add_tangent(t.hypotenuse, t.circle, 11);
  s.add_arc_rules(t.arc, 0);
  s.add_equal_radius(t.circle, t.arc, 12);
  s.add_tangent(t.tangent, t.arc, 13);
  s.add_coincident(t.tangent.p2, t.arc.start, 14);
  s.add_line_line_angle(t.base, t.tangent, p.add(0.3), 15);
  std::vector<double*> unknowns;
  for (const Line& line : {t.base, t.rise, t.hypotenuse, t.tangent}) {
    for (double* u : unknowns_of(line)) unknowns.push_back(u);
  }
  for (double* u : {t.circle.center.x, t.circle.center.y, t.circle.rad, t.arc.center.x,
                    t.arc.center.y, t.arc.rad, t.arc.start_angle, t.arc.end_angle, t.arc.start.x,
                    t.arc.start.y, t.arc.end.x, t.arc.end.y}) {
    unknowns.push_back(u);
  }
  s.declare_unknowns(unknowns);
  return t;
}

TEST(Solve, EachMethodSolvesANonlinearSketchOnItsOwn) {
  for (Algorithm algorithm :
       {Algorithm::dog_leg, Algorithm::levenberg_marquardt, Algorithm::bfgs}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    Params p;
    System s;
    const Triangle t = build_triangle(s, p);
    ASSERT_EQ(s.solve(algorithm, Fallback::none), Status::success);
    EXPECT_NEAR(*t.rise.p2.x, 3.0, 1e-8);
    EXPECT_NEAR(std::abs(*t.rise.p2.y), 4.0, 1e-8);
    const double cx = *t.circle.center.x, cy = *t.circle.center.y;
    // Distance from the circle's centre to the hypotenuse's line equals its radius 1.
    const double dx = *t.hypotenuse.p2.x - *t.hypotenuse.p1.x;
    const double dy = *t.hypotenuse.p2.y - *t.hypotenuse.p1.y;
    const double offset = ((cx - *t.hypotenuse.p1.x) * dy - (cy - *t.hypotenuse.p1.y) * dx) / 5.0;
    EXPECT_NEAR(std::abs(offset), 1.0, 1e-8);
    EXPECT_NEAR(std::hypot(*t.arc.start.x - *t.arc.center.x, *t.arc.start.y - *t.arc.center.y), 1.0,
                1e-8);
  }
}

TEST(Solve, NumbersThatAreNotFiniteNeverEnterTheArithmetic) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct BadCase {
    const char* name;
    // Builds with one bad number somewhere and declares the unknowns.
    std::function<void(System&, Params&)> build;
  };
  // A distance on a line whose start x is an unknown, and a point no unknown depends on.
  const auto distance = [](double x1, double length, double far_end) {
    return [=](System& s, Params& p) {
      const Line l = p.line(x1, 0, 4, 3);
      s.add_distance(l.p1, l.p2, p.add(length), 1);
      s.add_coordinate_x(p.point(far_end, 0), p.add(1), 2);
      s.declare_unknowns(unknowns_of(l));
    };
  };
  const auto on_spline = [](double weight, double knot, double u) {
    return [=](System& s, Params& p) {
      const BSpline b = p.spline({0, 0, 1, 2, 3, 2, 4, 0}, {1, weight, 1, 1}, {0, knot}, {4, 4}, 3);
      const Point point = p.point(2, 1);
      s.add_point_on_spline(point, b, p.add(u), 1);
      s.declare_unknowns(unknowns_of({point}));
    };
  };
  const std::vector<BadCase> cases = {
      {"an unknown", distance(nan, 5, 1)},
      {"a dimension", distance(0, inf, 1)},
      {"a fixed point", distance(0, 5, -inf)},
      {"a spline's weight", on_spline(nan, 1, 0.5)},
      {"a spline's knot", on_spline(1, inf, 0.5)},
      {"the spline parameter", on_spline(1, 1, nan)},
      {"an ellipse's minor radius",
       [nan](System& s, Params& p) {
         const Point point = p.point(2, 1);
         s.add_point_on_ellipse(point, p.ellipse(0, 0, 1, 0, nan), 1);
         s.declare_unknowns(unknowns_of({point}));
       }},
      {"the target of a turn",
       [inf](System& s, Params& p) {
         const Line l = p.line(0, 0, 1, 0);
         s.add_angle_via_point(l, p.circle(1, 1, 1), l.p2, p.add(inf), 1);
         s.declare_unknowns(unknowns_of(l));
       }},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Params p;
    System s;
    c.build(s, p);
    const std::vector<double> start = p.snapshot();
    s.diagnose();
    EXPECT_FALSE(s.has_diagnosis());
    EXPECT_EQ(s.dof(), -1);
    EXPECT_EQ(s.solve(), Status::invalid);
    const std::vector<double> after = p.snapshot();
    ASSERT_EQ(start.size(), after.size());
    EXPECT_EQ(std::memcmp(start.data(), after.data(), start.size() * sizeof(double)), 0);
  }
}

// Near the largest extent a sketch may have, one unit in the last place of a coordinate is about
// 2e-9: lengths are judged against the sketch's size, or nothing out there could ever be solved.
TEST(Solve, FarFromTheOriginLengthsAreJudgedAgainstTheSketchSize) {
  Params p;
  const Line l = p.line(1e7, 1e7, 1e7 + 3, 1e7 + 4);
  System s;
  s.add_distance(l.p1, l.p2, p.add(10.0), 1);
  s.add_point_point_angle(l.p1, l.p2, p.add(0.3), 2);
  s.add_coordinate_x(l.p1, p.add(1e7), 3);
  s.add_coordinate_y(l.p1, p.add(1e7), 4);
  s.declare_unknowns(unknowns_of(l));
  ASSERT_EQ(s.solve(), Status::success);
  EXPECT_NEAR(*l.p2.x - 1e7, 10.0 * std::cos(0.3), 1e-6);
  EXPECT_NEAR(*l.p2.y - 1e7, 10.0 * std::sin(0.3), 1e-6);
}

// A constraint may name one number in several places; its shares of the gradient add up. Here
// they cancel, so the row says nothing and is redundant, and the number stays free.
TEST(Solve, ANumberNamedTwiceGetsEveryShareOfTheGradient) {
  class SelfDifference final : public Constraint {
  public:
    SelfDifference(double* x, Tag tag) : Constraint({x, x}, 1, Scale::length, tag) {}
    void evaluate(double* r, double* j) const override {
      r[0] = value(0) - value(1);
      j[0] = 1.0;
      j[1] = -1.0;
    }
  };
  Params p;
  double* x = p.add(2.0);
  System s;
  s.add(std::make_unique<SelfDifference>(x, 9));
  s.declare_unknowns({x});
  s.diagnose();
  EXPECT_EQ(s.dof(), 1);
  EXPECT_EQ(s.free_parameters(), std::vector<double*>{x});
  EXPECT_EQ(s.redundant_tags(), std::vector<Tag>{9});
  EXPECT_EQ(s.solve(), Status::success);
  EXPECT_EQ(*x, 2.0);
}

TEST(Solve, RefusesConstraintsThatNameNothing) {
  Params p;
  const Point a = p.point(0, 0);
  System s;
  EXPECT_THROW(s.add_distance(a, Point{}, p.add(1), 1), std::invalid_argument);
  EXPECT_THROW(s.add_point_line_distance(a, p.line(0, 0, 1, 1), nullptr, 1), std::invalid_argument);
  EXPECT_THROW(s.add(nullptr), std::invalid_argument);
  EXPECT_EQ(s.constraint_count(), 0u);
}

// A thousand separate lines, each with a horizontal: a thousand tiny parts, solved apart.
std::vector<double> solve_separate_lines() {
  Params p;
  System s;
  std::vector<double*> unknowns;
  for (int i = 0; i < 1000; ++i) {
    const Line l = p.line(i, 0.001 * i, i + 1.0 + 0.01 * (i % 7), 0.37 * (i % 11) - 1.0);
    s.add_horizontal(l, static_cast<Tag>(i + 1));
    for (double* u : unknowns_of(l)) unknowns.push_back(u);
  }
  s.declare_unknowns(unknowns);
  s.init_solution();
  s.diagnose();
  EXPECT_EQ(s.dof(), 3000);
  EXPECT_EQ(s.free_parameters().size(), 4000u);
  EXPECT_EQ(s.solve(), Status::success);
  return p.snapshot();
}

// Lines joined by tangent arcs, each turning left by 0.5, started away from their answer: one
// large part, solved on the sparse path. A joint is tangent when the radius to the shared point
// is perpendicular to the line (a centre-to-line distance would be stationary there).
std::vector<double> solve_tangent_chain() {
  Params p;
  System s;
  std::vector<double*> unknowns;
  Tag tag = 1;
  double heading = 0.0;
  double x = 0.0, y = 0.0;
  Line line = p.line(0, 0, 8, 0.3);
  s.add_coordinate_x(line.p1, p.add(0), tag++);
  s.add_coordinate_y(line.p1, p.add(0), tag++);
  s.add_horizontal(line, tag++);
  for (int i = 0; i < 30; ++i) {
    const double length = 8.0 + (i % 3);
    const double wobble = 0.05 * ((i * 7) % 5 - 2);
    unknowns.insert(unknowns.end(), {line.p1.x, line.p1.y, line.p2.x, line.p2.y});
    s.add_distance(line.p1, line.p2, p.add(length), tag++);
    x += length * std::cos(heading);
    y += length * std::sin(heading);
    const double cx = x - 2.0 * std::sin(heading), cy = y + 2.0 * std::cos(heading);
    const double a0 = heading - std::numbers::pi / 2;
    const Arc arc = p.arc(cx + wobble, cy, 2.0 + wobble, a0, a0 + 0.5 + wobble);
    unknowns.insert(unknowns.end(),
                    {arc.center.x, arc.center.y, arc.rad, arc.start_angle, arc.end_angle,
                     arc.start.x, arc.start.y, arc.end.x, arc.end.y});
    s.add_arc_rules(arc, 0);
    s.add_coincident(line.p2, arc.start, tag++);
    s.add_perpendicular(arc.center, arc.start, line.p1, line.p2, tag++);
    s.add_equal(arc.rad, p.add(2.0), tag++);
    heading += 0.5;
    x = cx + 2.0 * std::cos(a0 + 0.5);
    y = cy + 2.0 * std::sin(a0 + 0.5);
    const double next_length = 8.0 + ((i + 1) % 3);
    const Line next = p.line(x - wobble, y, x + next_length * std::cos(heading),
                             y + next_length * std::sin(heading) + wobble);
    s.add_coincident(arc.end, next.p1, tag++);
    s.add_perpendicular(arc.center, arc.end, next.p1, next.p2, tag++);
    s.add_line_line_angle(line, next, p.add(0.5), tag++);
    line = next;
  }
  unknowns.insert(unknowns.end(), {line.p1.x, line.p1.y, line.p2.x, line.p2.y});
  s.declare_unknowns(unknowns);
  s.diagnose();
  EXPECT_EQ(s.dof(), 1) << "the last line's length";
  EXPECT_TRUE(s.conflicting_tags().empty());
  EXPECT_TRUE(s.redundant_tags().empty());
  EXPECT_EQ(s.solve(), Status::success);
  return p.snapshot();
}

TEST(Solve, RunsGiveBitIdenticalAnswers) {
  for (auto run : {&solve_separate_lines, &solve_tangent_chain}) {
    const std::vector<double> first = run();
    const std::vector<double> second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  }
}

}  // namespace
}  // namespace kelvo::sketch::gcs
