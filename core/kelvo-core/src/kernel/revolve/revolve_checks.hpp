#pragma once
// What every revolve checks of its angles and its axis, and the axis as the builders use it.
// Kernel-private; Open CASCADE failures in axis_in_plane reach the caller's guard.
#include <TopoDS_Face.hxx>
#include <gp_Ax1.hxx>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"
#include "revolve/profile_extent.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kRevolveRefused{"kernel.refused_revolve",
                                                 "The geometry kernel refused that revolve{because}"};
// A sweep at least this long is a full turn: it has no caps.
inline constexpr double kFullTurnFloor = 6.283185307178586;
inline constexpr double kFullTurn = 6.283185307179586;
// A profile may reach this far past its axis and still only touch it.
inline constexpr double kAxisTouch = 1e-7;

struct RevolveAxis {
  gp_Ax1 line;
  // Origin on the axis, X = unit(n x a), Y = n: angles about the axis run from the profile's
  // plane towards its normal.
  AxisFrame frame;
  // The axis drawn in the profile's plane, measured across: a point's distance from it, signed.
  MeasuringAxis across;
};

// Both finite, at most one full turn apart (kind invalid_argument).
bool revolve_angles_usable(double start, double end, KernelError& error);
// A finite point and a finite direction of some length (kind invalid_argument).
bool revolve_axis_usable(const Vec3& point, const Vec3& direction, KernelError& error);
// The axis lies in the plane: refused when it points out of it or runs parallel but off it.
bool axis_in_plane(const PlaneFrame& plane, const Vec3& point, const Vec3& direction,
                   RevolveAxis& axis, KernelError& error);
// The angle of the face's centre of area about the axis.
double profile_angle_of(const TopoDS_Face& face, const AxisFrame& frame);

}  // namespace kelvo::kernel
