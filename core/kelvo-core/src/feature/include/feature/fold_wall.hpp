#pragma once
// Where a wall folded off one edge of sheet stock stands: the seat's own faults, the frames its
// section and its bend reliefs are swept in, and how far along the edge they reach.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kelvo/geometry.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::feature {

enum class SeatFault : std::uint8_t { none, not_straight, not_two_faces, not_flat, not_square, not_on_rim };

// What keeps a wall off the seat: the kernel's own status, an edge too short to be straight, or a
// face along it whose width is not the stock's `thickness`, so the edge is not on the rim.
SeatFault seat_fault(const kernel::FlangeSeat& seat, double thickness);

// The wall's section is swept in `wall_frame` from `span.first` to `span.second` along the edge;
// a partial wall (given a `width`, centred on the edge) has a relief notch `relief_width` wide past
// each end of that span, swept in `notch_frame`, first the one before the span, then the one after.
struct FoldWallLayout {
  PlaneFrame wall_frame;
  PlaneFrame notch_frame;
  std::pair<double, double> span;
  std::array<std::pair<double, double>, 2> notches;
};
// `up`: the wall turns toward the side the wall face's outward normal points to.
FoldWallLayout fold_wall_layout(const kernel::FlangeSeat& seat, double thickness, bool up,
                                std::optional<double> width, double relief_width);

}  // namespace kelvo::feature
