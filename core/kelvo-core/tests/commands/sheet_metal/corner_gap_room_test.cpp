// The corner closing's check that its gap leaves each extension something to grow into.
#include <gtest/gtest.h>

#include <limits>

#include "corner_gap_room.hpp"

namespace kelvo::bus {
namespace {

// Tries the gap check on both sides of its limit, then reads one refusal in full: code, message,
// hint and the entities it names.
TEST(CornerGapRoom, AGapThatLeavesNoRoomIsRefusedNamingBothEndsAndTheBody) {
  const CornerGapContext corner{0.5, "fc:3.4", "fc:3.7", "bd:3"};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The limit itself is refused: 1e-6 fails and 1.1e-6 passes. NaN compares false with everything,
  // so the check has to ask whether enough is left, not whether too little is.
  const std::vector<std::pair<double, bool>> cases = {
      {1.1e-6, true}, {2.0, true}, {1e-6, false}, {0.0, false}, {-0.4, false}, {nan, false}};
  for (const auto& [left, passes] : cases) {
    const std::optional<Outcome> refusal = check_corner_gap_room(corner, 0.5 + left, left);
    EXPECT_EQ(!refusal, passes) << left;
  }
  // A room of 0.25 less the gap of 0.5 leaves -0.25.
  const std::optional<Outcome> refusal = check_corner_gap_room(corner, 0.25, -0.25);
  ASSERT_TRUE(refusal);
  const Error& error = refusal->error;
  EXPECT_EQ(error.code, ErrorCode::invalid_argument);
  EXPECT_EQ(error.messageMark->id, "sketch.gap_mm_swallows_extension");
  EXPECT_EQ(error.message,
            "A gap of 0.5 mm swallows the extension: the corner has 0.25 mm of room between the flanges' inside "
            "faces.");
  EXPECT_EQ(error.hint, "Send a gap smaller than 0.25 mm, or leave it at the default 0.1.");
  EXPECT_EQ(error.entities, (std::vector<std::string>{"fc:3.4", "fc:3.7", "bd:3"}));
}

}  // namespace
}  // namespace kelvo::bus
