#pragma once
// The point of view as the core holds it: its exact comparison, bearings kept in (-180, 180], the standard views, and the box of the model a camera
// frames with a fit.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/assembly.hpp"
#include "sketch/sketch.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::doc {

class Document;

// Every number compared exactly, so a camera holding a NaN equals none.
bool cameras_equal(const ViewCamera& a, const ViewCamera& b);
// The same bearing in (-180, 180]: -180 and 540 give 180, 190 gives -170.
double normalize_angle(double degrees);

struct NamedViewAngles {
  std::string_view name;
  double azimuth = 0.0;
  double elevation = 0.0;
};

// front, back, left, right, top, bottom (the axis views), then iso and home.
const std::array<NamedViewAngles, 8>& named_views();
// The row whose name is exactly this text (case-sensitive); nothing for any other text.
std::optional<NamedViewAngles> named_view_angles(std::string_view name);
bool is_axis_view(std::string_view name);

// An axis-aligned box that is empty until its first point.
struct Bounds3 {
  Vec3 min;
  Vec3 max;
  bool empty = true;

  void add(const Vec3& point);
  void add(const Box& box);
};

struct Bounds2 {
  Vec2 min;
  Vec2 max;
  bool empty = true;

  void add(const Vec2& point);
};

// The box of one sketch curve in its sketch's coordinates, from its kind's parameter list (a value
// the list does not hold reads as 0). A spline's box is that of its first `spline_poles` control
// points; with none known, of its start and end points.
Bounds2 sketch_curve_bounds(sketch::CurveKind kind, const std::vector<double>& params, std::size_t spline_poles);

// The box of the exact bodies, sketches, faces and edges the ids name; when the list is empty or
// names none of them, of every visible exact body and every visible sketch. A mesh body that is
// named counts as named but adds nothing.
Bounds3 model_bounds(const Document& document, const std::vector<std::string>& ids);

// The camera that frames the box from its current bearing: target at the box's centre and a
// distance at which a sphere about the box fills a 45-degree view with some margin. An empty box
// frames the origin at radius 50.
ViewCamera fit_camera(const ViewCamera& camera, const Bounds3& box);

}  // namespace kelvo::doc
