/*
 * Refuses a corner closing whose gap leaves no more than 1e-6 mm between the flanges' inside
 * faces, and lets a larger remainder through.
 */
#include "corner_gap_room.hpp"

#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace corner_gap_room_detail {

constexpr Refusal gap_swallows_extension{
    ErrorCode::invalid_argument, "sketch.gap_mm_swallows_extension",
    "A gap of {gap} mm swallows the extension: the corner has {room} mm of room between the flanges' inside faces.",
    "Send a gap smaller than {room} mm, or leave it at the default 0.1."};

// Below this an extension is a sliver no flange can be built from.
constexpr double kLeastRoom = 1e-6;

}  // namespace corner_gap_room_detail

std::optional<Outcome> check_corner_gap_room(const CornerGapContext& corner, double room, double room_left) {
  using namespace corner_gap_room_detail;
  // The test asks for enough room instead of too little, so a NaN fails it and is refused. A gap
  // of 2 in 2 mm of room leaves 0 and is refused too.
  if (room_left > kLeastRoom) return std::nullopt;
  return Outcome::failure(gap_swallows_extension, {{"gap", format_number(corner.gap)}, {"room", format_number(room)}},
                          {corner.first_face, corner.second_face, corner.body});
}

}  // namespace kelvo::bus
