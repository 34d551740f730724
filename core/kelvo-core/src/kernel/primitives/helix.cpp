/*
 * Builds a helix as a single edge that is a straight line in the parameters of a cylinder or cone,
 * and returns it wrapped as a wire. make_helix checks the numbers first, then the placement frame,
 * and only then works with the geometry library inside run_guarded, where a thrown failure becomes
 * an error and an empty result. The winding direction lives in the surface frame, which make_helix
 * mirrors for a left hand, and helix_surface must see that same frame to get the sign of the slope
 * right.
 */
#include "kernel/helix.hpp"

#include <BRepBuilderAPI_MakeWire.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>

#include <cmath>
#include <numbers>

#include "curves/surface_lines.hpp"
#include "kernel/kernel.hpp"
#include "shape/motion_engine.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kHelixNotFinite{
    "kernel.helix_needs_finite_numbers_turns_pitch",
    "A helix needs finite numbers for its turns, its pitch and both of its radii"};
constexpr MessageTemplate kHelixNoTurns{"kernel.helix_needs_more_zero_turns",
                                        "A helix needs more than zero turns"};
constexpr MessageTemplate kHelixNoPitch{
    "kernel.helix_needs_pitch_greater_zero_millimetres",
    "A helix needs a pitch greater than zero millimetres. The pitch is how far it climbs each "
    "turn; which way it winds is what right_handed says."};
constexpr MessageTemplate kHelixNegativeRadius{"kernel.helix_needs_radii_zero_more_millimetres",
                                               "A helix needs radii of zero or more millimetres"};
constexpr MessageTemplate kHelixStraight{
    "kernel.helix_no_radius_either_end_straight",
    "A helix of no radius at either end is a straight line along its own axis. Give it a radius, "
    "or draw a line and extrude it."};
constexpr MessageTemplate kHelixTooManyTurns{
    "kernel.helix_turns_above_maximum",
    "A helix may wind at most {maximum} turns; more would hold the kernel for minutes"};
constexpr MessageTemplate kHelixTooLarge{
    "kernel.helix_beyond_maximum_extent",
    "A helix must fit within {maximum} mm: its radii and its height (turns times pitch) may not "
    "exceed that"};
constexpr MessageTemplate kHelixNotBuilt{"kernel.not_build_helix",
                                         "The geometry kernel could not build that helix"};
constexpr MessageTemplate kHelixRefused{"kernel.not_build_helix_2",
                                        "The geometry kernel could not build that helix{because}"};

constexpr double kHelixFullTurn = 2.0 * std::numbers::pi;
// Radii closer than this are treated as equal, which keeps a cone of almost no angle from being
// asked for; the library refuses a cone whose half angle is zero.
constexpr double kSameRadius = 1e-6;

bool refuse_helix(const MessageTemplate& sentence, KernelError& error, MessageArguments arguments = {}) {
  error.kind = KernelError::Kind::invalid_argument;
  error.set(sentence, std::move(arguments));
  return false;
}

bool helix_usable(const HelixSpec& helix, KernelError& error) {
  // Finiteness comes first because comparisons with NaN are false, so NaN would slip through the
  // range checks below.
  if (!std::isfinite(helix.turns) || !std::isfinite(helix.pitch) || !std::isfinite(helix.radius) ||
      !std::isfinite(helix.end_radius)) {
    return refuse_helix(kHelixNotFinite, error);
  }
  if (helix.turns <= 0.0) return refuse_helix(kHelixNoTurns, error);
  if (helix.pitch <= 0.0) return refuse_helix(kHelixNoPitch, error);
  if (helix.radius < 0.0 || helix.end_radius < 0.0) return refuse_helix(kHelixNegativeRadius, error);
  // Both ends must be tiny to be refused; a radius of zero at one end is allowed and gives a helix
  // that runs to a point.
  if (helix.radius < kMinimumLength && helix.end_radius < kMinimumLength) {
    return refuse_helix(kHelixStraight, error);
  }
  if (helix.turns > kMaximumHelixTurns) {
    return refuse_helix(kHelixTooManyTurns, error,
                        {{"maximum", stream_number_text(kMaximumHelixTurns)}});
  }
  // The height is limited as well as the radii: 50 turns at a pitch of 4 climb 200 mm however
  // small the radii are.
  if (helix.radius > kMaximumLength || helix.end_radius > kMaximumLength ||
      helix.turns * helix.pitch > kMaximumLength) {
    return refuse_helix(kHelixTooLarge, error, {{"maximum", stream_number_text(kMaximumLength)}});
  }
  return true;
}

// The surface the helix is a straight line on, and that line's slope, which is positive in both
// hands so that the helix always climbs toward +Z.
Handle(Geom_Surface)
    helix_surface(const gp_Ax3& frame, const HelixSpec& helix, double span_u, double& slope) {
  // For a left hand both factors are -1 and for a right hand both are 1, so the product is 1
  // either way. Changing only the frame or only this sign would make the helix descend.
  const double hand = (frame.Direct() ? 1.0 : -1.0) * (helix.right_handed != 0 ? 1.0 : -1.0);
  if (std::fabs(helix.end_radius - helix.radius) < kSameRadius) {
    // On a cylinder v is plain height, so the line rises one pitch per turn: a pitch of 5 gives
    // about 0.796 mm per radian.
    slope = hand * helix.pitch / kHelixFullTurn;
    return new Geom_CylindricalSurface(frame, helix.radius);
  }
  const double height = helix.turns * helix.pitch;
  const double widening = helix.end_radius - helix.radius;
  // The cone's v runs along its slant, which is this long where u reaches the span.
  slope = hand * std::hypot(height, widening) / span_u;
  // With 4 turns at pitch 10 and radii 10 to 40, the height is 40, the widening 30 and the slant
  // 50. At v = 50 the cone has then climbed 40 and reached radius 40. A narrowing helix gives a
  // negative angle.
  return new Geom_ConicalSurface(frame, std::atan2(widening, height), helix.radius);
}

}  // namespace

Solid make_helix(const PlaneFrame& frame, const HelixSpec& helix, KernelError& error) {
  if (!helix_usable(helix, error)) return {};
  gp_Dir x, y, z;
  if (!make_placement_frame(frame, "helix", x, y, z, error)) return {};
  return run_guarded(
      [&] {
        gp_Ax3 surface_frame(to_pnt(frame.origin), z, x);
        // An indirect frame, so that increasing u turns clockwise about Z.
        if (helix.right_handed == 0) surface_frame.YReverse();
        // The angle is not reduced to one turn: 2.5 turns span about 15.708 rad, and fractions of
        // a turn need no special case.
        const double span_u = kHelixFullTurn * helix.turns;
        double slope = 0.0;
        const Handle(Geom_Surface) surface = helix_surface(surface_frame, helix, span_u, slope);
        const TopoDS_Edge edge = line_edge_on_surface(surface, 0.0, 0.0, span_u, slope);
        if (edge.IsNull()) {
          error.set(kHelixNotBuilt);
          return Solid{};
        }
        return wrap_shape(BRepBuilderAPI_MakeWire(edge).Wire());
      },
      [&](const Standard_Failure& failure) {
        error.set(kHelixRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
