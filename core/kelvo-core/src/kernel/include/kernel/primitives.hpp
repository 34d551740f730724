#pragma once
// The primitive solids of the modelling commands. Lengths are millimetres; the cylinder, sphere
// and torus stand on the world Z direction. Each returns an empty Solid and fills `error` when it
// refuses. No Open CASCADE here.
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// Spans width along +X, depth along +Y and height along +Z from the corner.
Solid make_box(const Vec3& corner, double width, double depth, double height, KernelError& error);
Solid make_cylinder(const Vec3& base_centre, double radius, double height, KernelError& error);
Solid make_sphere(const Vec3& centre, double radius, KernelError& error);
// The major radius must exceed the minor one, or the hole closes.
Solid make_torus(const Vec3& centre, double major_radius, double minor_radius, KernelError& error);

}  // namespace kelvo::kernel
