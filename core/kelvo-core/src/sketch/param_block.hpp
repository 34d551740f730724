#pragma once
// The numbers a solve works on, at addresses that never move. The solver holds raw pointers into
// the block (every point, line and spline it is given points at its numbers), so the block reserves
// its whole capacity once and refuses to grow past it rather than reallocate under those pointers.
//
// Layout for a sketch: every curve's parameter list in curve order, then one spline parameter per
// pointOnSpline constraint in constraint order (Sketch::parameter_count in all).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

class ParamBlock {
public:
  // Reserves room for exactly `capacity` values.
  explicit ParamBlock(std::uint64_t capacity);

  // A move hands the storage over whole, so every pointer handed out stays valid; a copy would
  // not, and there is none.
  ParamBlock(ParamBlock&& other) noexcept;
  ParamBlock& operator=(ParamBlock&& other) noexcept;
  ParamBlock(const ParamBlock&) = delete;
  ParamBlock& operator=(const ParamBlock&) = delete;

  // Appends a value and returns its address. Throws length_error past the capacity and
  // invalid_argument for a value that is not finite, appending nothing: no such number may reach
  // the solver.
  double* add(double value);
  // One pointer to each value, in order: the parameters handed to the solver.
  std::vector<double*> pointers();

  const std::vector<double>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }
  std::uint64_t capacity() const { return capacity_; }
  const double* base() const { return base_; }

private:
  std::vector<double> values_;
  std::uint64_t capacity_ = 0;
  double* base_ = nullptr;
};

// Brings a fit-point spline's fit points back onto its curve after its poles moved, and its tangent
// handles to the curve's new direction and curvature there. Anything else is left alone.
void refresh_fit_data(SketchCurve& curve);

}  // namespace kelvo::sketch
