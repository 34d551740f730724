#pragma once
// What interpolate_spline is built from: the B-spline basis over a flattened knot vector, the
// tangent-handle check and system, and the closed (periodic) system. Pure arithmetic on the
// arguments; none of it reads a sketch.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sketch/shape.hpp"

namespace kelvo::sketch {

// ---- basis over a flattened knot vector (every knot repeated by its multiplicity) ----------

// The span s, p <= s <= n - 1, with t[s] <= u < t[s + 1]; n - 1 from the last knot of the range
// on, p below the range (a binary search would never end there).
std::size_t find_span(double u, std::uint32_t p, std::size_t n, std::span<const double> t);

// The d + 1 degree-d basis values not zero in span s; value k belongs to pole s - d + k.
std::vector<double> basis_functions(double u, std::size_t s, std::uint32_t d, std::span<const double> t);
// The same values written to values[0..d], for a caller that keeps many rows in one buffer.
void basis_functions_into(double u, std::size_t s, std::uint32_t d, std::span<const double> t, double* values);

// The d + 1 derivatives of the degree-d basis at span s, from the d values of degree d - 1 there.
std::vector<double> basis_derivative(std::span<const double> lower, std::size_t s, std::span<const double> t,
                                     std::uint32_t d);

struct CompressedKnots {
  std::vector<double> knots;  // distinct, ascending
  std::vector<std::uint32_t> multiplicities;
};
// Equal means bit-equal: knots one rounding apart stay two knots.
CompressedKnots compress_knots(std::span<const double> t);

// ---- shared by the three paths -------------------------------------------------------------

// Centripetal fit parameters: each step weighted by the square root of its chord. Open: one per
// point, 0 .. 1. Closed: one more, the first point reached again at 1. Refuses neighbours closer
// than the smallest feature and steps that rounding swallows. Needs two points, three when closed.
SketchError centripetal_parameters(std::span<const Vec2> points, bool closed, std::vector<double>& u);

// The clamped knot vector by averaging: p + 1 zeros, the mean of each run of p parameters after
// the first, p + 1 ones; one knot per parameter plus p + 1, flattened.
std::vector<double> averaged_knots(std::span<const double> parameters, std::size_t p);

// Appends the finished curve: poles, unit weights, distinct knots, and the fit data it came from.
void push_fit_spline(BuiltShape& shape, const FitSplineInput& input, std::span<const Vec2> poles,
                     const CompressedKnots& knots, std::vector<double> fit_parameters,
                     std::vector<FitTangent> handles);

// One row of a linear system: its values from column `first` on; every other column is zero.
struct BandRow {
  std::size_t first = 0;
  std::vector<double> values;
};

// Gaussian elimination without row exchanges, then back substitution, with the x and y
// right-hand sides together in `rhs`, which becomes the solution. Row j is eliminated under pivot
// k only while its first column is at most k, so first columns must not descend down the rows;
// a row widens as elimination fills it in. Outside its stored values a row holds exact zeros,
// which the full sweep would only subtract, so this is the full matrix's arithmetic. False at a
// pivot or diagonal that is exactly 0.
bool solve_without_pivoting(std::vector<BandRow>& rows, std::vector<Vec2>& rhs);

// One row of a linear system that may hold values anywhere: its (column, value) pairs in rising
// column order; every other column is an exact zero.
struct SparseRow {
  std::vector<std::pair<std::size_t, double>> entries;
};

// The same elimination and back substitution as `solve_without_pivoting`, operation for operation
// on the values it stores, for rows that reach past a band: a closed spline's rows wrap into the
// matrix's corners. Work follows the stored values and their fill-in, so a band with wrapped
// corners solves in time linear in its rows where the full sweep is quadratic.
bool solve_sparse_without_pivoting(std::vector<SparseRow>& rows, std::vector<Vec2>& rhs);

// ---- tangent handles -----------------------------------------------------------------------

// Copies the handles into `sorted`, sorted by fit point, and checks them; the refusal names the
// lowest offending fit point.
SketchError check_fit_tangents(const FitSplineInput& input, std::vector<FitTangent>& sorted);

// The curve's speed at fit point j as its chords to the neighbours suggest (plain chord lengths
// over the parameter step). `points` holds x and y interleaved; 0 when the lists do not match or j
// is out of range.
double natural_speed(std::span<const double> points, std::span<const double> u, std::size_t j);

// The open spline through the points with a derivative row per handle and a second-derivative
// row per curvature. `u` are the checked fit parameters, `sorted` the checked handles.
SketchError interpolate_with_tangents(const FitSplineInput& input, std::span<const double> u,
                                      const std::vector<FitTangent>& sorted, BuiltShape& shape);

// ---- closed splines ------------------------------------------------------------------------

SketchError closed_interpolation_refusal();
SketchError interpolate_closed_spline(const FitSplineInput& input, BuiltShape& shape);

}  // namespace kelvo::sketch
