#pragma once
// A dimension's number worked out afresh from the model at every read of its view: its
// references resolved, projected into the view (model millimetres, no scale, no offset), measured
// by its kind, judged dangling or not, and worded by the label writer. Nothing is stored or kept
// between reads, so a printed number can never disagree with the model. A view's rows of its
// dimensions are in view_rows.hpp.
#include <array>
#include <optional>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/dimension_label.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

// How a model circle lands in a view: its centre, the direction along which it keeps its full
// size (the major axis of the ellipse it projects to) and how round it looks (1 face-on, 0 on edge).
struct ViewCircle {
  double u = 0.0;
  double v = 0.0;
  double depth = 0.0;
  double direction_u = 1.0;
  double direction_v = 0.0;
  bool direction_known = false;
  double ratio = 1.0;
};
ViewCircle project_circle_to_view(const ViewBasis& basis, const CircularEdge& circle);

struct CircularDimensionPoints {
  double value = 0.0;  // the radius, or twice it for a diameter
  std::array<Vec2, 2> points{};
};
// Along the ellipse's major axis where the true radius shows; else from the centre toward the
// text; else along the view's right axis.
CircularDimensionPoints circular_dimension_points(const doc::DrawingDimension& dimension, const ViewBasis& basis,
                                                  const CircularEdge& circle);

// The angle at `apex` between the rays to the two points, 0 to 180 degrees; none when either ray
// has no length in the view.
std::optional<double> angle_at_apex(Vec2 apex, Vec2 first, Vec2 second);

// What the label writer reads of a stored dimension, before anything is measured.
DimensionLabel dimension_label_of(const doc::DrawingDimension& dimension, const std::string& units);

// Measures one dimension into `label`: its value (when the view gives one), its points, and
// whether it dangles.
void measure_dimension(const doc::DrawingDimension& dimension, const ViewBasis& basis, ReferenceResolver& resolver,
                       DimensionLabel& label);

}  // namespace kelvo::drawing
