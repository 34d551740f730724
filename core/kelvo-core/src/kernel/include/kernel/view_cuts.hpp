#pragma once
// Drawing views that cut their bodies before drawing them: a section view, a broken view, a
// break-out and a detail window. Each cuts, then draws what is left with the exact hidden-line
// projection. Coordinates in the view frame: u along its x axis, v along its y axis (the drawing
// plane) and height along its normal, towards the viewer. No Open CASCADE here.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// A circular window cut into the bodies from the viewer's side, down to `depth` below the highest
// material inside it, to show what lies within.
struct BreakOut {
  double center_u = 0.0;
  double center_v = 0.0;
  double radius = 0.0;
  double depth = 0.0;
  bool present = false;  // the parent view has one (read by the detail view)

  bool operator==(const BreakOut&) const = default;
};

// Where a broken view's two ends meet the gap: `at` along the break axis, from `lo` to `hi` along
// the other one.
struct BreakLine {
  double at = 0.0;
  double lo = 0.0;
  double hi = 0.0;

  bool operator==(const BreakLine&) const = default;
};

struct ViewProjection {
  // The hidden-line projection of what the cut left (see project_hidden_lines).
  std::vector<Curve2d> visible;
  std::vector<Curve2d> hidden;
  std::vector<Curve2d> tangent;
  // Where a section plane or a break-out's floor cuts material, for hatching.
  std::vector<Curve2d> sections;
  // The circles and arcs of a break-out's window, taken out of `visible` and `hidden`.
  std::vector<Curve2d> breakout_boundary;
  // A detail's window as one full circle, the thin line that bounds the detail. The edges the
  // window's wall left on the material are no edges of the part and are in none of the lists.
  std::vector<Curve2d> window_boundary;
  // Bodies or pieces drawn; what each view counts is said with it.
  std::uint64_t count = 0;
  // A broken view's lines, in the order of their positions (at most two).
  std::vector<BreakLine> break_lines;
  // A break-out's floor height, when its window met material.
  std::optional<double> floor_height;
  // Cuts the geometry kernel failed to make. Each left its body or piece out of the view as though
  // it held no material, so a caller that finds this above zero knows the drawing misses
  // something.
  std::uint64_t skipped = 0;

  bool operator==(const ViewProjection&) const = default;
};

// Every refusal below returns an empty projection (no lines, count 0, no break lines, no floor)
// with `error` set. Absent bodies are skipped; a present body without geometry is refused; no body
// at all gives an empty projection and no failure.

// The section along the frame's plane: the curves where it cuts each body go to `sections`, and
// the material on the viewer's side of it is cut away before drawing. `count` is the pieces the
// cut left, or the bodies when no material lies on the viewer's side.
ViewProjection section_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                            KernelError& error);

// The band between `from` and `to` along the break axis (v when `along_v`, else u) taken out, and
// the far end moved back to stand `gap` beyond `from`. With a section plane the material on its
// normal's side is cut away first, and the curves where it cuts each piece go to `sections`.
// `count` is the bodies that kept a piece; the lines where the ends meet the gap leave `visible`
// and `hidden` for `break_lines`.
ViewProjection broken_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                           bool along_v, double from, double to, double gap,
                           const std::optional<PlaneFrame>& section_plane, KernelError& error);

// The break-out cut into the bodies; its floor's section curves go to `sections` and its window's
// circles to `breakout_boundary`. A window that meets nothing leaves the view whole, without a
// floor, `count` being the bodies; otherwise `count` is the pieces left.
ViewProjection break_out_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                              const BreakOut& break_out, KernelError& error);

// Only what lies inside the circular window of `radius` about (center_u, center_v), with the
// parent view's section plane and break-out applied. `count` is the pieces drawn.
ViewProjection detail_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                           double center_u, double center_v, double radius,
                           const std::optional<PlaneFrame>& section_plane,
                           const BreakOut& parent_break_out, KernelError& error);

}  // namespace kelvo::kernel
