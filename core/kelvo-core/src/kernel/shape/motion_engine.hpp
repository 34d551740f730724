#pragma once
// The engine under every motion of a whole body, and the check of placement frames. Kernel-private.
#include <gp_Dir.hxx>
#include <gp_Trsf.hxx>

#include <string_view>

#include "kernel/kernel_error.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The failures every motion shares, worded by the motion's word (argument `motion`); the refusal
// also carries `because`.
inline constexpr MessageTemplate kMotionNotDone{
    "kernel.not_motion_that_body",
    "The geometry kernel could not {motion, select, mirror {reflect} move {move} turn {turn} scale {resize} "
    "other {place}} that body"};
inline constexpr MessageTemplate kMotionRefused{
    "kernel.refused_that_motion",
    "The geometry kernel refused that {motion, select, mirror {mirror} move {copy} turn {copy} scale {scale} "
    "other {placement}}{because}"};

// The frame's three unit axes, when its origin is finite and its axes are finite, not shorter than
// 1e-7, perpendicular (|cos| at most 1e-6) and right-handed. Otherwise false with `error` set;
// `which` names the frame ("starting", "target", "helix" or any other word).
bool make_placement_frame(const PlaneFrame& frame, std::string_view which, gp_Dir& x, gp_Dir& y,
                          gp_Dir& z, KernelError& error);

// Applies the transformation to a copy of the body's shape and checks that its size (volume, area
// or length, by what the body is) came back as `factor` raised to that dimension times the
// source's. `motion` ("mirror", "move", "turn", "scale" or "place") words the refusals; `factor`
// is 1 for rigid motions and reflections. Fills `history` when given. A wrong size sets the kind
// result_invalid; every other refusal keeps the caller's kind.
Solid apply_motion(const Solid& body, const gp_Trsf& transformation, std::string_view motion,
                   KernelError& error, MotionHistory* history, double factor);

}  // namespace kelvo::kernel
