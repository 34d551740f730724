#pragma once
// Shape builders: pure functions that turn one drawing request into the curves and constraints of
// a shape, or refuse it. They read no sketch and keep nothing; the caller adds what they build, in
// the order they built it, because clients name a shape's pieces by position.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {

// One curve a shape adds. Params per kind: point x, y; line x1, y1, x2, y2; circle cx, cy, r; arc
// cx, cy, r, start, end (counter-clockwise, end > start); ellipse the sketch's ellipse record;
// spline poles, weights, distinct knots with `spline` beside them.
struct ShapeCurve {
  CurveKind kind = CurveKind::point;
  std::vector<double> params;
  bool construction = false;
  std::optional<SplineData> spline;

  bool operator==(const ShapeCurve&) const = default;
};

// A point operand by slot: slots below the shape's curve count are its own curves, the rest index
// `BuiltShape::referenced`.
struct ShapePoint {
  std::uint64_t slot = 0;
  PointSelector which = PointSelector::start;

  bool operator==(const ShapePoint&) const = default;
};

struct ShapeConstraint {
  ConstraintKind kind = ConstraintKind::coincident;
  std::vector<ShapePoint> points;
  std::vector<std::uint64_t> curves;
  double value = 0.0;
  bool driving = true;

  bool operator==(const ShapeConstraint&) const = default;
};

struct BuiltShape {
  std::vector<ShapeCurve> curves;
  std::vector<std::uint64_t> referenced;  // existing curve numbers, slot curves.size() + j
  std::vector<ShapeConstraint> constraints;
};

// ---- shared rules --------------------------------------------------------------------------

// A refusal of a shape's geometry: code "INVALID_ARGUMENT", hint id = message id + ".hint".
SketchError shape_refusal(MessageTemplate message, MessageTemplate hint, MessageArguments args);
// "0.000001 mm": the smallest feature as every `{minimum}` shows it.
std::string minimum_text();
// The same direction in [0, 2π), never -0.
double wrap_angle(double angle);

struct Circle2 {
  Vec2 centre;
  double radius = 0.0;
};
// The circle through three points; nothing when they are (nearly) collinear or it would be too
// small or too large to build.
std::optional<Circle2> circumcircle(Vec2 p1, Vec2 p2, Vec2 p3);
// Coincident constraints joining the end of slot i to the start of slot (i + 1) mod n.
void close_loop(BuiltShape& shape, std::uint64_t n);

// ---- arcs ----------------------------------------------------------------------------------

enum class ArcMode : std::int32_t { center_angles = 0, center_point = 1, three_point = 2, tangent = 3 };

struct ArcInput {
  ArcMode mode = ArcMode::center_angles;
  Vec2 center;
  double radius = 0.0;
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;
  Vec2 start;
  Vec2 end;
  Vec2 third;
  Vec2 fromPoint;
  Vec2 leaving;  // direction of travel out of the named end, any non-zero length
  std::uint64_t fromCurve = 0;
  std::int32_t fromWhich = 0;  // 0 start, 1 end
  bool construction = false;
};

struct TangentArc {
  Vec2 centre;
  double radius = 0.0;
  double startAngle = 0.0;
  double sweep = 0.0;
  bool startsAtPoint = true;  // counter-clockwise from the given point, else from the end
};
std::optional<TangentArc> tangent_arc(Vec2 point, Vec2 leaving, Vec2 end);

SketchError build_arc(const ArcInput& input, BuiltShape& shape);

// ---- circles -------------------------------------------------------------------------------

struct TangentCurve {
  bool isLine = true;
  Vec2 a;  // a line's start, a circle's centre
  Vec2 b;  // a line's end
  double radius = 0.0;
  std::uint64_t curve = 0;
};

enum class CircleMode : std::int32_t {
  center_radius = 0,
  two_point = 1,
  three_point = 2,
  two_tangent = 3,
  three_tangent = 4
};

struct CircleInput {
  CircleMode mode = CircleMode::center_radius;
  Vec2 center;
  double radius = 0.0;
  Vec2 start;
  Vec2 end;
  Vec2 third;
  std::vector<TangentCurve> tangents;
  Vec2 near;
  bool hasNear = false;
  bool construction = false;
};

SketchError build_circle(const CircleInput& input, BuiltShape& shape);

// ---- rectangles, polygons, slots -----------------------------------------------------------

enum class RectangleMode : std::int32_t { corner = 0, center = 1, three_point = 2 };
struct RectangleInput {
  RectangleMode mode = RectangleMode::corner;
  Vec2 start;
  Vec2 end;
  Vec2 center;
  Vec2 third;
  bool construction = false;
};

enum class PolygonMode : std::int32_t { inscribed = 0, circumscribed = 1 };
inline constexpr std::int32_t kMaxPolygonSides = 128;
struct PolygonInput {
  PolygonMode mode = PolygonMode::inscribed;
  Vec2 center;
  Vec2 reference;
  std::int32_t sides = 0;
  bool construction = false;
};

enum class SlotMode : std::int32_t { center_to_center = 0, overall = 1, center_point = 2, arc = 3 };
struct SlotInput {
  SlotMode mode = SlotMode::center_to_center;
  Vec2 start;
  Vec2 end;
  Vec2 center;
  double width = 0.0;
  double radius = 0.0;      // an arc slot's path radius, to its centreline
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;
  bool construction = false;
};

SketchError build_rectangle(const RectangleInput& input, BuiltShape& shape);
SketchError build_polygon(const PolygonInput& input, BuiltShape& shape);
SketchError build_slot(const SlotInput& input, BuiltShape& shape);

// ---- conics and ellipses -------------------------------------------------------------------

struct ConicInput {
  Vec2 start;
  Vec2 end;
  Vec2 apex;
  double rho = 0.5;
  bool construction = false;
};

enum class EllipseMode : std::int32_t { center = 0, three_point = 1 };
struct EllipseInput {
  EllipseMode mode = EllipseMode::center;
  Vec2 center;
  Vec2 axisPoint;
  double minorRadius = 0.0;
  Vec2 third;
  bool construction = false;
};

SketchError build_conic(const ConicInput& input, BuiltShape& shape);
SketchError build_ellipse(const EllipseInput& input, BuiltShape& shape);

// ---- control-point splines -----------------------------------------------------------------

struct ControlSplineInput {
  std::vector<Vec2> controlPoints;
  std::vector<double> weights;  // empty: 1 per pole
  std::uint32_t degree = 3;
  bool closed = false;
  bool construction = false;
};

// Uniform knots over n poles of degree p; false (lists untouched) when p = 0 or n < p + 1.
bool uniform_clamped_knots(std::uint64_t n, std::uint32_t p, std::vector<double>& knots,
                           std::vector<std::uint32_t>& multiplicities);
bool uniform_periodic_knots(std::uint64_t n, std::uint32_t p, std::vector<double>& knots,
                            std::vector<std::uint32_t>& multiplicities);

SketchError control_point_spline(const ControlSplineInput& input, BuiltShape& shape);

// ---- fit-point splines ---------------------------------------------------------------------

struct FitSplineInput {
  std::vector<Vec2> fitPoints;
  std::uint32_t degree = 3;
  bool closed = false;
  bool construction = false;
  std::vector<FitTangent> fitTangents;  // any order; the curve stores them sorted by fit point
};

// More fit points than this are refused before any system is built: the closed and handle paths
// solve dense systems, square in memory and cubic in time.
inline constexpr std::uint64_t kMaxFitPoints = 1000;

// The non-rational spline through every fit point in order: clamped when open, periodic when
// closed, with the handles as extra conditions. Appends exactly one curve, or refuses and appends
// nothing. An edited spline is re-made through here, so the same input gives the same curve.
SketchError interpolate_spline(const FitSplineInput& input, BuiltShape& shape);

}  // namespace kelvo::sketch
