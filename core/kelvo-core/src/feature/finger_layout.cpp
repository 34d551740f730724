/*
 * Chooses a number of fingers, divides the joint's length into alternating fingers and gaps, and
 * builds the blocks for the fingers or for their sockets. The count sets the step, the step and
 * clearance set the intervals, and finger_tool extrudes a block over each interval, placed from
 * the rectangle's low end.
 */
#include "feature/finger_layout.hpp"

#include <algorithm>
#include <cmath>

#include "feature/joint_geometry.hpp"
#include "kernel/assembly.hpp"
#include "kernel/extrusion.hpp"

namespace kelvo::feature {
namespace finger_layout_detail {

constexpr std::uint64_t kFewestFingers = 3;
constexpr double kBelowPlane = 0.5;  // mm a block starts on the first plate's side
constexpr double kPastPlate = 1.0;   // mm a block runs past the second plate's far face
constexpr double kTieSlack = 1e-9;   // of a half finger count

}  // namespace finger_layout_detail

std::uint64_t choose_finger_count(std::optional<std::int64_t> fingers, std::optional<double> finger_width,
                                  double length, double thickness) {
  using namespace finger_layout_detail;
  // A requested count is used without being made odd or raised to three. Negative values become 0
  // first, as the unsigned conversion would turn them into huge counts.
  if (fingers) return static_cast<std::uint64_t>(std::max<std::int64_t>(*fingers, 0));
  const double width = finger_width ? *finger_width : 2 * thickness;
  std::uint64_t count = 1;
  const double q = length / width;
  if (width > 0 && length > 1e-6 && std::isfinite(q)) {
    // A tie between two odd counts goes to the larger; the lengths it is reckoned from are measured,
    // so a tie a few ulps short of its half still counts as one.
    const double b = std::round((q - 1) * 0.5 + kTieSlack);
    // With a length of 100 and a thickness of 9 the width is 18, the ratio is about 5.56, b is 2
    // and the count 5. The cap is tested before the conversion to an integer, so a very large
    // ratio cannot overflow it.
    if (b > 2000) {
      count = kMostFingers;
    } else if (b > 0) {
      count = 2 * static_cast<std::uint64_t>(b) + 1;
    }
  }
  return std::max(count, kFewestFingers);
}

// A length of 90 with 3 fingers and a clearance of 0.2 gives fingers 0 to 29.9 and 60.1 to 90, and
// sockets -0.2 to 30.1 and 59.9 to 90.2. Stepping by two leaves the slots between for the other
// plate.
FingerLayout layout_fingers(double length, std::uint64_t count, double clearance) {
  FingerLayout layout;
  layout.count = count;
  layout.step = length / static_cast<double>(count);
  const double c = clearance < 0 ? 0.0 : clearance;
  const double h = c / 2;
  for (std::uint64_t i = 0; i < count; i += 2) {
    const double lo = i == 0 ? 0.0 : static_cast<double>(i) * layout.step + h;
    const double hi = i == count - 1 ? length : static_cast<double>(i + 1) * layout.step - h;
    layout.fingers.push_back({lo, hi});
    layout.sockets.push_back({lo - c, hi + c});
  }
  // An inner finger loses half the clearance on both flanks, which makes it narrower than one at
  // an end.
  layout.narrowest = layout.step - c;
  return layout;
}

kernel::Solid finger_tool(FingerToolKind kind, const FingerLayout& layout, const JointRectangle& rectangle,
                          const SocketOverruns& overruns, double thickness, const PlaneFrame& frame,
                          kernel::KernelError& error) {
  using namespace finger_layout_detail;
  const bool sockets = kind == FingerToolKind::sockets;
  std::vector<Interval> intervals = sockets ? layout.sockets : layout.fingers;
  if (intervals.empty()) return {};
  const double x0 = sockets ? rectangle.across_min - overruns.low_across : rectangle.across_min;
  const double x1 = sockets ? rectangle.across_max + overruns.high_across : rectangle.across_max;
  if (sockets) {
    // The outermost sockets trade their clearance at the joint's ends for the overruns. With a
    // single interval, front and back are the same one and both its ends are replaced.
    intervals.front().first = -overruns.low_along;
    intervals.back().second = rectangle.length() + overruns.high_along;
  }
  SketchRegion profile;
  profile.frame = frame;
  // The block starts before the plane and ends past the far face, so its ends do not coincide with
  // the plate's faces.
  profile.outer = quad_loop({x0, -kBelowPlane}, {x1, -kBelowPlane}, {x1, thickness + kPastPlate},
                            {x0, thickness + kPastPlate});
  std::vector<kernel::Solid> blocks;
  blocks.reserve(intervals.size());
  for (const auto& [lo, hi] : intervals) {
    blocks.push_back(kernel::make_prism(profile, rectangle.along_min + lo, rectangle.along_min + hi, error));
    if (error.reports_failure()) return {};
  }
  if (blocks.size() == 1) return std::move(blocks.front());
  return kernel::assemble_all(blocks, error);
}

}  // namespace kelvo::feature
