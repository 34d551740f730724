#pragma once
// How many triangles the mesher will lay on a body, told from its surfaces' curvature before any
// meshing, so that a request whose mesh would hold the command thread for minutes is refused
// before it starts.
#include <cstdint>

#include "kernel/solid.hpp"

namespace kelvo::kernel {

struct MeshSizeEstimate {
  double triangles = 0.0;     // over the whole body
  double largest_face = 0.0;  // on its most finely divided face
};

// The triangles of the body meshed within `chordal_tolerance` mm and `angular_tolerance` radians
// (both above 0). Each face is sampled on a grid of its parameters: where the surface bends with
// curvature k, a facet spans at most the smaller of sqrt(8 tolerance / k) and angle / k in that
// direction, and the mesher is taken to lay about three triangles where an ideal grid would lay
// one; each edge adds its own divisions. Within a factor of about three of the mesher's count
// for spheres, tori, cylinders and blends (over, rather than under, for single-curved faces).
// Zero for an empty shape or a tolerance that is not above 0.
MeshSizeEstimate estimate_mesh_size(const Shape& body, double chordal_tolerance, double angular_tolerance);

// The same for the display mesh of the level (segments, 3 or more) that query.tessellate and
// query.edges make.
MeshSizeEstimate estimate_display_mesh_size(const Shape& body, std::int32_t level);

// The tolerance at which `triangles` made at `tolerance` would fall to `limit`, were the count to
// fall in proportion, rounded up to two significant digits: 12000000 at 0.05 gives 0.12.
double coarser_tolerance(std::uint64_t triangles, double tolerance, std::uint64_t limit);

}  // namespace kelvo::kernel
