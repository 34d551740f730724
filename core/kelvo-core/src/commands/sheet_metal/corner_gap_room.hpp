#pragma once
// Whether the gap asked for between two flanges that a corner closing extends towards each other
// leaves either extension anything to grow into.
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

// The corner being closed: the gap asked for (mm) and the ids of the two end faces and their body.
struct CornerGapContext {
  double gap = 0.0;
  std::string first_face;
  std::string second_face;
  std::string body;
};

// Nothing while more than 1e-6 mm of the corner's `room` between the flanges' inside faces is left
// once the gap is taken (`room_left`); otherwise, or when that is not a number, the refusal naming
// both end faces, then the body.
std::optional<Outcome> check_corner_gap_room(const CornerGapContext& corner, double room, double room_left);

}  // namespace kelvo::bus
