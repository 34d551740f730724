/*
 * Turns names and document contents into camera settings: named views become angles, and chosen or
 * visible geometry becomes a box that a camera is fitted to. model_bounds gathers the box from
 * exact bodies, single faces and edges, and sketches, whose flat curve boxes are first carried
 * into space. fit_camera then takes that box and sets the target and distance, leaving the
 * camera's other values alone. Both box types start out empty and grow point by point, and an
 * empty box leads to a default distance. Nothing here changes the document.
 */
#include "document/camera.hpp"

#include <algorithm>
#include <cmath>

#include "document/document.hpp"
#include "kernel/solid.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/spline.hpp"

namespace kelvo::doc {

namespace {

// atan(1/sqrt(2)) in degrees: the isometric view's height.
constexpr double iso_elevation = 35.264389682754654;

// The order matters: is_axis_view looks only at the first axis_view_count rows, so a new axis view
// belongs among them and the count must grow with it.
constexpr std::array<NamedViewAngles, 8> view_table{{
    {"front", -90.0, 0.0},
    {"back", 90.0, 0.0},
    {"left", 180.0, 0.0},
    {"right", 0.0, 0.0},
    {"top", -90.0, 90.0},
    {"bottom", 90.0, -90.0},
    {"iso", -45.0, iso_elevation},
    {"home", -45.0, iso_elevation},
}};
constexpr std::size_t axis_view_count = 6;

// A parameter list shorter than its curve kind needs reads as zeros instead of running past the
// end.
double curve_param_or_zero(const std::vector<double>& params, std::size_t i) { return i < params.size() ? params[i] : 0.0; }

// A body without an exact solid, or with an empty one, adds nothing to the box.
void frame_exact_body(Bounds3& box, const Body& body) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (solid && !solid->empty()) box.add(solid->bounds());
}

// A curve's box corners carried from sketch coordinates onto the sketch's plane.
void frame_sketch(Bounds3& box, const sketch::Sketch& sketch) {
  const PlaneFrame& plane = sketch.support.frame;
  const auto place = [&plane](double u, double v) {
    return Vec3{plane.origin.x + u * plane.x_axis.x + v * plane.y_axis.x,
                plane.origin.y + u * plane.x_axis.y + v * plane.y_axis.y,
                plane.origin.z + u * plane.x_axis.z + v * plane.y_axis.z};
  };
  for (const sketch::SketchCurve& curve : sketch.curves) {
    const Bounds2 flat = sketch_curve_bounds(curve.kind, curve.params, sketch::spline_pole_count(curve));
    if (flat.empty) continue;
    // All four corners are needed, because the plane may be turned against the world axes. With
    // axes turned by 45 degrees, corners (0, 0) and (1, 1) of a unit square land at (0, 0) and (0,
    // 1.41), which alone would give a box of no width.
    box.add(place(flat.min.x, flat.min.y));
    box.add(place(flat.max.x, flat.min.y));
    box.add(place(flat.min.x, flat.max.y));
    box.add(place(flat.max.x, flat.max.y));
  }
}

// A face or an edge of an exact body, measured on the body's current shape; false when the id
// names no such element that the kernel can measure.
bool frame_body_element(Bounds3& box, const Document& document, const EntityId& id) {
  // The owner is read without a check, so the caller must have made sure the id has one. A kind
  // other than face is treated as an edge.
  const Body* body = document.bodies().find(*id.owner);
  if (!body) return false;
  const kernel::Solid* solid = body->find_brep_solid();
  if (!solid || solid->empty()) return false;
  const std::optional<std::uint64_t> index =
      id.kind == EntityKind::face ? body->face_index_of(id.index) : body->edge_index_of(id.index);
  if (!index) return false;
  kernel::KernelError error;
  const Box measured = id.kind == EntityKind::face ? kernel::face_at(solid->shape, *index, error).box
                                                   : kernel::edge_box(solid->shape, *index, error);
  if (error.reports_failure()) return false;
  box.add(measured);
  return true;
}

}  // namespace

bool cameras_equal(const ViewCamera& a, const ViewCamera& b) { return a == b; }

// Brings an angle into the range above -180 up to and including 180. For 270, fmod(450, 360) is 90
// and the result is -90. For -180 the remainder is 0, which is lifted to 360 and gives 180, so
// both ends of the range meet in one value.
double normalize_angle(double degrees) {
  double a = std::fmod(degrees + 180.0, 360.0);
  if (a <= 0.0) a += 360.0;
  return a - 180.0;
}

const std::array<NamedViewAngles, 8>& named_views() { return view_table; }

std::optional<NamedViewAngles> named_view_angles(std::string_view name) {
  for (const NamedViewAngles& row : view_table) {
    if (row.name == name) return row;
  }
  return std::nullopt;
}

bool is_axis_view(std::string_view name) {
  return std::any_of(view_table.begin(), view_table.begin() + axis_view_count,
                     [name](const NamedViewAngles& row) { return row.name == name; });
}

// The first point sets both corners, so the stored corner values of an empty box do not count.
void Bounds3::add(const Vec3& point) {
  if (empty) {
    min = max = point;
    empty = false;
    return;
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    min[axis] = std::min(min[axis], point[axis]);
    max[axis] = std::max(max[axis], point[axis]);
  }
}

void Bounds3::add(const Box& box) {
  add(box.min);
  add(box.max);
}

void Bounds2::add(const Vec2& point) {
  if (empty) {
    min = max = point;
    empty = false;
    return;
  }
  for (std::size_t axis = 0; axis < 2; ++axis) {
    min[axis] = std::min(min[axis], point[axis]);
    max[axis] = std::max(max[axis], point[axis]);
  }
}

Bounds2 sketch_curve_bounds(sketch::CurveKind kind, const std::vector<double>& params, std::size_t spline_poles) {
  const auto at = [&params](std::size_t i) { return curve_param_or_zero(params, i); };
  const sketch::PaddedParams padded{params};
  Bounds2 box;
  switch (kind) {
    case sketch::CurveKind::point:
      box.add(sketch::PointView{padded}.at());
      break;
    case sketch::CurveKind::line:
      box.add(sketch::LineView{padded}.start());
      box.add(sketch::LineView{padded}.end());
      break;
    case sketch::CurveKind::circle:
    case sketch::CurveKind::arc: {
      // An arc counts as its whole circle: a box that is never too small.
      const Vec2 centre = sketch::CircleView{padded}.center();
      const double r = sketch::CircleView{padded}.radius();
      box.add({centre.x - r, centre.y - r});
      box.add({centre.x + r, centre.y + r});
      break;
    }
    case sketch::CurveKind::ellipse: {
      const sketch::EllipseView ellipse{padded};
      const Vec2 centre = ellipse.center();
      const double dx = ellipse.focus().x - centre.x;
      const double dy = ellipse.focus().y - centre.y;
      const double b = ellipse.minor_radius();
      // The half length of the long axis follows from the focus distance and the minor radius: 3
      // and 4 give 5. The box is a square of that half size, which holds the ellipse however it is
      // turned.
      const double major = std::sqrt(dx * dx + dy * dy + b * b);
      box.add({centre.x - major, centre.y - major});
      box.add({centre.x + major, centre.y + major});
      break;
    }
    case sketch::CurveKind::spline:
      // With a known pole count the box spans the poles, stored as pairs from the start of the
      // list. Without one, only the last four values are used.
      if (spline_poles > 0) {
        for (std::size_t i = 0; i < spline_poles; ++i) box.add({at(2 * i), at(2 * i + 1)});
      } else if (params.size() >= 4) {
        // The start and end points close the list; both lie on the curve.
        const std::size_t n = params.size();
        box.add({params[n - 4], params[n - 3]});
        box.add({params[n - 2], params[n - 1]});
      }
      break;
  }
  return box;
}

Bounds3 model_bounds(const Document& document, const std::vector<std::string>& ids) {
  Bounds3 box;
  bool matched = false;
  for (const std::string& id : ids) {
    if (const Body* body = document.bodies().find(std::string_view(id))) {
      matched = true;
      frame_exact_body(box, *body);
    }
    if (const sketch::Sketch* sketch = document.find(parse_number<SketchNumber>(id))) {
      matched = true;
      frame_sketch(box, *sketch);
    }
    const std::optional<EntityId> parsed = parse_entity_id(id);
    if (parsed && parsed->owner && (parsed->kind == EntityKind::face || parsed->kind == EntityKind::edge)) {
      // The call stands before matched on purpose: the other way round, an earlier match would
      // skip it and the element would be left out of the box.
      matched = frame_body_element(box, document, *parsed) || matched;
    }
  }
  // Named items are framed even when hidden. An id that names a body or sketch counts as matched
  // even if it adds nothing; only when no id matched are all visible items framed.
  if (matched) return box;
  for (const Body& body : document.bodies()) {
    if (body.visible) frame_exact_body(box, body);
  }
  for (const sketch::Sketch& sketch : document.sketches()) {
    if (sketch.visible) frame_sketch(box, sketch);
  }
  return box;
}

ViewCamera fit_camera(const ViewCamera& camera, const Bounds3& box) {
  // sin 22.5 degrees: the half angle of the 45-degree view a fit frames.
  static const double half_view_sine = std::sqrt(2.0 - std::sqrt(2.0)) / 2.0;
  ViewCamera fitted = camera;
  double radius = 50.0;
  fitted.target = Vec3{};
  if (!box.empty) {
    fitted.target = Vec3{(box.min.x + box.max.x) / 2.0, (box.min.y + box.max.y) / 2.0, (box.min.z + box.max.z) / 2.0};
    const double dx = box.max.x - box.min.x;
    const double dy = box.max.y - box.min.y;
    const double dz = box.max.z - box.min.z;
    // The radius is half the box diagonal, so sides 2, 3 and 6 give 3.5. The tiny lower limit
    // keeps the distance above zero when the box is a single point.
    radius = std::max(0x1p-52, std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0);
  }
  // A sphere touches the view cone at radius divided by the sine of the half angle, and 1.15 adds
  // a margin. Radius 3.5 gives about 10.5; the default 50 gives about 150.
  fitted.distance = radius * 1.15 / half_view_sine;
  return fitted;
}

}  // namespace kelvo::doc
