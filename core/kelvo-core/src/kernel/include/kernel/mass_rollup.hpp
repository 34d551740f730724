#pragma once
// A set of bodies measured as one object: exact bodies and closed triangle meshes, each with its
// own weight (a density), giving one centre of mass and one inertia tensor. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// One body of the set: either an exact body or a mesh (x, y, z per point; three indices per
// triangle). The referenced values must outlive the call.
struct RollupMember {
  const Solid* shape = nullptr;
  const std::vector<double>* positions = nullptr;
  const std::vector<std::uint32_t>* triangles = nullptr;
  // The body's own report at unit density (inertia_properties or mesh_inertia_properties of it),
  // when the caller has one: the body is then summed from it rather than integrated again.
  const InertiaProperties* measured = nullptr;
};

// Volume and area are unweighted sums; mass is the sum of volume times weight (weight unit x mm^3),
// and the centre and inertia (weight unit x mm^5) are weighted. All zero after a failure.
using MassRollup = InertiaProperties;

// Weights: empty (every member weighs 1) or one per member, each finite and above 0.
MassRollup mass_rollup(const std::vector<RollupMember>& members, const std::vector<double>& weights,
                       KernelError& error);

}  // namespace kelvo::kernel
