#pragma once
// A constraint system over numbers the caller owns. Build one per attempt: add constraints, name
// the unknowns (every other number is a constant), then diagnose at the current values and solve.
//
// Independent parts (sets of unknowns no constraint joins) are diagnosed and solved apart. A
// solve writes trial values into the caller's storage; when it fails, every unknown gets its
// starting value back. Numbers that are not finite never enter the arithmetic: a diagnosis is
// then not made and a solve reports `invalid` without touching anything.
#include <cstddef>
#include <memory>
#include <vector>

#include "sketch/solver/constraint.hpp"
#include "sketch/solver/geometry.hpp"

namespace kelvo::sketch::gcs {

// True: a program that can call this links the solver.
bool available();

enum class Status : int {
  success = 0,    // every row within tolerance::kSolved
  converged = 1,  // every row within tolerance::kConverged
  failed = 2,
  invalid = 3,  // a number was not finite
};

enum class Algorithm { dog_leg, levenberg_marquardt, bfgs };

// Whether a failed method hands over to the others (in the order above, from the same start).
enum class Fallback { others, none };

// The turn from a's direction of travel at p to b's, in (-pi, pi] (see Curve).
double angle_via_point(const Curve& a, const Curve& b, Point p);

class System {
public:
  System();
  ~System();
  System(System&&) noexcept;
  System& operator=(System&&) noexcept;
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Takes ownership. Every adder below builds one constraint and hands it here.
  void add(std::unique_ptr<Constraint> constraint);

  // Residuals are listed with each adder; d = p2 - p1 of a line, angles wrapped into (-pi, pi].
  // Adders that take a `k` read it at every evaluation, so it may point at a constant.

  // start - (c + r (cos a0, sin a0)) and end - (c + r (cos a1, sin a1)): four rows.
  void add_arc_rules(const Arc& arc, Tag tag = 0);
  // a - b.
  void add_equal(double* a, double* b, Tag tag, Scale scale = Scale::length);
  // b - a - k.
  void add_difference(double* a, double* b, double* k, Tag tag, Scale scale = Scale::length);
  // q - p: two rows.
  void add_coincident(Point p, Point q, Tag tag);
  // p2.y - p1.y and p2.x - p1.x.
  void add_horizontal(const Line& line, Tag tag);
  void add_vertical(const Line& line, Tag tag);
  // cross(d1, d2) / (|d1| |d2|) and dot(d1, d2) / (|d1| |d2|). The four-point form takes the
  // directions b - a and d - c.
  void add_parallel(const Line& l1, const Line& l2, Tag tag);
  void add_perpendicular(const Line& l1, const Line& l2, Tag tag);
  void add_perpendicular(Point a, Point b, Point c, Point d, Tag tag);
  // |d1| - |d2|; r1 - r2 (an arc passes as its circle).
  void add_equal_length(const Line& l1, const Line& l2, Tag tag);
  void add_equal_radius(const Circle& c1, const Circle& c2, Tag tag);
  // cross(p - p1, d) / |d|, signed.
  void add_point_on_line(Point p, const Line& line, Tag tag);
  // |p - c| - r; an arc passes as its whole circle.
  void add_point_on_circle(Point p, const Circle& circle, Tag tag);
  // About a line: the midpoint m = (p + q) / 2 on the line, cross(m - p1, d) / |d|, and q - p
  // across it, dot(q - p, d) / |d|. About a point m: (p + q) / 2 - m. Two rows each.
  void add_symmetric(Point p, Point q, const Line& line, Tag tag);
  void add_symmetric(Point p, Point q, Point m, Tag tag);
  // |q - p| - k.
  void add_distance(Point p, Point q, double* k, Tag tag);
  // |cross(p - p1, d)| / |d| - k.
  void add_point_line_distance(Point p, const Line& line, double* k, Tag tag);
  // wrap(atan2(q - p) - k): the bearing from p to q.
  void add_point_point_angle(Point p, Point q, double* k, Tag tag);
  // wrap(angle from d1 to d2 - k).
  void add_line_line_angle(const Line& l1, const Line& l2, double* k, Tag tag);
  // p.x - k and p.y - k.
  void add_coordinate_x(Point p, double* k, Tag tag);
  void add_coordinate_y(Point p, double* k, Tag tag);
  // A line touching a circle or arc: |cross(c - p1, d)| / |d| - r.
  void add_tangent(const Line& line, const Circle& circle, Tag tag);
  // Two circles or arcs: |c1 - c2| - (r1 + r2) when they touch from outside, |c1 - c2| - |r1 - r2|
  // from inside; the one nearer the current values is chosen here and kept.
  void add_tangent(const Circle& c1, const Circle& c2, Tag tag);
  // |p - f1| + |p - f2| - 2a, a the major radius: the point's distances to the two foci.
  void add_point_on_ellipse(Point p, const Ellipse& ellipse, Tag tag);
  // A line touching an ellipse: |f2 - f1'| - 2a, f1' the mirror image of focus 1 in the line.
  void add_tangent(const Line& line, const Ellipse& ellipse, Tag tag);
  // p - B(u), two rows; u is a number like any other, usually an unknown. B is rational. Its
  // weights and knots are read here, once, so the caller holds them fixed (the spline rules
  // do). Past either end of an open spline's knot range B carries on as the polynomial of its end
  // span, so a solved u may lie a little outside and the caller can tell; a periodic spline takes
  // u round its period. Throws invalid_argument when the spline's counts do not make a spline.
  void add_point_on_spline(Point p, const BSpline& spline, double* u, Tag tag);
  // wrap(turn from a's direction of travel at p to b's - k). A smooth join holds k at 0 or pi,
  // whichever angle_via_point is nearer at the start.
  void add_angle_via_point(const Curve& a, const Curve& b, Point p, double* k, Tag tag);

  // Every number not named here is a constant. Repeats count once.
  void declare_unknowns(std::vector<double*> unknowns);

  // Splits the system into its independent parts. diagnose() and solve() call it when the
  // constraints or unknowns changed since; calling it first keeps that cost out of them.
  void init_solution();

  // Rank, degrees of freedom, free unknowns, and the constraints that conflict or add nothing,
  // all at the current values, which it leaves as they were.
  void diagnose();

  Status solve(Algorithm algorithm = Algorithm::dog_leg, Fallback fallback = Fallback::others);

  // The solved values are already in the caller's storage; kept for the shape of the calls.
  void apply_solution() {}

  // Read-outs of the last diagnose(). Until one succeeds, dof() is -1 and the lists are empty.
  bool has_diagnosis() const;
  int dof() const;
  // Unknowns that can still move, in the order they were declared.
  std::vector<double*> free_parameters() const;
  // Tags in ascending order, each once. A conflicting tag is never also listed as redundant; a
  // tag is redundant when every one of its rows adds nothing, partially redundant when only some
  // of them do.
  std::vector<Tag> conflicting_tags() const;
  std::vector<Tag> redundant_tags() const;
  std::vector<Tag> partially_redundant_tags() const;

  std::size_t constraint_count() const;
  const Constraint& constraint(std::size_t index) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::sketch::gcs
