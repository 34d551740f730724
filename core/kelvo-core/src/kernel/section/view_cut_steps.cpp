/*
 * Carries out the booleans of the cut drawing views and the two stages of a break-out. The first
 * stage meets a window through the full height with the bodies, to learn how high the material
 * inside it reaches; the second builds the window again from the floor up and cuts with it. One
 * PieceBooleans should serve a whole view, since it adds up the failures of both stages.
 */
#include "section/view_cut_steps.hpp"

#include <algorithm>

#include "boolean/cutting_tools.hpp"
#include "kernel/combine.hpp"

namespace kelvo::kernel {

std::optional<Solid> PieceBooleans::run(const Solid& first, const Solid& second,
                                        std::uint8_t operation) {
  KernelError own;
  Solid result = combine_without_history(first, second, operation, own);
  if (own.reports_failure()) {
    ++failed_;
    return std::nullopt;
  }
  if (result.shape.solidity() != Solidity::solid) return std::nullopt;
  return result;
}

std::optional<BreakOutHits> break_out_hits(const std::vector<const Solid*>& bodies,
                                           const PlaneFrame& frame, const BreakOut& break_out,
                                           const std::array<double, 6>& extent,
                                           PieceBooleans& booleans, KernelError& error) {
  // Reaches 1 beyond the lowest and highest material, so the window's ends do not coincide with
  // faces of the bodies.
  const Solid window = window_prism(frame, break_out.center_u, break_out.center_v,
                                    break_out.radius, extent[0] - 1.0, extent[1] + 1.0, error);
  if (window.empty()) return std::nullopt;
  BreakOutHits hits;
  std::optional<double> highest;
  for (const Solid* body : bodies) {
    BreakOutHit hit{booleans.run(*body, window, combine_common)};
    if (hit.hit()) {
      // Measured on the piece, not the body: taller material outside the window does not raise the
      // floor.
      const double top = extents_in_frame({&*hit.piece}, frame)[1];
      highest = highest ? std::max(*highest, top) : top;
    }
    hits.bodies.push_back(std::move(hit));
  }
  // Pieces reaching 12 and 20 with a depth of 5 put the floor at 15, so the lower body is left
  // uncut.
  if (highest) hits.floor_height = *highest - break_out.depth;
  return hits;
}

Solid break_out_window(const PlaneFrame& frame, const BreakOut& break_out, double floor_height,
                       const std::array<double, 6>& extent, KernelError& error) {
  return window_prism(frame, break_out.center_u, break_out.center_v, break_out.radius,
                      floor_height, extent[1] + 1.0, error);
}

std::optional<Solid> cut_break_out(const Solid& body, const Solid& window,
                                   PieceBooleans& booleans) {
  return booleans.run(body, window, combine_cut);
}

}  // namespace kelvo::kernel
