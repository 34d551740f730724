#pragma once
// A flat wall of a sheet-metal body folded about a straight line drawn over it: the strip the fold
// consumes straddling the line, checked to be plain metal the whole way across the wall, and the two
// tools that make the fold in one step: the cut that takes the strip and everything beyond it, and
// the fuse that puts back the bent section and the moving side carried round on its end, each
// keeping the names of the body's faces and edges it carries. The caller words each status.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature/history_names.hpp"
#include "feature/named_solids.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// How one fold is shaped once its wall and stock are known: the strip it consumes, the section it
// bends that strip into, and where the moving side lands, in the fold frame (x across the line
// into the moving side, y the way the fold turns).
struct LineFoldShape {
  double width = 0.0;  // of the strip consumed
  double reach = 0.0;  // what the tools must reach past the body besides the strip
  Section section;
  const std::vector<std::string>* section_names = nullptr;
  Vec2 landing;  // where the moving side's first flat line lands
  double turn_cos = 1.0;  // the direction its flat then runs in
  double turn_sin = 0.0;
};

struct LineFoldRequest {
  const kernel::Solid* body = nullptr;
  ElementNameLists body_names;  // the body's face ids, and its edge ids, one list per element
  Vec3 face_normal;             // the wall's outward normal
  Vec3 face_centroid;
  Vec3 line_start;              // the line's ends, before they are laid onto the wall
  Vec3 line_end;
  bool fixed_right = false;     // the side that stays, walking the line seen from outside the wall
  bool down = false;            // the moving side folds away from the wall's outside
  double thickness = 0.0;
  LineFoldShape shape;
  const std::vector<std::string>* tool_names = nullptr;  // of the cutting tool's section
};

enum class LineFoldStatus : std::uint8_t {
  folded = 0,
  kernel_failed,       // `error` says why
  line_no_length,
  line_not_parallel,   // the line runs into the wall
  line_meets_nothing,  // no metal under the strip
  line_stops_short,    // the line covers `covered` of the `span` the strip runs along the fold
  metal_not_plain,     // the strip holds more than plain stock
  nothing_moves,       // nothing lies beyond the strip
  not_combined,        // the bent section and the moving side would not fuse
};

struct LineFold {
  LineFoldStatus status = LineFoldStatus::folded;
  kernel::KernelError error;
  double span = 0.0;
  double covered = 0.0;
  NamedSolid tool;     // cut from the body
  NamedSolid carried;  // fused back on: the bent section and the moving side
};

LineFold fold_about_line(const LineFoldRequest& request);

// One bend turning `angle` (radians) of stock `t` at inside radius `r`, its neutral fibre `k` of
// the way across: the flat it consumes is angle × (r + k × t).
LineFoldShape bend_shape(double t, double r, double k, double angle);

// Two bends of `angle` each and the flat run between them, stepping the moving side `height` off
// the wall. The two bends alone step (1 − cos angle) × (2r + t), the `floor`; nothing but the floor
// and a zero `run` when the height does not clear it by a hair.
struct JogShape {
  double floor = 0.0;
  double run = 0.0;
  std::optional<LineFoldShape> shape;
};
JogShape jog_shape(double t, double r, double k, double angle, double height);

}  // namespace kelvo::feature
