// The check that turns a frame of twelve numbers into the unit axes of a rigid placement.
#include <cmath>
#include <string>

#include "shape/motion_engine.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

// The four templates below splice this clause in front of their own text as one literal, and it is
// undefined right after them. A frame word outside the three named ones is printed as it stands:
// "loft" reads "The loft placement".
#define KELVO_PLACEMENT_WHICH                                                                   \
  "{which, select, starting {The starting placement} target {The target placement} helix {The " \
  "helix placement} other {The {which} placement}}"

constexpr MessageTemplate kPlacementOriginNotFinite{
    "kernel.placement_needs_finite_coordinates_millimetres",
    KELVO_PLACEMENT_WHICH " needs finite coordinates in millimetres"};
constexpr MessageTemplate kPlacementAxisNoLength{
    "kernel.placement_needs_three_axis_directions_one", KELVO_PLACEMENT_WHICH
    " needs three axis directions, and one of them has no length or is not "
    "a finite direction. Give each axis as a vector of any length."};
constexpr MessageTemplate kPlacementAxesSkewed{
    "kernel.placement_axes_not_right_angles_each", KELVO_PLACEMENT_WHICH
    "'s axes are not at right angles to each other. A placement is a rigid "
    "motion, so its axes must be perpendicular \u2014 axes that are not would "
    "squash or shear the body rather than move it."};
constexpr MessageTemplate kPlacementLeftHanded{
    "kernel.placement_left_handed_z_axis_points", KELVO_PLACEMENT_WHICH
    " is left-handed: its Z axis points opposite to X cross Y. A placement "
    "moves a body without turning it over, so this asks for a reflection "
    "\u2014 use mirror_body if that is what you meant, or reverse one axis if "
    "it is not."};

#undef KELVO_PLACEMENT_WHICH

// The largest |cos| allowed between two unit axes, which lets them stray about 0.00006 degrees
// from a right angle.
constexpr double kPerpendicularCosine = 1e-6;

}  // namespace

bool make_placement_frame(const PlaneFrame& frame, std::string_view which, gp_Dir& x, gp_Dir& y,
                          gp_Dir& z, KernelError& error) {
  const MessageArguments which_argument = {{"which", std::string(which)}};
  // The origin is only checked here; the outputs carry nothing but the axes.
  if (!all_finite(frame.origin)) {
    error.set(kPlacementOriginNotFinite, which_argument);
    return false;
  }
  // Worked out in locals, so that a refusal leaves the caller's x, y and z as they were.
  gp_Dir unit_x, unit_y, unit_z;
  if (!unit_direction(frame.x_axis, unit_x) || !unit_direction(frame.y_axis, unit_y) ||
      !unit_direction(frame.normal, unit_z)) {
    error.set(kPlacementAxisNoLength, which_argument);
    return false;
  }
  // These dot products are cosines only because the axes are unit by now, so the lengths given in
  // the frame play no part.
  if (std::fabs(unit_x.Dot(unit_y)) > kPerpendicularCosine ||
      std::fabs(unit_z.Dot(unit_y)) > kPerpendicularCosine ||
      std::fabs(unit_x.Dot(unit_z)) > kPerpendicularCosine) {
    error.set(kPlacementAxesSkewed, which_argument);
    return false;
  }
  // With the axes perpendicular this product is close to 1 or -1, so only its sign matters: X
  // (1,0,0), Y (0,1,0) and Z (0,0,-1) give -1 and are refused. The right-angle check must come
  // first, because Crossed raises for parallel directions.
  if (unit_z.Dot(unit_x.Crossed(unit_y)) <= 0.0) {
    error.set(kPlacementLeftHanded, which_argument);
    return false;
  }
  x = unit_x;
  y = unit_y;
  z = unit_z;
  return true;
}

}  // namespace kelvo::kernel
