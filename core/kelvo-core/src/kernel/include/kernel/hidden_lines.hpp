#pragma once
// What a viewer sees of bodies looked at from one direction, as a drawing needs it: visible
// edges, edges hidden behind material and smooth (tangent) edges, each as curves in the view
// frame's 2-D coordinates without repeats. Exact hidden-line removal, run once per view over all
// bodies together. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct ViewCurves {
  // Sharp edges and outlines (silhouettes), and the segments conics seen edge-on draw.
  std::vector<Curve2d> visible;
  // The same behind material, with nothing that is also visible.
  std::vector<Curve2d> hidden;
  // Visible edges between tangent faces that are neither visible nor hidden curves already.
  std::vector<Curve2d> tangent;

  bool operator==(const ViewCurves&) const = default;
};

// A body of a step-by-step picture, some of whose faces are drawn marked. Face indices past the
// body's face count are ignored.
struct MarkedBody {
  const Solid* body = nullptr;
  std::vector<std::uint64_t> marked_faces;
};

// Both lists' hidden curves stay empty: such a picture shows no hidden lines.
struct MarkedViewCurves {
  ViewCurves plain;
  ViewCurves marked;

  bool operator==(const MarkedViewCurves&) const = default;
};

// The view along the frame's normal, measured along its x and y axes; null entries are skipped
// and no body at all gives an empty view. Empty with `error` set when a body has no geometry or
// an edge cannot be drawn.
ViewCurves project_hidden_lines(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                                KernelError& error);
// The plain and the marked faces of the bodies, hiding each other, drawn as two groups.
MarkedViewCurves project_marked_view(const std::vector<MarkedBody>& bodies, const PlaneFrame& frame,
                                     KernelError& error);

}  // namespace kelvo::kernel
