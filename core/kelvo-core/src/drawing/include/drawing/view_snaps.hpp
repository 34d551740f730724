#pragma once
// The three snap lists of a view: every corner, circular edge and straight edge of the bodies it
// draws, each row with the model id a dimension is written against and where it lands in the
// view's whole, unbroken picture (x, y along paper right and up, depth along the line of sight,
// smaller nearer the eye). A view's curves carry no ids, so these lists are the only way from the
// picture back to the part.
//
// The kernel is asked once per call for each body's vertices and edge measures, and every list is
// built from those answers: asking again per edge would make a large part's lists cost more than
// its hidden-line removal. Nothing is kept between calls, because the lists follow every edit.
#include <cstdint>
#include <vector>

#include "document/document.hpp"
#include "drawing/view_frames.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

// What one call measured of one drawn body. A body whose vertices the kernel cannot list keeps its
// edges, and an edge it cannot measure is marked and left out of every list.
struct BodyMeasures {
  const doc::Body* body = nullptr;
  std::vector<kernel::VertexInfo> vertices;
  std::vector<kernel::EdgeMeasure> edges;
  std::vector<bool> edge_measured;
  // The vertex indices at the two ends of each straight edge; unresolved ends leave `found` unset.
  std::vector<kernel::EdgeEnds> line_ends;
};

// One entry per body, in the order given; bodies without an exact shape give empty entries.
std::vector<BodyMeasures> measure_view_bodies(const std::vector<const doc::Body*>& bodies);

// How a circle of the model is drawn: an ellipse whose semi-major axis is the circle's radius,
// widest along (major_x, major_y) on the paper, minor over major `ratio` (1 seen square on, 0 seen
// edge-on).
struct ProjectedCircle {
  ViewPoint centre;
  double major_x = 1.0;
  double major_y = 0.0;
  // Unset when the axis has no length or runs along the line of sight: the major axis is then
  // (1, 0) by convention and says nothing.
  bool major_known = false;
  double ratio = 1.0;

  bool operator==(const ProjectedCircle&) const = default;
};
ProjectedCircle project_circle(const ViewBasis& basis, Vec3 centre, Vec3 axis);

}  // namespace kelvo::drawing
