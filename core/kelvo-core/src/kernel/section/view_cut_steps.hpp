#pragma once
// The steps the cutting drawing views share: the booleans that make their pieces, and the
// break-out's hits and cut. Kernel-private.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/view_cuts.hpp"

namespace kelvo::kernel {

// The booleans of one view. Each runs with a KernelError of its own, and gives a piece only when
// its result holds a solid. Leaving no material is silent; a boolean that fails gives no piece
// either, but is counted, so that the view can tell a lost body from empty space.
class PieceBooleans {
public:
  std::optional<Solid> run(const Solid& first, const Solid& second, std::uint8_t operation);
  std::uint64_t failed() const { return failed_; }

private:
  std::uint64_t failed_ = 0;
};

// What the break-out window holds of one body: its piece there, when there is one.
struct BreakOutHit {
  std::optional<Solid> piece;
  bool hit() const { return piece.has_value(); }
};

struct BreakOutHits {
  std::vector<BreakOutHit> bodies;  // one per body, in order
  std::optional<double> floor_height;  // when any body was hit
};

// The window through every height of the extent (as extents_in_frame gives it), met with each
// body; the floor lies `depth` below the highest material any piece holds. Nothing, with `error`
// set, when the window cannot be built.
std::optional<BreakOutHits> break_out_hits(const std::vector<const Solid*>& bodies,
                                           const PlaneFrame& frame, const BreakOut& break_out,
                                           const std::array<double, 6>& extent,
                                           PieceBooleans& booleans, KernelError& error);

// The window a break-out cuts: from its floor to 1 mm above the extent's highest material. Empty,
// with `error` set, when it cannot be built.
Solid break_out_window(const PlaneFrame& frame, const BreakOut& break_out, double floor_height,
                       const std::array<double, 6>& extent, KernelError& error);

// The body with the break-out window cut away; nothing when nothing is left.
std::optional<Solid> cut_break_out(const Solid& body, const Solid& window, PieceBooleans& booleans);

}  // namespace kelvo::kernel
