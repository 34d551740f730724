#pragma once
// A body read back as the features a person would have modelled: plain holes, counterbores,
// countersinks, slots, fillets and chamfers, and every face no rule explains. The rules run in a
// fixed order and each face goes to one feature at most, so the stock the features were cut from
// is listed as unexplained rather than passed over.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/mounting_features.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {
class Solid;
}

namespace kelvo::analysis {

// One per face, in face order. Angles in degrees.
struct FeatureFace {
  std::uint64_t index = 0;
  std::string surface = "other";  // "plane", "cylinder", "cone", "sphere", "torus", "bspline", ...
  double area = 0.0;
  double radius = 0.0;  // a cone's at its narrow end, a torus's tube
  double cone_max_radius = 0.0;
  double cone_half_angle = 0.0;
  bool has_axis = false;
  Vec3 axis_direction{};
  Vec3 axis_origin{};
  double turn = 0.0;  // the angular extent about the axis (a torus: of its tube)
  std::optional<bool> concave;  // curving about an inside corner; absent when undecided
  bool flat = false;  // a planar face the mounting faces list
  Vec3 normal{};      // outward, for a flat face
};

// One per edge between two distinct faces, in edge order.
struct FeatureEdge {
  std::uint64_t face_a = 0;  // the smaller
  std::uint64_t face_b = 0;
  bool smooth = false;  // the normals at most 0.5 degrees apart
  double angle = 0.0;
  bool straight = false;
  Vec3 direction{};
  double length = 0.0;
  Vec3 midpoint{};
};

struct HoleBottom {
  std::uint64_t face = 0;
  std::string kind;  // "flat" or "cone" (a drill point)
};

struct RecognizedHole {
  RoundFeature bore;
  std::optional<HoleBottom> bottom;
};

struct CounterboreFeature {
  std::uint64_t face = 0;  // the head's bore
  std::uint64_t shank = 0;
  std::uint64_t step = 0;
  double diameter = 0.0;  // the shank's
  double head_diameter = 0.0;
  double head_depth = 0.0;
  double depth = 0.0;
  Vec3 direction{};  // into the material
  Vec3 entry{};
  bool through = false;
  std::vector<FaceContact> openings;
  std::optional<HoleBottom> bottom;
};

struct CountersinkFeature {
  std::uint64_t face = 0;  // the cone
  std::uint64_t shank = 0;
  double diameter = 0.0;
  double head_diameter = 0.0;
  double head_angle = 0.0;
  double sink_depth = 0.0;
  double depth = 0.0;
  Vec3 direction{};
  Vec3 entry{};
  bool through = false;
  std::vector<FaceContact> openings;
  std::optional<HoleBottom> bottom;
};

struct SlotFeature {
  std::array<std::uint64_t, 2> ends{};   // smaller first
  std::array<std::uint64_t, 2> walls{};  // smaller first
  double width = 0.0;
  double length = 0.0;  // tip to tip
  double depth = 0.0;
  std::array<Vec3, 2> centres{};  // on the entry plane, the first of the smaller end
  Vec3 direction{};
  bool through = false;
  std::optional<HoleBottom> bottom;
};

struct FilletFeature {
  std::uint64_t face = 0;
  std::string surface;  // "cylinder" or "torus"
  double radius = 0.0;
  double turn = 0.0;
  std::optional<bool> concave;
  std::vector<std::uint64_t> blends;  // ascending
};

struct ChamferSide {
  std::uint64_t face = 0;
  double distance = 0.0;  // from the edge the two planes would have met at
};

struct ChamferFeature {
  std::uint64_t face = 0;
  std::array<ChamferSide, 2> between{};  // the smaller face first
  double angle = 0.0;
  double length = 0.0;
  double width = 0.0;
};

struct UnexplainedFace {
  std::uint64_t face = 0;
  std::string surface;
};

struct RecognizedFeatures {
  std::vector<RecognizedHole> holes;
  std::vector<CounterboreFeature> counterbores;
  std::vector<CountersinkFeature> countersinks;
  std::vector<SlotFeature> slots;
  std::vector<FilletFeature> fillets;
  std::vector<ChamferFeature> chamfers;
  std::vector<UnexplainedFace> unexplained;
};

// What the recogniser reads of one body.
struct FeatureLists {
  MountingFaces mounting;
  std::vector<FeatureFace> faces;
  std::vector<FeatureEdge> edges;
};

// Reads the body's faces and edges; false with `error` set when the kernel cannot measure a face.
bool collect_feature_lists(const kernel::Solid& solid, FeatureLists& lists, kernel::KernelError& error);

// `tolerance` is a positive length. Never fails: a featureless body leaves every face unexplained.
RecognizedFeatures recognize_features(const std::vector<FeatureFace>& faces, const std::vector<FeatureEdge>& edges,
                                      const MountingFaces& mounting, double tolerance);

std::optional<CounterboreFeature> find_counterbore(const RoundFeature& head, const RoundFeature& shank,
                                                   const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges, double tolerance);
std::optional<CountersinkFeature> find_countersink(const RoundFeature& hole, const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges, double tolerance);
std::optional<HoleBottom> find_hole_bottom(const RoundFeature& hole, const Vec3& at,
                                           const std::vector<FeatureFace>& faces,
                                           const std::vector<FeatureEdge>& edges, double tolerance);
std::optional<SlotFeature> find_slot(const FeatureFace& face, const std::vector<bool>& claimed,
                                     const std::vector<FeatureFace>& faces, const std::vector<FeatureEdge>& edges,
                                     double tolerance);
std::optional<ChamferFeature> find_chamfer(const FeatureFace& face, const std::vector<FeatureFace>& faces,
                                           const std::vector<FeatureEdge>& edges, double tolerance);

// The distinct flat faces joined to `face` by smooth straight edges, ascending.
std::vector<std::uint64_t> flat_tangent_neighbours(std::uint64_t face, const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges);
// The point on three planes n_k . x = d_k; nothing when they do not meet in one point.
std::optional<Vec3> solve_three_planes(const std::array<Vec3, 3>& normals, const std::array<double, 3>& offsets);

}  // namespace kelvo::analysis
