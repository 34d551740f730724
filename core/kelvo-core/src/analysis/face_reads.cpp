/*
 * Pairs the kernel's draft angles and wall thicknesses with the body's face ids; both reads join
 * by position, so entry i of the kernel's list has to describe the face that `face_id(i)` names,
 * and the order must be kept.
 */
#include "analysis/face_reads.hpp"

namespace kelvo::analysis {

std::vector<FaceDraftRow> face_drafts(const doc::Body& body, const Vec3& pull) {
  const std::vector<kernel::FaceDraft> drafts = kernel::face_draft_angles(body.brep_solid(), pull);
  std::vector<FaceDraftRow> rows;
  rows.reserve(drafts.size());
  for (std::size_t i = 0; i < drafts.size(); ++i) rows.push_back({body.face_id(i), drafts[i]});
  return rows;
}

std::vector<FaceWallRow> face_walls(const doc::Body& body) {
  const std::vector<kernel::FaceWallThickness> walls = kernel::face_wall_thickness(body.brep_solid().shape);
  std::vector<FaceWallRow> rows;
  rows.reserve(walls.size());
  for (std::size_t i = 0; i < walls.size(); ++i) rows.push_back({body.face_id(i), walls[i]});
  return rows;
}

}  // namespace kelvo::analysis
