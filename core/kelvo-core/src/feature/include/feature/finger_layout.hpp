#pragma once
// How a finger joint's corner is divided: the odd number of fingers, where each finger the first
// plate takes begins and ends along the joint, and the two cutting tools built from that layout,
// the fingers themselves and the sockets they leave (the fingers grown by the clearance).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "feature/finger_corner.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// At most 4001 fingers when the count follows from a width.
inline constexpr std::uint64_t kMostFingers = 4001;

// `fingers` when given; else the odd number nearest length / `finger_width` (twice the plate's
// `thickness` when no width is given either), the larger on a tie; never below 3.
std::uint64_t choose_finger_count(std::optional<std::int64_t> fingers, std::optional<double> finger_width,
                                  double length, double thickness);

// Intervals along the joint, in mm from the rectangle's start.
using Interval = std::pair<double, double>;

struct FingerLayout {
  std::uint64_t count = 0;
  double step = 0.0;               // length / count: the fingers' pitch
  std::vector<Interval> fingers;   // the first plate's: both ends and every second one between
  std::vector<Interval> sockets;   // each finger grown by the clearance at both ends
  double narrowest = 0.0;          // step less the clearance: the narrowest finger left
};
// A negative clearance counts as none.
FingerLayout layout_fingers(double length, std::uint64_t count, double clearance);

enum class FingerToolKind : std::uint8_t { fingers = 0, sockets = 1 };

// One block per interval, from half a millimetre on the first plate's side of the shared plane to
// 1 mm past the second plate's far face, gathered into one compound in one step. `frame` has the
// plane's origin, the across direction as its x axis, the plane's normal (into the second plate)
// as its y axis and the joint direction as its normal. The finger tool is as wide as the rectangle;
// the socket tool runs past its sides by the overruns, and its end sockets past the rectangle's
// ends. Empty with `error` set when a block cannot be built or gathered.
kernel::Solid finger_tool(FingerToolKind kind, const FingerLayout& layout, const JointRectangle& rectangle,
                          const SocketOverruns& overruns, double thickness, const PlaneFrame& frame,
                          kernel::KernelError& error);

}  // namespace kelvo::feature
