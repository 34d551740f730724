#pragma once
// The half cross-section of a drilled hole: the region a hole feature turns a full turn about the
// drilling axis to make the tool it cuts with. Plain arithmetic, straight lines only, each tagged
// with the face it sweeps.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvo/curve_geometry.hpp"

namespace kelvo::feature {

enum class HoleHead : std::int32_t { none = 0, counterbore = 1, countersink = 2 };

// Millimetres and radians. Depth runs from the entry plane to the bottom of the drilled wall; a
// drill point adds its cone below that.
struct HoleForm {
  double diameter = 0.0;
  double depth = 0.0;
  double tip_angle = 0.0;  // included angle of the drill point; 0 is a flat bottom
  HoleHead head = HoleHead::none;
  double head_diameter = 0.0;  // counterbore or countersink, at the entry plane
  double head_depth = 0.0;     // counterbore floor below the entry plane
  double head_angle = 0.0;     // countersink included angle
};

// The answers of check_hole_form and hole_region: what is wrong, in the order looked at.
inline constexpr int kHoleUsable = 0;
inline constexpr int kHoleBadDiameter = 1;
inline constexpr int kHoleBadDepth = 2;
inline constexpr int kHoleBadTipAngle = 3;
inline constexpr int kHoleBadHeadDiameter = 4;
inline constexpr int kHoleBadHeadDepth = 5;
inline constexpr int kHoleBadHeadAngle = 6;
inline constexpr int kHoleNoFrame = 7;  // the entry point or the axis cannot place a section

// How far a cone of included angle `angle` descends per millimetre of radius: 1 / tan(angle / 2).
double descent_per_radius(double angle);

// Whether the numbers describe a hole; numbers that are not finite fail their test.
int check_hole_form(const HoleForm& hole);

// Origin at the entry point, x radial (perpendicular to the axis, about the axis's smallest
// component), y along the drilling direction, normal x cross y. None for a point or axis that is
// not finite or an axis of no length. Which perpendicular is taken only moves the seam of the
// swept faces.
std::optional<PlaneFrame> section_frame(const Vec3& entry, const Vec3& axis);

// Appends the line (ua, va) -> (ub, vb), forward, to the region's outer loop. u runs out from the
// axis, v down from the entry plane.
void push_section_line(SketchRegion& region, double ua, double va, double ub, double vb);

// The section as one loop of lines: out along the entry plane, down the walls, in to the axis
// and back up it, with one role tag per line in `tags` when given (cleared first): "hole:rim",
// "hole:bore", "hole:shoulder", "hole:sink", "hole:shank", "hole:point", "hole:floor" and
// "hole:axis", the last sweeping no face. `status` is check_hole_form's answer or kHoleNoFrame;
// with any but kHoleUsable the region is empty.
SketchRegion hole_region(const HoleForm& hole, const Vec3& entry, const Vec3& axis, int& status,
                         std::vector<std::string_view>* tags = nullptr);

}  // namespace kelvo::feature
