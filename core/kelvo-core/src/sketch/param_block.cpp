// The block and the sketch's side of it: counting, the starting spline parameters and writing a
// solution back.
#include "param_block.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "fit_spline.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// A curve of a kind the solver does not know takes no part, whatever its list holds.
std::size_t solver_parameter_count(const SketchCurve& curve) {
  return curve.kind >= CurveKind::point && curve.kind <= CurveKind::spline ? curve.params.size() : 0;
}

}  // namespace

ParamBlock::ParamBlock(std::uint64_t capacity) : capacity_(capacity) {
  // The only allocation the block makes for its values; later appends stay within it, so base_ and
  // the addresses from add remain valid.
  values_.reserve(capacity);
  base_ = values_.data();
}

// The moved-from block is left with capacity 0, so any later add on it throws instead of
// allocating.
ParamBlock::ParamBlock(ParamBlock&& other) noexcept
    : values_(std::move(other.values_)), capacity_(std::exchange(other.capacity_, 0)),
      base_(std::exchange(other.base_, nullptr)) {}

ParamBlock& ParamBlock::operator=(ParamBlock&& other) noexcept {
  // Without this, assigning a block to itself would clear its own capacity and base.
  if (this == &other) return *this;
  values_ = std::move(other.values_);
  capacity_ = std::exchange(other.capacity_, 0);
  base_ = std::exchange(other.base_, nullptr);
  return *this;
}

double* ParamBlock::add(double value) {
  // Checked against the requested capacity, not the vector's own, which may be larger.
  if (values_.size() >= capacity_) {
    throw std::length_error("kelvo::sketch::ParamBlock: refused to grow past its reserved capacity of " +
                            std::to_string(capacity_) +
                            " parameters. Growing would reallocate the block and dangle every pointer the solver "
                            "holds; size the block from Sketch::parameter_count() instead.");
  }
  if (!std::isfinite(value)) {
    throw std::invalid_argument("kelvo::sketch::ParamBlock: parameter " + std::to_string(values_.size()) +
                                " is not finite. The solver takes finite numbers only; refuse the geometry before "
                                "building a block from it.");
  }
  values_.push_back(value);
  return &values_.back();
}

std::vector<double*> ParamBlock::pointers() {
  std::vector<double*> out;
  out.reserve(values_.size());
  for (double& value : values_) out.push_back(&value);
  return out;
}

std::size_t Sketch::geometry_parameter_count() const {
  std::size_t count = 0;
  for (const SketchCurve& curve : curves) count += solver_parameter_count(curve);
  return count;
}

// Must count the same constraints that auxiliary_parameters gives values for, or the size check in
// write_back fails.
std::size_t Sketch::auxiliary_parameter_count() const {
  std::size_t count = 0;
  for (const SketchConstraint& constraint : constraints) {
    if (needs_auxiliary_parameter(constraint.kind)) ++count;
  }
  return count;
}

std::size_t Sketch::parameter_count() const { return geometry_parameter_count() + auxiliary_parameter_count(); }

std::vector<double> Sketch::auxiliary_parameters() const {
  std::vector<double> values;
  for (const SketchConstraint& constraint : constraints) {
    if (!needs_auxiliary_parameter(constraint.kind)) continue;
    // Fallback when the constraint names no spline with two knots. A value is still added, so
    // later constraints keep their positions.
    double value = 0.5;
    const SketchCurve* spline = constraint.curves.empty() ? nullptr : find_curve(constraint.curves.front());
    if (spline && spline->spline && spline_knot_count(*spline) >= 2) {
      // Starts in the middle of the knot range: knots running from 0 to 3 give 1.5.
      value = (spline_knot(*spline, 0) + spline_knot(*spline, spline_knot_count(*spline) - 1)) / 2.0;
    }
    values.push_back(value);
  }
  return values;
}

// Copies the solved geometry values into the curves. The auxiliary values after them count towards
// the expected size but are neither checked nor stored.
void Sketch::write_back(const ParamBlock& block) {
  const std::size_t geometry = geometry_parameter_count();
  const std::size_t auxiliary = auxiliary_parameter_count();
  const std::vector<double>& values = block.values();
  if (values.size() != geometry + auxiliary) {
    throw std::invalid_argument(
        "kelvo::sketch::Sketch::write_back: the block holds " + std::to_string(values.size()) +
        " parameters but this sketch needs " + std::to_string(geometry + auxiliary) + " (" + std::to_string(geometry) +
        " for its geometry and " + std::to_string(auxiliary) +
        " for its constraints). Writing back a block built from different geometry would scramble the sketch "
        "without saying so.");
  }
  // Checked whole before anything is written, so a refused block leaves the sketch as it was.
  for (std::size_t i = 0; i < geometry; ++i) {
    if (!std::isfinite(values[i])) {
      throw std::invalid_argument("kelvo::sketch::Sketch::write_back: parameter " + std::to_string(i) +
                                  " of the block is not finite. A sketch holds finite numbers only; write back only "
                                  "a solution the solver reported as solved.");
    }
  }
  // Runs on across all curves, so the block must have been filled in the same curve order.
  std::size_t i = 0;
  for (SketchCurve& curve : curves) {
    // A curve of an unknown kind may still hold parameters; skipping it keeps the index in step
    // with the count.
    if (solver_parameter_count(curve) == 0) continue;
    bool changed = false;
    for (double& param : curve.params) {
      const double solved = values[i++];
      // A NaN never equals anything, so one on either side counts as a change.
      if (!(solved == param)) changed = true;
      param = solved;
    }
    // An unchanged spline keeps its fit data exactly, without rounding from a fresh evaluation.
    if (changed) refresh_fit_data(curve);
  }
}

void refresh_fit_data(SketchCurve& curve) {
  if (curve.kind != CurveKind::spline || !curve.spline) return;
  SplineData& data = *curve.spline;
  const std::size_t k = data.fit_parameters.size();
  // Needs one x, y pair for each fit parameter.
  if (k < 1 || data.fit_points.size() != 2 * k) return;
  for (std::size_t i = 0; i < k; ++i) {
    // All points are updated before any handle, because natural_speed reads them below.
    const Vec2 fit = spline_evaluate(curve, data.fit_parameters[i]).point;
    data.fit_points[2 * i] = fit.x;
    data.fit_points[2 * i + 1] = fit.y;
  }
  const std::vector<double>& t = data.fit_parameters;
  for (FitTangent& handle : data.fit_tangents) {
    const std::size_t a = handle.index;
    if (a >= k) continue;
    // A handle's length is a multiple of the speed its neighbours' chords suggest.
    const double speed = natural_speed(data.fit_points, t, a);
    // Also skips a NaN speed; the handle then keeps its old tangent and curvature.
    if (!(speed > 0.0)) continue;
    const SplineEvaluation at = spline_evaluate(curve, t[a]);
    // The inverse of that scaling: a derivative of (6, 0) at speed 3 gives the tangent (2, 0).
    handle.tangent = {at.first.x / speed, at.first.y / speed};
    const double d = std::hypot(at.first.x, at.first.y);
    if (handle.curvature && d > 0.0) {
      // Signed curvature, positive for a left turn: first (2, 0) and second (0, 4) give 8 / 8 = 1.
      // A handle without a curvature does not gain one, and a zero derivative leaves the old
      // value.
      handle.curvature = (at.first.x * at.second.y - at.first.y * at.second.x) / (d * d * d);
    }
  }
}

}  // namespace kelvo::sketch
