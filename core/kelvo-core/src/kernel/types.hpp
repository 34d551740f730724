#pragma once
// Plain geometric values the kernel exchanges with the rest of the core (millimetres, radians).
#include <array>
#include <cstdint>
#include <vector>

namespace kelvo::kernel {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;
// xmin, ymin, zmin, xmax, ymax, zmax; all zero stands for no box.
using Box = std::array<double, 6>;

// A plane: origin, X axis, Y axis and normal, twelve doubles in that order. 2-D coordinates are
// measured from the origin along X and Y.
struct PlaneFrame {
  Vec3 origin{};
  Vec3 x_axis{};
  Vec3 y_axis{};
  Vec3 normal{};
};

// An axis with two reference directions, for angles measured about the axis.
struct AxisFrame {
  Vec3 origin{};
  Vec3 axis{};
  Vec3 first_reference{};
  Vec3 second_reference{};
};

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
