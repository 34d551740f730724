#pragma once
// The bridge between a sketch and the constraint solver: one sketch becomes one solver problem.
// Every curve is mirrored as solver geometry whose numbers live in a parameter block, the internal
// rules that keep arcs and splines consistent go in first, then the sketch's constraints one by
// one, and finally the numbers that may move are named.
//
// A model and the System built on it live for one solve attempt and are thrown away; the bridge
// never changes the sketch (solved values reach it only through Sketch::write_back).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "param_block.hpp"
#include "sketch/sketch.hpp"
#include "sketch/solver/geometry.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::sketch {

using CurveNumbers = std::set<std::uint64_t>;

// Lists of curve or constraint numbers are short and kept in the order they were given.
inline bool lists_number(const std::vector<std::uint64_t>& numbers, std::uint64_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}
using ConstraintNumbers = std::set<std::uint64_t>;

// Where a curve's solver object is: the list its kind chooses, and the position in it.
struct CurveSlot {
  CurveKind kind = CurveKind::point;
  std::size_t index = 0;
};

// The block slot holding the spline parameter a pointOnSpline constraint's point sits at.
struct AuxiliarySlot {
  std::uint64_t constraint = 0;
  double* param = nullptr;
};

// Every pointer a solver object or constraint holds points into `params` or `constants`, neither
// of which ever moves a value once it is in: the block is sized exactly up front, the geometry
// lists are reserved to the curve count, and constants live in a deque. The model must outlive
// the System built on it; moving the model keeps every address.
struct SolverModel {
  ParamBlock params{0};
  std::vector<std::size_t> curve_ends;  // curve i owns [curve_ends[i-1], curve_ends[i])
  std::vector<gcs::Point> points;
  std::vector<gcs::Line> lines;
  std::vector<gcs::Circle> circles;
  std::vector<gcs::Arc> arcs;
  std::vector<gcs::Ellipse> ellipses;
  std::vector<gcs::BSpline> splines;
  std::unordered_map<std::uint64_t, CurveSlot> curve_map;  // looked up only, never walked
  std::deque<double> constants;
  std::vector<AuxiliarySlot> auxiliary;

  // By curve number; the caller knows the kind. A number the model does not hold throws
  // out_of_range.
  const gcs::Line& line_of(std::uint64_t curve) const;
  const gcs::Circle& circle_of(std::uint64_t curve) const;
  const gcs::Arc& arc_of(std::uint64_t curve) const;
  const gcs::Ellipse& ellipse_of(std::uint64_t curve) const;
  const gcs::BSpline& spline_of(std::uint64_t curve) const;
  // A circle or an arc as its circle, whichever the curve is; an arc's radius and centre are the
  // same numbers either way.
  gcs::Circle round_of(std::uint64_t curve) const;
  // The curve as a direction of travel at the end the operand names. None for a point, an
  // ellipse or a periodic spline, which have no such direction: the bridge never takes one curve
  // kind for another.
  std::optional<gcs::Curve> curve_of(const PointRef& operand) const;
  // The point an operand names: a line's center is its end, a spline's its start.
  gcs::Point point_of(const PointRef& operand) const;
  // A slot holding a fixed number a constraint points at.
  double* constant(double value);
  // The block range of the curve at sketch position i.
  std::pair<std::size_t, std::size_t> curve_range(std::size_t i) const;
};

SolverModel build_solver_model(const Sketch& sketch);

// The curves of a constraint's point operands in order, then its curve operands, each once.
std::vector<std::uint64_t> constraint_curves(const SketchConstraint& constraint);

// Adds the internal rules and the chosen constraints of the sketch to a new System, names the
// unknowns and prepares it for solving. Left out: non-driving constraints, the excluded ones and,
// with `within`, every constraint naming a curve outside it. Held still: projected curves, the
// frozen ones and, with `within`, every curve outside it.
void setup_system(gcs::System& system, SolverModel& model, const Sketch& sketch, const ConstraintNumbers& excluded,
                  const CurveNumbers& frozen, const std::optional<CurveNumbers>& within);

// The solver constraints of one sketch constraint, tagged with its number plus one. Tag 0 is
// kept for the internal rules, which a diagnosis never reports.
void solve(gcs::System& system, SolverModel& model, const Sketch& sketch, const SketchConstraint& constraint);

// Where two curves (lines, arcs or open splines) meet end to end: the first coincident joining an
// end of each, else the first pair of ends within 1e-7. The operand on `a` comes first.
std::optional<std::pair<PointRef, PointRef>> find_tangent_joint(const Sketch& sketch, std::uint64_t a,
                                                                std::uint64_t b);

// The tag of a sketch constraint's solver constraints, and back.
inline gcs::Tag constraint_tag(std::uint64_t constraint) { return constraint + 1; }

}  // namespace kelvo::sketch
