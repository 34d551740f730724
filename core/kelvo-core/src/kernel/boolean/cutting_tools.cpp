/*
 * Draws a closed outline on a plane frame, a rectangle or a circle, and sweeps it along the normal
 * into a prism.
 */
#include "boolean/cutting_tools.hpp"

#include "kernel/extrusion.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

namespace {

Curve2d line_from(double x0, double y0, double x1, double y1) {
  Curve2d line;
  line.kind = Curve2dKind::line;
  line.start = {x0, y0};
  line.end = {x1, y1};
  return line;
}

}  // namespace

std::optional<Solid> covering_block(const std::array<double, 6>& extent, const PlaneFrame& frame,
                                    KernelError& error) {
  const double highest = extent[1];
  // Written as a negation so that a NaN height also gives no block.
  if (!(highest > 0.0)) return std::nullopt;
  // Both spans plus 1, so that even an extent of no width gets a margin. With u from -10 to 30 and
  // v from 0 to 20 it is 40 + 1 + 20 = 61, and the block runs from -71 to 91 and from -61 to 81.
  const double margin = (extent[3] - extent[2]) + 1.0 + (extent[5] - extent[4]);
  const double u_low = extent[2] - margin;
  const double u_high = extent[3] + margin;
  const double v_low = extent[4] - margin;
  const double v_high = extent[5] + margin;
  Region block;
  block.frame = frame;
  // Each line starts where the one before ends, which closes the loop.
  block.outer = {line_from(u_low, v_low, u_high, v_low), line_from(u_high, v_low, u_high, v_high),
                 line_from(u_high, v_high, u_low, v_high), line_from(u_low, v_high, u_low, v_low)};
  Solid solid = make_prism_impl(block, 0.0, highest + 1.0, error, nullptr);
  if (solid.empty()) return std::nullopt;
  return solid;
}

Solid window_prism(const PlaneFrame& frame, double centre_x, double centre_y, double radius,
                   double start_depth, double end_depth, KernelError& error) {
  Curve2d circle;
  circle.kind = Curve2dKind::circle;
  circle.center = {centre_x, centre_y};
  circle.radius = radius;
  Region window;
  window.frame = frame;
  window.outer = {circle};
  return make_prism_impl(window, start_depth, end_depth, error, nullptr);
}

}  // namespace kelvo::kernel
