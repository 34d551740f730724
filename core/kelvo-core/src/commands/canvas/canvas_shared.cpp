/*
 * Turns a canvas's stored placement into the JSON object the canvas commands answer with, working
 * out the size in millimetres from the pixel counts.
 */
#include "canvas_commands.hpp"

#include "modelling/planar_support.hpp"

namespace kelvo::bus {

json canvas_placement_json(const doc::Canvas& canvas) {
  const doc::CanvasFrame& placement = canvas.placement;
  json support = json::object();
  support_to_json(support, placement.support);
  // support_to_json nests the frame inside support, but the reply carries it beside support, so it
  // is moved out and its emptied key erased.
  json frame = std::move(support["frame"]);
  support.erase("frame");
  return {{"widthMm", canvas.width_px * placement.mm_per_pixel},
          {"heightMm", canvas.height_px * placement.mm_per_pixel},
          {"mmPerPixel", placement.mm_per_pixel},
          {"calibration", placement.calibration},
          {"support", std::move(support)},
          {"frame", std::move(frame)},
          {"origin", {placement.origin_u, placement.origin_v}},
          {"rotation", placement.rotation},
          {"flip", placement.flip}};
}

}  // namespace kelvo::bus
