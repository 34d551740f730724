#pragma once
// The frames drawing views look along, the projection of a model point into a view, the mapping
// through a view's break, and the walks up a sheet's parent links that the frames need. A frame is
// three unit vectors in document axes (Z up): a point p lands in the view at u = p . right,
// v = p . up, and the view looks along -normal.
#include <optional>
#include <utility>

#include "document/drawing.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

struct ViewBasis {
  Vec3 right;   // paper +x
  Vec3 up;      // paper +y
  Vec3 normal;  // right x up, from the model toward the viewer

  bool operator==(const ViewBasis&) const = default;
};

// Any code above isometric reads as front.
ViewBasis standard_view_basis(doc::ViewDirection direction);
// The view folded off `parent` to one side: on a third-angle drawing the child on the right of a
// front view is the right view; on a first-angle drawing it is the view from the left.
ViewBasis projected_view_basis(const ViewBasis& parent, doc::ProjectionSide side, doc::ProjectionAngle projection);
// The view looking square at a face whose direction on the parent's paper is `angle` degrees
// counter-clockwise from paper-right: its normal is that direction.
ViewBasis auxiliary_view_basis(const ViewBasis& parent, double angle);
// The unit paper direction an auxiliary view is offset along: toward the face on a third-angle
// drawing, away from it on a first-angle one.
Vec2 hinge_direction(double angle, doc::ProjectionAngle projection);

// depth grows away from the viewer, into the picture.
struct ViewPoint {
  double u = 0.0;
  double v = 0.0;
  double depth = 0.0;

  bool operator==(const ViewPoint&) const = default;
};
ViewPoint project_to_view(const ViewBasis& basis, double x, double y, double z);

// The frame every projection that is not cut is handed: the basis's axes about the model origin.
PlaneFrame view_frame_at_origin(const ViewBasis& basis);

// The first of front, back, left, right, top and bottom whose normal the basis shares; never
// isometric.
std::optional<doc::ViewDirection> standard_direction_of(const ViewBasis& basis);
// How far counter-clockwise the standard picture of `direction` was turned to give this basis's
// picture, in quarter turns: 0, 90, 180 or 270.
int rotation_from_standard(const ViewBasis& basis, doc::ViewDirection direction);

// A break removes the run from..to along its axis (x or y of the view's millimetres) and draws the
// two ends `gap` apart.
double break_to_picture(const doc::ViewBreak& cut, double c);
Vec2 break_point_to_picture(const doc::ViewBreak& cut, Vec2 point);
double break_to_model(const doc::ViewBreak& cut, double c);
bool break_removes(const doc::ViewBreak& cut, double c);
// A break along x reaches children above and below; one along y reaches children to the sides.
bool child_inherits_break(doc::ProjectionSide side, bool axis_is_y);

// The stored direction of the view at the top of the view's parent chain (the 64th ancestor when
// the chain is longer).
doc::ViewDirection root_direction(const doc::Sheet& sheet, const doc::View& view);
// Whether the view or one of its first 63 ancestors is an auxiliary view.
bool has_auxiliary_lineage(const doc::Sheet& sheet, const doc::View& view);

}  // namespace kelvo::drawing
