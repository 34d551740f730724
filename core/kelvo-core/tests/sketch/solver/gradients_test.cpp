/*
 * Checks the derivatives that solver constraints report against the residuals they compute. A
 * table of builders each puts one constraint into a fresh system over numbers owned by a Params.
 * The first test then redraws those numbers at random, nudges them one at a time and compares the
 * change in the residuals with the summed Jacobian entries. The second checks that a row leaves
 * its residual alone when a number it disclaims is moved. Constraints hold pointers into the
 * Params, so writing through a pointer is all it takes to change the state, and each nudge is
 * undone before the next number is tried.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sketch/solver/system.hpp"
#include "solver_fixture.hpp"

namespace kelvo::sketch::gcs {
namespace {

using test::Params;
using test::residuals_of;

// Filled as an aggregate, so a case that stops after its builder keeps the defaults: not wrapped,
// and no range of its own.
struct GradientCase {
  const char* name;
  // Builds the geometry and adds exactly one constraint.
  std::function<void(System&, Params&)> build;
  // The last number is the target of a wrapped angle.
  bool wrapped = false;
  // Where the first number the case adds is drawn from, when not from the common range: a
  // spline parameter kept mostly within its knots, so that every span gets its turn.
  double first_low = 0.0;
  // The range counts only when low is below high; the default 0 and 0 therefore means the common
  // range.
  double first_high = 0.0;
};

// Six poles of a rational cubic on knots 0..3, with an interior knot of each multiplicity.
BSpline rational_cubic(Params& p) {
  // The multiplicities 4 + 1 + 1 + 4 make 10, which is the 6 poles plus the degree 3 plus 1 that
  // an open spline needs. Change the poles or the degree and these must follow.
  return p.spline({0, 0, 1, 3, 3, 4, 5, 1, 6, -2, 8, 0}, {1, 2, 0.5, 1.5, 1, 0.7}, {0, 1, 2, 3},
                  {4, 1, 1, 4}, 3);
}

// Five poles of a closed quadratic; its knots 0..5 make a period of 5.
BSpline periodic_quadratic(Params& p) {
  // Knot 5 is knot 0 seen one period later, so only five of the six multiplicities count, one for
  // each pole.
  return p.spline({0, 0, 4, -1, 6, 3, 3, 6, -1, 3}, {1, 1.5, 1, 0.8, 1.2}, {0, 1, 2, 3, 4, 5},
                  {1, 1, 1, 1, 1, 1}, 2, true);
}

// The partials a constraint reports for one pointer, summed over every entry that names it.
std::vector<double> analytic_partials(const Constraint& c, const double* param) {
  std::vector<double> residuals(c.rows());
  // Stored row by row: the entry for a row and slot sits at row * params + slot.
  std::vector<double> jacobian(c.rows() * c.params().size());
  c.evaluate(residuals.data(), jacobian.data());
  std::vector<double> out(c.rows(), 0.0);
  for (std::size_t row = 0; row < c.rows(); ++row) {
    for (std::size_t slot = 0; slot < c.params().size(); ++slot) {
      // One pointer may fill several slots. Nudging the number moves all of them at once, so the
      // measured slope is the sum of their entries and a single entry would not match it.
      if (c.params()[slot] == param) out[row] += jacobian[row * c.params().size() + slot];
    }
  }
  return out;
}

TEST(Gradients, EveryResidualMatchesCentralDifferences) {
  const std::vector<GradientCase> cases = {
      {"arc rules", [](System& s, Params& p) { s.add_arc_rules(p.arc(1, 2, 3, 0.3, 2.0), 0); }},
      {"equal", [](System& s, Params& p) { s.add_equal(p.add(1), p.add(2), 1); }},
      {"difference",
       [](System& s, Params& p) { s.add_difference(p.add(1), p.add(2), p.add(3), 1); }},
      {"coincident",
       [](System& s, Params& p) { s.add_coincident(p.point(0, 0), p.point(1, 1), 1); }},
      {"horizontal", [](System& s, Params& p) { s.add_horizontal(p.line(0, 0, 4, 3), 1); }},
      {"vertical", [](System& s, Params& p) { s.add_vertical(p.line(0, 0, 4, 3), 1); }},
      {"parallel",
       [](System& s, Params& p) { s.add_parallel(p.line(0, 0, 4, 3), p.line(1, 1, 2, 5), 1); }},
      {"perpendicular",
       [](System& s, Params& p) {
         s.add_perpendicular(p.line(0, 0, 4, 3), p.line(1, 1, 2, 5), 1);
       }},
      {"perpendicular through a shared point",
       [](System& s, Params& p) {
         // Both directions start at a.p1, so the same two pointers are handed over twice and their
         // partials have to be added up.
         const Line a = p.line(0, 0, 4, 3);
         s.add_perpendicular(a.p1, a.p2, a.p1, p.point(-2, 5), 1);
       }},
      {"equal length",
       [](System& s, Params& p) { s.add_equal_length(p.line(0, 0, 4, 3), p.line(1, 1, 2, 5), 1); }},
      {"equal radius",
       [](System& s, Params& p) {
         s.add_equal_radius(p.circle(0, 0, 2), p.arc(1, 1, 3, 0, 1), 1);
       }},
      {"point on line",
       [](System& s, Params& p) { s.add_point_on_line(p.point(1, 4), p.line(0, 0, 4, 3), 1); }},
      {"point on circle",
       [](System& s, Params& p) { s.add_point_on_circle(p.point(1, 4), p.circle(0, 0, 2), 1); }},
      {"symmetric about a line",
       [](System& s, Params& p) {
         s.add_symmetric(p.point(1, 4), p.point(3, -1), p.line(0, 0, 4, 3), 1);
       }},
      {"symmetric about a point",
       [](System& s, Params& p) {
         s.add_symmetric(p.point(1, 4), p.point(3, -1), p.point(2, 2), 1);
       }},
      {"distance",
       [](System& s, Params& p) { s.add_distance(p.point(1, 4), p.point(3, -1), p.add(5), 1); }},
      {"point to line distance",
       [](System& s, Params& p) {
         s.add_point_line_distance(p.point(1, 4), p.line(0, 0, 4, 3), p.add(2), 1);
       }},
      {"bearing",
       [](System& s, Params& p) {
         s.add_point_point_angle(p.point(1, 4), p.point(3, -1), p.add(0.5), 1);
       },
       true},
      {"angle between lines",
       [](System& s, Params& p) {
         s.add_line_line_angle(p.line(0, 0, 4, 3), p.line(1, 1, 2, 5), p.add(0.5), 1);
       },
       true},
      {"coordinate x",
       [](System& s, Params& p) { s.add_coordinate_x(p.point(1, 4), p.add(2), 1); }},
      {"coordinate y",
       [](System& s, Params& p) { s.add_coordinate_y(p.point(1, 4), p.add(2), 1); }},
      {"line tangent to an arc",
       [](System& s, Params& p) { s.add_tangent(p.line(0, 0, 4, 3), p.arc(1, 5, 2, 0, 1), 1); }},
      {"circles touching outside",
       [](System& s, Params& p) { s.add_tangent(p.circle(0, 0, 2), p.circle(5, 0, 3), 1); }},
      {"circles touching inside",
       [](System& s, Params& p) { s.add_tangent(p.circle(0, 0, 5), p.circle(1, 0, 4), 1); }},
      {"point on an ellipse",
       [](System& s, Params& p) {
         s.add_point_on_ellipse(p.point(1, 4), p.ellipse(0, 0, 3, 1, 2), 1);
       }},
      {"line tangent to an ellipse",
       [](System& s, Params& p) {
         s.add_tangent(p.line(-5, 4, 6, 3), p.ellipse(0, 0, 3, 1, 2), 1);
       }},
      {"point on a rational cubic spline, past its ends too",
       [](System& s, Params& p) {
         // Added in a statement of its own so that it is the first number in storage, where the
         // test looks for the one to draw from the special range. Inside the call below, the order
         // in which arguments are evaluated is not fixed.
         double* u = p.add(1.5);
         s.add_point_on_spline(p.point(2, 2), rational_cubic(p), u, 1);
       },
       false, -0.5, 3.5},
      {"point on a closed quadratic spline, round and round",
       [](System& s, Params& p) {
         // No range is given, so the parameter comes from -10 to 10, which is four periods of 5
         // and includes negative values.
         double* u = p.add(1.5);
         s.add_point_on_spline(p.point(2, 2), periodic_quadratic(p), u, 1);
       }},
      {"turn from a line to an arc",
       [](System& s, Params& p) {
         const Arc arc = p.arc(1, 5, 2, 0, 1);
         s.add_angle_via_point(p.line(0, 0, 4, 3), arc, arc.start, p.add(0), 1);
       },
       true},
      {"turn from an arc to an arc",
       [](System& s, Params& p) {
         // The vertex is a point of its own, tied to neither arc, so the turn is measured away
         // from their ends.
         const Arc arc = p.arc(1, 5, 2, 0, 1);
         s.add_angle_via_point(arc, p.arc(-2, 1, 3, 2, 3), p.point(2, 3), p.add(0), 1);
       },
       true},
      {"turn from a line to a spline's start",
       [](System& s, Params& p) {
         const BSpline b = rational_cubic(p);
         s.add_angle_via_point(p.line(-4, 1, 0, 0), Curve(b, End::start), b.start, p.add(0), 1);
       },
       true},
      {"turn from a spline's end to an arc",
       [](System& s, Params& p) {
         const BSpline b = rational_cubic(p);
         s.add_angle_via_point(Curve(b, End::end), p.arc(8, 3, 3, 4, 5), b.end, p.add(0), 1);
       },
       true},
      {"turn from a spline's end to another's start",
       [](System& s, Params& p) {
         const BSpline b = rational_cubic(p);
         // Four poles of degree 2 give knots 0, 1, 2 with multiplicities 3, 1, 3.
         const BSpline c = p.clamped_spline({8, 0, 9, 1, 11, 0, 12, 3}, 2);
         s.add_angle_via_point(Curve(b, End::end), Curve(c, End::start), c.start, p.add(0), 1);
       },
       true},
  };

  // A fixed seed repeats the same states from run to run, so a failure can be reproduced from its
  // case name and state number.
  std::mt19937_64 random(20240613);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::uniform_real_distribution<double> offset(-1.0, 1.0);
  for (const GradientCase& gradient_case : cases) {
    SCOPED_TRACE(gradient_case.name);
    System system;
    Params params;
    gradient_case.build(system, params);
    // Only constraint 0 is examined below; a builder that added a second one would leave it
    // untested.
    ASSERT_EQ(system.constraint_count(), 1u);
    const Constraint& c = system.constraint(0);
    // The numbers given to the builders are overwritten here. They can matter only through what
    // the add call itself read from them.
    for (int state = 0; state < 20; ++state) {
      for (double* value : params.all()) *value = coordinate(random);
      if (gradient_case.first_low < gradient_case.first_high) {
        *params.all().front() = std::uniform_real_distribution<double>(
            gradient_case.first_low, gradient_case.first_high)(random);
      }
      // With a residual that falls one for one as its target rises, adding r - o to the target
      // leaves the residual at o. For r = 2.5 and o = 0.4 the target rises by 2.1 and the residual
      // becomes 0.4, so a nudge cannot carry it over the jump.
      if (gradient_case.wrapped) {
        // Keep a wrapped angle residual away from its jump at +-pi.
        *c.params().back() += residuals_of(c)[0] - offset(random);
      }
      // Goes through all stored numbers, not just those the constraint names. For an unnamed one
      // the analytic sum is 0, so the residuals must not react to it.
      for (double* param : params.all()) {
        const double saved = *param;
        // The step grows with the value, 1e-5 at 10, and stays at 1e-6 below 1, so the difference
        // is not lost in rounding.
        const double h = 1e-6 * std::max(1.0, std::abs(saved));
        *param = saved + h;
        const std::vector<double> up = residuals_of(c);
        *param = saved - h;
        const std::vector<double> down = residuals_of(c);
        *param = saved;
        // Taken after the number is restored, at the midpoint of the two samples.
        const std::vector<double> analytic = analytic_partials(c, param);
        for (std::size_t row = 0; row < c.rows(); ++row) {
          const double numeric = (up[row] - down[row]) / (2.0 * h);
          // The tolerance is absolute for slopes up to 1 and relative above: a slope of 50 may be
          // off by 5e-5.
          EXPECT_NEAR(analytic[row], numeric, 1e-6 * std::max(1.0, std::abs(numeric)))
              << "state " << state << ", row " << row;
        }
      }
    }
  }
}

// A row that claims not to use a number must not change with it: the sparsity and the split
// into independent parts are built from those claims.
TEST(Gradients, RowsDependOnlyOnWhatTheyClaim) {
  Params params;
  System system;
  system.add_arc_rules(params.arc(1, 2, 3, 0.3, 2.0), 0);
  system.add_coincident(params.point(0, 0), params.point(1, 1), 1);
  system.add_symmetric(params.point(1, 4), params.point(3, -1), params.point(2, 2), 1);
  system.add_point_on_spline(params.point(2, 2), rational_cubic(params), params.add(1.5), 1);
  for (std::size_t index = 0; index < system.constraint_count(); ++index) {
    const Constraint& c = system.constraint(index);
    for (std::size_t slot = 0; slot < c.params().size(); ++slot) {
      // Sampled afresh for each slot, because adding and then subtracting 0.37 may leave a
      // rounding error behind that must not enter the comparison.
      const std::vector<double> before = residuals_of(c);
      *c.params()[slot] += 0.37;
      const std::vector<double> after = residuals_of(c);
      *c.params()[slot] -= 0.37;
      for (std::size_t row = 0; row < c.rows(); ++row) {
        if (!c.row_uses(row, slot)) {
          // Exact equality is right here, since a number that is not read cannot change even the
          // last bit. The check runs one way only: a row that claims a number yet ignores it still
          // passes.
          EXPECT_EQ(before[row], after[row]) << index << " " << row << " " << slot;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::sketch::gcs
