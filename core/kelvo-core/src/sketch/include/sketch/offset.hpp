#pragma once
// Copies of lines, circles and arcs at a signed distance d: positive to the left of a curve's own
// direction of travel, so inwards for circles and arcs, which run counter-clockwise. With a chain,
// the copies of curves that met end to end are joined again: inside corners trimmed, outside
// corners extended until the copies meet (sharp) or closed with an arc about the source corner
// (round). Sketch::offset_curve (sketch.hpp) is defined beside these.
#include <cstdint>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// Two copy ends that now meet, by input position; an end is 0 start, 1 end.
struct OffsetJoin {
  std::uint64_t first_curve = 0;
  std::uint8_t first_end = 0;
  std::uint64_t second_curve = 0;
  std::uint8_t second_end = 0;

  bool operator==(const OffsetJoin&) const = default;
};

// An arc to add at an outside corner: about the source curves' corner, radius |d|, counter-clockwise
// from the first curve's joined end to the second's.
struct OffsetCorner {
  double centre_x = 0.0;
  double centre_y = 0.0;
  double radius = 0.0;
  double start_angle = 0.0;  // in [0, 2pi)
  double end_angle = 0.0;
  std::uint64_t first_curve = 0;
  std::uint8_t first_end = 0;
  std::uint64_t second_curve = 0;
  std::uint8_t second_end = 0;

  bool operator==(const OffsetCorner&) const = default;
};

struct ChainOffset {
  std::vector<SketchCurve> copies;  // one per input curve, in input order, ends moved by the joins
  std::vector<bool> start_moved;    // per input curve
  std::vector<bool> end_moved;
  std::vector<OffsetJoin> joins;
  std::vector<OffsetCorner> corners;
  std::uint64_t collapsed_index = 0;  // the first copy that turned inside out
  bool collapsed = false;
};

// Line, circle and arc; the same kinds can be trimmed.
bool can_offset_kind(CurveKind kind);
// False only for a line shorter than 1e-6 mm.
bool has_offset_direction(const SketchCurve& curve);
// What is left of a circle's or arc's radius after an offset by d.
double remaining_radius(const SketchCurve& curve, double d);
// Any other kind comes back unchanged.
SketchCurve offset_copy(const SketchCurve& curve, double d);
// Moves a line's end to `point`, or an arc's end to `angle` (its stored point recomputed).
void set_curve_end(SketchCurve& curve, std::uint8_t end, double angle, Vec2 point);

// Never refuses: a copy that turned inside out is reported through `collapsed`, with everything
// made. Numbers that name no line, circle or arc are copied unchanged and take no part in joins.
// A distance that is not finite makes nothing and reports a collapse at position 0.
ChainOffset chain_offset(const Sketch& sketch, const std::vector<std::uint64_t>& curves, double d, bool rounded);
// The largest distance, with d's sign, floored to hundredths, at which the chain does not collapse.
double largest_chain_offset(const Sketch& sketch, const std::vector<std::uint64_t>& curves, double d, bool rounded);

}  // namespace kelvo::sketch
