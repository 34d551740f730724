#pragma once
// A spline's first derivative sampled many times over, most samples in the span the last one fell
// in (the quadrature nodes of a length).
#include <array>
#include <cstddef>
#include <vector>

#include "sketch/spline.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

// Keeps the control points of the last span and the first-derivative net over it, so a sample in
// the same span is one de Boor pass over both nets and no allocation. first(u) of a rational
// spline is spline_evaluate(curve, u).first bit for bit: the same points, the same operations in
// the same order; the point it needs is worked out, the second derivative a length never reads is
// not. A spline whose weights are all 1 needs no point: its derivative is the derivative net's
// point alone, within a rounding of what the quotient of the full evaluation gives.
class SplineSampler {
public:
  explicit SplineSampler(const SketchCurve& curve);

  Vec2 first(double u);
  const std::vector<double>& flat_knots() const { return knots_; }

private:
  static constexpr std::size_t kNoSpan = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNetSize = static_cast<std::size_t>(kMaxSplineDegree) + 1;

  HomogeneousPoint control(std::size_t i) const;

  const SketchCurve& curve_;
  std::vector<double> knots_;
  std::size_t poles_ = 0;
  std::size_t degree_ = 0;
  std::size_t last_ = 0;  // the knot index the range ends at
  bool evaluates_ = false;
  bool rational_ = false;  // some weight is not 1
  std::size_t span_ = kNoSpan;
  std::array<HomogeneousPoint, kNetSize> points_{};
  std::array<HomogeneousPoint, kNetSize> first_net_{};
  // De Boor's scratch, kept so that no sample clears it.
  std::array<HomogeneousPoint, kNetSize> work_{};
  std::array<HomogeneousPoint, kNetSize> first_work_{};
};

}  // namespace kelvo::sketch
