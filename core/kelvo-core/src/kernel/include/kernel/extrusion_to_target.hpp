#pragma once
// Extrusions whose end follows what they meet: the surface of a body's face or a plane (optionally
// stood off from it), or the material of other bodies. The sweep runs from `start` toward `limit`
// (signed millimetres along the region's unit normal); the limit only ends the search. Faces are
// labelled "Bottom" (flat at the start), "Top" (on the target) and "Side". Kind stop_missed: the
// end has nothing to meet; kind stop_partial: material stops only part of the profile. No Open
// CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// A positive standoff puts the stop beyond the target as seen from the start, a negative one
// short of it; a non-zero standoff needs a plane or a cylinder, whose exact parallels exist.
Solid extrude_to_face(const Region& region, double start, double limit, const Shape& target,
                      std::uint64_t face, double standoff, KernelError& error,
                      NamingHistory* history);
// The plane through `point` normal to `normal` (any length of at least 1e-12).
Solid extrude_to_plane(const Region& region, double start, double limit, Vec3 point, Vec3 normal,
                       double standoff, KernelError& error, NamingHistory* history);
// Stops where the sweep first meets material, or, starting inside material, where it leaves it.
// Bodies without a shape are skipped.
Solid extrude_to_material(const Region& region, double start, double limit,
                          const std::vector<Shape>& materials, KernelError& error,
                          NamingHistory* history);

}  // namespace kelvo::kernel
