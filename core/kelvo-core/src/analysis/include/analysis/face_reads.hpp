#pragma once
// Per-face reads of one body, row i for the face at position i of its exact solid with the face's
// live id beside it: how each face leans against a pull, and how thick the wall behind it is. A
// body with no exact solid has no rows.
#include <string>
#include <vector>

#include "document/body.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/draft_angles.hpp"
#include "kernel/wall_thickness.hpp"

namespace kelvo::analysis {

struct FaceDraftRow {
  std::string face_id;
  kernel::FaceDraft draft;
};

struct FaceWallRow {
  std::string face_id;
  kernel::FaceWallThickness wall;
};

std::vector<FaceDraftRow> face_drafts(const doc::Body& body, const Vec3& pull);
std::vector<FaceWallRow> face_walls(const doc::Body& body);

}  // namespace kelvo::analysis
