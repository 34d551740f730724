#pragma once
// Measures of a triangle mesh given as flat lists: positions x, y, z per point (millimetres) and
// point indices, three per triangle. No Open CASCADE here; nothing is refused or reported.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// The index list holds whole triangles, none naming a point past the end, and every edge between
// two points is used exactly once in each direction: a closed, consistently wound surface. Points
// at exactly the same position count as one; triangles with two equal corners are ignored, and at
// least one proper triangle must remain.
bool mesh_is_closed_manifold(const std::vector<double>& positions,
                             const std::vector<std::uint32_t>& triangles);

// The area of every triangle whose indices name points (a trailing one or two indices, and
// triangles naming a point past the end, are skipped); for a closed, consistently wound mesh also
// its enclosed volume and the centre of that volume, otherwise the centre of its area.
struct MeshMeasure {
  double area = 0.0;
  std::optional<double> volume;
  std::optional<Vec3> centre;
  bool closed = false;  // mesh_is_closed_manifold, which the volume needs: asked once for both
};
MeshMeasure mesh_measure(const std::vector<double>& positions,
                         const std::vector<std::uint32_t>& triangles);

// An inertia tensor about a centre, axes parallel to the world's: the moments, then the products
// of inertia (the integrals of x y, x z and y z themselves, which are the inertia matrix's
// off-diagonal entries negated).
struct InertiaTensor {
  double ixx = 0.0;
  double iyy = 0.0;
  double izz = 0.0;
  double ixy = 0.0;
  double ixz = 0.0;
  double iyz = 0.0;
};

// The enclosed volume, its centre and the inertia per unit density about that centre (mm^5).
// Triangles wound inwards give the same numbers as wound outwards. Not valid for an empty or open
// mesh or one that encloses nothing.
struct MeshMassProperties {
  double volume = 0.0;
  Vec3 centre{};
  InertiaTensor inertia;
  bool valid = false;
};
MeshMassProperties mesh_mass_properties(const std::vector<double>& positions,
                                        const std::vector<std::uint32_t>& triangles);

}  // namespace kelvo::kernel
