#pragma once
// Which way up a closed triangle mesh should print: the six axis directions and standing on each
// of its largest flat faces, each measured for support, contact with the plate, height and how the
// layers lie against a load, and ranked best first.
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::print {

struct OrientationOptions {
  double overhangAngle = 45;  // degrees from vertical printable without support
  Vec3 load{};                // unit, when hasLoad
  bool hasLoad = false;
};

struct PrintPose {
  Vec3 up{};
  bool fromFace = false;
  bool asModelled = false;
  Vec3 moveDirection{};
  Vec3 moveOrigin{};
  double moveAngle = 0;  // degrees, right hand about moveDirection
  bool hasMove = false;
  double supportVolume = 0;
  double overhangArea = 0;
  double contactArea = 0;
  double height = 0;
  double loadAcross = 0;
  bool hasLoadAcross = false;
};

struct PoseSearch {
  double volume = 0;
  double surfaceArea = 0;
  std::vector<PrintPose> poses;  // best first
};

// Never fails: a mesh that encloses no volume gives volume 0 and no poses.
PoseSearch search_print_poses(const mesh::Triangles& mesh, const OrientationOptions& options);

// Load tenths, support steps, contact steps (negated, so more contact sorts first) and height in
// micrometres: compared in that order, smaller first. Each rounds half away from zero and holds
// within the 64-bit range however large the measure.
using PoseRankKey = std::array<std::int64_t, 4>;
PoseRankKey pose_rank_key(const PrintPose& pose, double volume_step, double area_step);

}  // namespace kelvo::print
