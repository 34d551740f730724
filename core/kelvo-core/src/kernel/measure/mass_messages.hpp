/*
 * Defines once the refusals that both the single-body measures and the rollup give, so that a
 * change of key or wording reaches them together.
 */
#pragma once
// Refusals shared by the kernel's mass-property measures.
#include "kelvo/messages.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kNoMassProperties{
    "kernel.body_no_solid_no_mass_properties",
    "That body has no solid, so it has no mass properties"};
inline constexpr MessageTemplate kMeshNotClosed{
    "kernel.mesh_body_not_close_consistently_wound",
    "That mesh body does not close into one consistently wound surface, so it has no enclosed "
    "material and no mass properties"};

}  // namespace kelvo::kernel
