#pragma once
// Volume, area, centre and inertia of bodies and of closed triangle meshes, at unit density
// (millimetres: mm^2, mm^3, mm^5). No Open CASCADE here.
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct MassProperties {
  double volume = 0.0;
  double area = 0.0;
  Vec3 centre{};
};

// The inertia part of a mass-properties record: the tensor about the centre of mass, then its
// principal axes, moments and radii of gyration.
struct InertiaPart : InertiaTensor {
  // Unit vectors; a zero vector where the axis has no length.
  std::array<Vec3, 3> principal_axes{};
  std::array<double, 3> principal_moments{};  // in the order of the axes
  Vec3 radii_of_gyration{};  // in the order of the axes
};

// All zero after a failure.
struct InertiaProperties {
  double volume = 0.0;
  double area = 0.0;
  Vec3 centre{};
  double mass = 0.0;  // the volume at unit density; the weighted sum in a roll-up
  InertiaPart inertia;
};

// Volume, area and centre of a body of any kind: sheets and wires are integrated like solids.
MassProperties mass_properties(const Shape& body, KernelError& error);
// The volume and centre of a body by the integration's fixed rule, without the refinement and the
// area the report above makes: what a feature weighs its own solids by. Exact for flat faces, within
// about 1e-8 mm^3 on curved ones; the area is left 0.
MassProperties volume_and_centre(const Shape& body, KernelError& error);
// How much more volume `before` holds than `after` (empty for none), integrated over the faces one
// holds and the other does not: a face both hold bounds both alike, so a cut that leaves most of a
// body as it was is measured by the faces it changed.
double volume_removed(const Shape& before, const Shape& after, KernelError& error);
// The engineering report of a body holding a solid; refused for sheets, wires and empty bodies.
InertiaProperties inertia_properties(const Shape& body, KernelError& error);
// The same report for a triangle mesh (x, y, z per point; three indices per triangle), refused
// unless it closes into one consistently wound surface.
InertiaProperties mesh_inertia_properties(const std::vector<double>& positions,
                                          const std::vector<std::uint32_t>& triangles,
                                          KernelError& error);

}  // namespace kelvo::kernel
