/*
 * Turns the description of a drilled hole into a closed half section, where u is the distance from
 * the axis and v the depth below the entry point. The form is checked first, then a frame is built
 * around the axis, then the lines are laid from the entry out along the rim, down the wall and
 * back up the axis. Each line starts where the one before it ended, so their order matters. Tags,
 * when asked for, run parallel to the lines.
 */
#include "feature/hole.hpp"

#include <cmath>
#include <numbers>

#include "feature/vectors.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo::feature {
namespace {

using tolerance::kAngular;
using tolerance::kMaximumExtent;
using tolerance::kMinimumFeature;

// An included angle must stay strictly below a straight angle less kAngular.
constexpr double kLargestAngle = std::numbers::pi - kAngular;

// NaN and infinity count as too small, so callers need no separate test for them.
bool hole_length_below(double value, double minimum) { return !std::isfinite(value) || value < minimum; }

bool usable_cone_angle(double angle) {
  return std::isfinite(angle) && angle >= kAngular && angle < kLargestAngle;
}

bool tip_angle_usable(const HoleForm& hole) {
  const double angle = hole.tip_angle;
  if (!std::isfinite(angle)) return false;
  // Zero stands for a flat floor and is let through before the cone limits, which would refuse it.
  if (angle == 0.0) return true;
  if (!usable_cone_angle(angle)) return false;
  // A point only just above flat would reach its tip past the modelling limit.
  return hole.depth + hole.diameter / 2.0 * descent_per_radius(angle) <= kMaximumExtent;
}

bool finite_hole_vector(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit vector perpendicular to the unit vector n, crossed with the world axis n leans on least.
Vec3 perpendicular_to(const Vec3& n) {
  // For n = (0, 0, 1) the x axis is chosen and the result is (0, 1, 0). An axis close to n would
  // give a cross product near zero and a poorly defined direction.
  const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  const Vec3 pivot = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  const Vec3 x = cross3(n, pivot);
  const double length = length3(x);
  return length > 0.0 ? Vec3{x.x / length, x.y / length, x.z / length} : Vec3{};
}

}  // namespace

// The angle is the full angle between the cone's sides, so half of it is used: 90 degrees descends
// 1 per unit of radius, and 120 degrees about 0.58.
double descent_per_radius(double angle) { return 1.0 / std::tan(angle / 2.0); }

// Returns the first problem found. The diameter and depth are checked before the tip, whose limit
// is worked out from both.
int check_hole_form(const HoleForm& hole) {
  if (hole_length_below(hole.diameter, kMinimumFeature)) return kHoleBadDiameter;
  if (hole_length_below(hole.depth, kMinimumFeature)) return kHoleBadDepth;
  if (!tip_angle_usable(hole)) return kHoleBadTipAngle;
  if (hole.head == HoleHead::counterbore) {
    // The difference is tested, not the head's own size, so the head must be wider than the hole
    // by at least the smallest feature.
    if (hole_length_below(hole.head_diameter - hole.diameter, kMinimumFeature)) return kHoleBadHeadDiameter;
    if (hole_length_below(hole.head_depth, kMinimumFeature) ||
        hole_length_below(hole.depth - hole.head_depth, kMinimumFeature)) {
      return kHoleBadHeadDepth;
    }
  } else if (hole.head == HoleHead::countersink) {
    if (hole_length_below(hole.head_diameter - hole.diameter, kMinimumFeature)) return kHoleBadHeadDiameter;
    // The cone must leave some of the drilled wall below it.
    if (!usable_cone_angle(hole.head_angle) ||
        hole_length_below(hole.depth - descent_per_radius(hole.head_angle) * (hole.head_diameter - hole.diameter) / 2.0,
                     kMinimumFeature)) {
      return kHoleBadHeadAngle;
    }
  }
  return kHoleUsable;
}

// The hole's axis becomes the frame's second direction, so v in the section is depth, and the
// first direction is any one square to it. An axis of zero length gives no frame.
std::optional<PlaneFrame> section_frame(const Vec3& entry, const Vec3& axis) {
  if (!finite_hole_vector(entry) || !finite_hole_vector(axis)) return std::nullopt;
  const double length = length3(axis);
  // Finite components can still overflow to an infinite length, so the length is tested as well.
  if (!std::isfinite(length) || !(length > 0.0)) return std::nullopt;
  const Vec3 n{axis.x / length, axis.y / length, axis.z / length};
  const Vec3 x = perpendicular_to(n);
  if (x.x == 0.0 && x.y == 0.0 && x.z == 0.0) return std::nullopt;
  return PlaneFrame{entry, x, n, cross3(x, n)};
}

void push_section_line(SketchRegion& region, double ua, double va, double ub, double vb) {
  CurveGeometry line;
  line.kind = CurveGeometryKind::line;
  line.forward = true;
  line.start = {ua, va};
  line.end = {ub, vb};
  region.outer.push_back(line);
}

SketchRegion hole_region(const HoleForm& hole, const Vec3& entry, const Vec3& axis, int& status,
                         std::vector<std::string_view>* tags) {
  // Cleared before the checks, so a refused hole does not leave tags from an earlier call.
  if (tags) tags->clear();
  status = check_hole_form(hole);
  if (status != kHoleUsable) return {};
  const std::optional<PlaneFrame> frame = section_frame(entry, axis);
  if (!frame) {
    status = kHoleNoFrame;
    return {};
  }
  SketchRegion region;
  region.frame = *frame;
  // Adding the line and its tag in one place keeps the two lists in step.
  const auto line = [&](std::string_view tag, double ua, double va, double ub, double vb) {
    push_section_line(region, ua, va, ub, vb);
    if (tags) tags->push_back(tag);
  };
  const double c = hole.diameter / 2.0;
  const double h = hole.head_diameter / 2.0;
  const double depth = hole.depth;
  // This is the depth where the drilled wall begins: 0 without a head, the head's depth for a
  // counterbore. For a countersink with radii 10 and 5 at 90 degrees it is 5.
  double wall_top = 0.0;
  switch (hole.head) {
    case HoleHead::counterbore:
      line("hole:rim", 0, 0, h, 0);
      line("hole:bore", h, 0, h, hole.head_depth);
      line("hole:shoulder", h, hole.head_depth, c, hole.head_depth);
      wall_top = hole.head_depth;
      break;
    case HoleHead::countersink:
      // The cone's depth follows from its rim, its throat and its angle.
      wall_top = (h - c) * descent_per_radius(hole.head_angle);
      line("hole:rim", 0, 0, h, 0);
      line("hole:sink", h, 0, c, wall_top);
      break;
    default: line("hole:rim", 0, 0, c, 0); break;
  }
  line("hole:shank", c, wall_top, c, depth);
  // Diameter 10, depth 20 and a 90 degree tip put the point at 25, so the depth counts the
  // full-width part alone. Either branch ends with the axis line back to the entry, which closes
  // the loop.
  if (hole.tip_angle > 0.0) {
    const double point = depth + c * descent_per_radius(hole.tip_angle);
    line("hole:point", c, depth, 0, point);
    line("hole:axis", 0, point, 0, 0);
  } else {
    line("hole:floor", c, depth, 0, depth);
    line("hole:axis", 0, depth, 0, 0);
  }
  status = kHoleUsable;
  return region;
}

}  // namespace kelvo::feature
