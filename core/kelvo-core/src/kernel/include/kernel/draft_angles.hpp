#pragma once
// How steeply each face of a body slopes against the direction it is pulled from its mould. No
// Open CASCADE here.
#include <vector>

#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// Degrees: 0 for a wall parallel to the pull, -90 for a face looking along it, +90 against it.
struct FaceDraft {
  double min_angle = 0.0;
  double max_angle = 0.0;
  bool undercut = false;  // the angle changes sign over the face
  bool sampled = false;  // measured on a grid of points of a curved face; exact for a plane
  bool defined = false;  // false: the face could not be measured and the other fields mean nothing
};

// One record per face in face order; none without a shape. A pull direction that is not finite or
// shorter than 1e-7 leaves every face undefined; its length does not matter otherwise.
std::vector<FaceDraft> face_draft_angles(const Solid& body, const Vec3& pull);

}  // namespace kelvo::kernel
