#pragma once
// The curves a drawing is made of, as the file writers take them: exact 2-D geometry in
// millimetres, y up, angles in radians, each with the pen it is drawn with. Whoever holds curves of
// its own kind (a sketch, a flat pattern, a sheet of views) hands them over in this form, so the
// writers know nothing of where a curve came from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::plot {

enum class CurveKind : std::uint8_t { point = 0, line = 1, circle = 2, arc = 3, ellipse = 4, spline = 5 };

// What a curve is drawn for: the outline itself or a guide beside it. A DXF puts each on a layer of
// its own ("0", "CONSTRUCTION", "CENTERLINE"), an SVG in a group of its own.
enum class Pen : std::uint8_t { outline = 0, construction = 1, centerline = 2 };

// A B-spline by its poles and its whole knot list, each knot as often as its multiplicity. An open
// spline has as many knots as poles plus degree plus one. A closed one is unrolled: its knots run
// over (knots - degree - 1) poles taken round the pole list from the first, so that every span of
// the period has its poles.
struct Spline {
  std::int32_t degree = 0;
  bool periodic = false;
  std::vector<Vec2> poles;
  std::vector<double> weights;  // one per pole, all 1 for a polynomial spline
  std::vector<double> knots;

  bool operator==(const Spline&) const = default;
};

// Fields that do not belong to the kind are zero or empty.
struct Curve {
  CurveKind kind = CurveKind::point;
  Pen pen = Pen::outline;
  std::uint64_t number = 0;  // the caller's number for the curve, which a refusal names
  Vec2 start{};              // a point's place, a line's start
  Vec2 end{};                // a line's end
  Vec2 center{};             // circle, arc, ellipse
  double radius = 0.0;       // circle, arc; an ellipse's major radius
  double start_angle = 0.0;  // arc, counter-clockwise to the end angle; equal angles are a full turn
  double end_angle = 0.0;    // arc
  double minor_radius = 0.0;  // ellipse
  Vec2 major_axis{};          // ellipse: the major axis's direction, of any length; zero lies along x
  std::optional<Spline> spline;  // none: a spline record that carries nothing to draw

  bool operator==(const Curve&) const = default;
};

// Named layers of curves; an empty name is layer "0".
struct CurveLayer {
  std::string name;
  std::vector<Curve> curves;
};

// The major axis's angle from x, in [0, pi) (an axis has no sense), 0 for a zero axis.
double ellipse_rotation(Vec2 major_axis);

// An axis-aligned box on the page; empty (not valid) until the first point goes in.
struct PageBox {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  bool valid = false;

  void add(double x, double y);
  bool operator==(const PageBox&) const = default;
};
// An arc by its ends and the quarter points inside its sweep, from the angles.
void add_arc_bounds(PageBox& box, Vec2 center, double radius, double start_angle, double end_angle);
// An ellipse exactly.
void add_ellipse_bounds(PageBox& box, Vec2 center, double major, double minor, double rotation);
// Every kind; a spline by its control polygon, which holds the curve.
void add_curve_bounds(const Curve& curve, PageBox& box);

}  // namespace kelvo::plot
