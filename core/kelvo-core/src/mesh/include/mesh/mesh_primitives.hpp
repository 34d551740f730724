#pragma once
// Closed, outward-facing triangle meshes of the simple solids that joints and lattices are built
// from. Side counts are the caller's: each circle is a regular polygon of that many corners.
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

// Centred on the origin, poles on the Z axis; `sides` corners around and half as many bands from
// pole to pole.
Triangles sphere_triangles(double radius, std::uint32_t sides);
// Along Z from 0 to `height`, radius `bottom` at z = 0 and `top` at the other end; a radius of 0
// ends in a single point (a cone).
Triangles cylinder_triangles(double height, double bottom, double top, std::uint32_t sides);
// The closed polygon of (r, z) points turned once about the Z axis; points at r = 0 stay single.
Triangles revolve_triangles(const std::vector<Vec2>& profile, std::uint32_t sides);
// The convex polygon of (x, y) points, z from 0 to `height`.
Triangles extrude_triangles(const std::vector<Vec2>& polygon, double height);

// Every triangle turned over when the mesh encloses a negative volume.
void face_outward(Triangles& triangles);

}  // namespace kelvo::mesh
