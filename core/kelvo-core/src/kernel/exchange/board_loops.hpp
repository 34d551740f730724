#pragma once
// Whether a board's loops bound one face, decided in the plane in time near the loops' size: the
// geometry kernel's own face check compares every loop with every other, which holds the command
// thread for minutes on a board of a few thousand holes. A uniform grid over the loops finds the
// pieces that come near one another, and a ray from each inner loop, walked through the grid's row,
// tells which loops hold it.
#include <cstddef>
#include <vector>

#include "kernel/idf.hpp"

namespace kelvo::kernel {

enum class BoardLoopsFault : unsigned char {
  none = 0,
  crossing = 1,       // two loops, or two pieces of one loop, come within kBoardLoopsGap of each other
  outside = 2,        // an inner loop lies outside the outer one
  nested = 3,         // an inner loop lies inside another inner one
  too_intricate = 4,  // the pieces crowd the grid past the work the check allows itself
};

// Loops nearer than this meet: far below a board's drawing precision, far above rounding.
inline constexpr double kBoardLoopsGap = 1e-6;

struct BoardLoopsCheck {
  BoardLoopsFault fault = BoardLoopsFault::none;
  std::size_t loop = 0;   // the loop at fault
  std::size_t other = 0;  // the loop it meets or lies in (the same loop for one that crosses itself)
};

// `loops[0]` is the outer loop, the others lie inside it; each loop closed, as idf_loop_segments
// makes them.
BoardLoopsCheck check_board_loops(const std::vector<std::vector<LoopSegment>>& loops);

}  // namespace kelvo::kernel
