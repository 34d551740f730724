#pragma once
// The kernel's own plain values (2-D curves) beside the geometric values every library shares.
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::kernel {

using kelvo::AxisFrame;
using kelvo::Box;
using kelvo::PlaneFrame;
using kelvo::Vec2;
using kelvo::Vec3;

enum class Curve2dKind : std::uint8_t { line = 0, circle = 1, arc = 2, ellipse = 3, spline = 4 };

// One 2-D curve segment in the coordinates of a plane frame.
struct Curve2d {
  Curve2dKind kind = Curve2dKind::line;
  // The segment runs in its own direction in its loop; wire builders reverse the edge otherwise.
  bool forward = true;
  Vec2 start{};  // line
  Vec2 end{};    // line
  Vec2 center{};  // circle, arc, ellipse
  double radius = 0.0;  // circle, arc; the major radius of an ellipse
  double minor_radius = 0.0;  // ellipse
  double rotation = 0.0;  // ellipse: the major axis's angle from X
  double start_angle = 0.0;  // arc, counter-clockwise
  double end_angle = 0.0;    // arc
  std::uint32_t degree = 0;  // spline
  bool periodic = false;
  std::vector<double> poles;  // x, y, x, y, ...
  std::vector<double> weights;  // one per pole
  std::vector<double> knots;
  std::vector<std::int32_t> multiplicities;  // one per knot
};

}  // namespace kelvo::kernel
