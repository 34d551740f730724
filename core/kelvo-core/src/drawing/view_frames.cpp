/*
 * Builds the right, up and normal axes that place a view in model space, and maps points and break
 * coordinates between the whole picture and the shortened one. A standard direction gives the root
 * basis, and projected or auxiliary children are turned from their parent's. Right cross up equals
 * normal in each standard basis, and the child constructions keep it so. Walks up the parent chain
 * stop after a fixed number of links.
 */
#include "drawing/view_frames.hpp"

#include <cmath>
#include <numbers>

#include "drawing/view_scale.hpp"

namespace kelvo::drawing {
namespace view_frames_detail {

// These are 1/√2, 1/√6, 2/√6 and 1/√3, the components that give the isometric axes unit length; s2
// * t6 = s3 ties right and up to the normal.
constexpr double s2 = 0.7071067811865476;
constexpr double s6 = 0.408248290463863;
constexpr double t6 = 0.816496580927726;
constexpr double s3 = 0.5773502691896258;

constexpr double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

bool vertical_side(doc::ProjectionSide side) {
  return side == doc::ProjectionSide::above || side == doc::ProjectionSide::below;
}

// x turned a quarter turn counter-clockwise about the unit axis k (Rodrigues at 90 degrees).
Vec3 quarter_turn(const Vec3& k, const Vec3& x) { return add3(cross3(k, x), scale3(k, dot3(k, x))); }

}  // namespace view_frames_detail

using namespace view_frames_detail;

ViewBasis standard_view_basis(doc::ViewDirection direction) {
  switch (direction) {
    case doc::ViewDirection::back: return {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    case doc::ViewDirection::left: return {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
    case doc::ViewDirection::right: return {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    case doc::ViewDirection::top: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case doc::ViewDirection::bottom: return {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    case doc::ViewDirection::isometric: return {{s2, s2, 0}, {-s6, s6, t6}, {s3, -s3, s3}};
    default: return {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  }
}

ViewBasis projected_view_basis(const ViewBasis& parent, doc::ProjectionSide side, doc::ProjectionAngle projection) {
  const bool vertical = vertical_side(side);
  const Vec3& p = vertical ? parent.up : parent.right;
  const bool toward = side == doc::ProjectionSide::right || side == doc::ProjectionSide::above;
  const bool third = projection == doc::ProjectionAngle::third;
  ViewBasis child;
  // The child looks along the parent's axis p, with the sign flipped between third and first
  // angle. From a front parent, the right side gives normal (1,0,0) in third angle, the standard
  // right view, and (-1,0,0) in first angle, the left view.
  child.normal = toward == third ? p : scale3(p, -1.0);
  if (vertical) {
    child.right = parent.right;
    // The operand order differs from the horizontal case so that right cross up still equals
    // normal; swapping it would mirror the view.
    child.up = cross3(child.normal, child.right);
  } else {
    child.up = parent.up;
    child.right = cross3(child.up, child.normal);
  }
  return child;
}

ViewBasis auxiliary_view_basis(const ViewBasis& parent, double angle) {
  const double theta = radians(angle);
  const Vec3 d = add3(scale3(parent.right, std::cos(theta)), scale3(parent.up, std::sin(theta)));
  // A quarter turn about k carries the parent's normal onto d, so the child looks along the hinge
  // angle. At angle 0, k is parent.up and the child equals the third-angle right-hand projection.
  const Vec3 k = cross3(parent.normal, d);
  ViewBasis child;
  child.right = quarter_turn(k, parent.right);
  child.up = quarter_turn(k, parent.up);
  child.normal = cross3(child.right, child.up);
  return child;
}

Vec2 hinge_direction(double angle, doc::ProjectionAngle projection) {
  const double theta = radians(angle);
  const double s = projection == doc::ProjectionAngle::third ? 1.0 : -1.0;
  return {s * std::cos(theta), s * std::sin(theta)};
}

ViewPoint project_to_view(const ViewBasis& basis, double x, double y, double z) {
  const Vec3 p{x, y, z};
  // Depth is negated so that it grows away from the side the normal points to: in the front view,
  // y = 5 gives depth 5.
  return {dot3(p, basis.right), dot3(p, basis.up), -dot3(p, basis.normal)};
}

std::optional<doc::ViewDirection> standard_direction_of(const ViewBasis& basis) {
  for (int code = 0; code <= static_cast<int>(doc::ViewDirection::bottom); ++code) {
    const auto direction = static_cast<doc::ViewDirection>(code);
    // Only normals are compared, so a view rolled about its own normal still matches;
    // rotation_from_standard reports that roll.
    if (std::abs(dot3(standard_view_basis(direction).normal, basis.normal) - 1.0) < 1e-9) return direction;
  }
  return std::nullopt;
}

int rotation_from_standard(const ViewBasis& basis, doc::ViewDirection direction) {
  const Vec3 s = standard_view_basis(direction).right;
  // Signed angle from the standard right axis to this one about the normal, which assumes both
  // bases share that normal. A counter-clockwise quarter turn gives 90, is negated to -90 and
  // wraps to 270.
  const double theta = std::atan2(dot3(cross3(s, basis.right), basis.normal), dot3(s, basis.right));
  // std::round rounds halves away from zero.
  int r = static_cast<int>(std::round(-theta * 180.0 / std::numbers::pi / 90.0)) * 90;
  while (r < 0) r += 360;
  while (r >= 360) r -= 360;
  return r;
}

double break_to_picture(const doc::ViewBreak& cut, double c) {
  if (c <= cut.from) return c;
  if (c >= cut.to) return c - (cut.to - cut.from) + cut.gap;
  // The removed strip is squeezed linearly into the gap. With from 10, to 50 and gap 5, 30 becomes
  // 12.5 and 60 becomes 25. The early returns leave this line only when from < to, so the divisor
  // is not zero.
  return cut.from + cut.gap / (cut.to - cut.from) * (c - cut.from);
}

Vec2 break_point_to_picture(const doc::ViewBreak& cut, Vec2 point) {
  if (cut.axis) point.y = break_to_picture(cut, point.y);
  else point.x = break_to_picture(cut, point.x);
  return point;
}

double break_to_model(const doc::ViewBreak& cut, double c) {
  if (c <= cut.from) return c;
  if (c >= cut.from + cut.gap) return c - cut.gap + (cut.to - cut.from);
  // Inverse of break_to_picture: with the same break, 12.5 returns to 30. A zero gap never reaches
  // this division.
  return cut.from + (cut.to - cut.from) / cut.gap * (c - cut.from);
}

bool break_removes(const doc::ViewBreak& cut, double c) { return cut.from < c && c < cut.to; }

// A child above or below shares the parent's horizontal axis and takes over an x break; one at the
// left or right shares the vertical axis and takes over a y break.
bool child_inherits_break(doc::ProjectionSide side, bool axis_is_y) { return axis_is_y != vertical_side(side); }

doc::ViewDirection root_direction(const doc::Sheet& sheet, const doc::View& view) {
  const doc::View* current = &view;
  // The link limit ends the walk even if parents form a loop; a missing parent makes the last view
  // found the root.
  for (int links = 0; links < kMaxViewParentLinks && has_parent(*current); ++links) {
    const doc::View* parent = parent_view(sheet, *current);
    if (parent == nullptr) break;
    current = parent;
  }
  return current->direction;
}

bool has_auxiliary_lineage(const doc::Sheet& sheet, const doc::View& view) {
  const doc::View* current = &view;
  for (int examined = 0; examined < kMaxViewParentLinks; ++examined) {
    if (current->auxiliary) return true;
    if (!has_parent(*current)) return false;
    current = parent_view(sheet, *current);
    if (current == nullptr) return false;
  }
  return false;
}

PlaneFrame view_frame_at_origin(const ViewBasis& basis) { return {{}, basis.right, basis.up, basis.normal}; }

}  // namespace kelvo::drawing
