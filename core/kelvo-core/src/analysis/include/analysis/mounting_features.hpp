#pragma once
// What a body can be mounted by: its whole round faces as holes (material outside) and bosses
// (material inside), its flats, and the line, grid and circle arrangements its equal holes make.
// Pure arithmetic over two face lists: the same lists always give the same answer in the same order.
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {
class Solid;
}

namespace kelvo::analysis {

// Face numbers are positions in the body's face order.
struct CylinderFace {
  std::uint64_t face = 0;
  bool hole = false;  // the material lies outside the cylinder
  double diameter = 0.0;
  Vec3 axis_start{};  // the axis points at the two ends of the face's extent along it
  Vec3 axis_end{};
};

struct FlatFace {
  std::uint64_t face = 0;
  Vec3 normal{};  // outward, unit
  Vec3 centroid{};
  double area = 0.0;
  Vec3 box_min{};
  Vec3 box_max{};
};

struct MountingFaces {
  std::vector<CylinderFace> cylinders;
  std::vector<FlatFace> flats;
};

// A flat meeting a round feature's axis, and where: the centre for a matching hole or sketch circle.
struct FaceContact {
  std::uint64_t face = 0;
  Vec3 at{};
};

struct RoundFeature {
  std::uint64_t face = 0;
  bool hole = false;
  double diameter = 0.0;
  Vec3 direction{};  // unit, its largest component positive
  Vec3 start{};      // the axis end `direction` points away from
  Vec3 end{};
  double length = 0.0;  // a hole's depth, a boss's height
  std::vector<FaceContact> openings;   // flats at an end facing away from the feature
  std::vector<FaceContact> stands_on;  // flats at an end facing back along the axis
  bool through = false;                // a hole open at both ends
};

struct LineArrangement {
  Vec3 direction{};
  double length = 0.0;            // between the two farthest axes
  std::optional<double> spacing;  // only when every gap is the same
};

struct GridArrangement {
  Vec3 direction{};  // along which the columns follow each other
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  double spacing = 0.0;
  double row_spacing = 0.0;
};

struct CircleArrangement {
  Vec3 centre{};  // on the plane through the first hole's start, square to the axes
  double diameter = 0.0;
  std::optional<double> angle;  // degrees between neighbours, only when equally spaced
};

struct HolePattern {
  std::vector<std::uint64_t> holes;  // every member, coaxial ones included
  double diameter = 0.0;             // the members' mean
  Vec3 direction{};
  std::optional<LineArrangement> line;
  std::optional<GridArrangement> grid;
  std::optional<CircleArrangement> circle;
};

// The plane a pattern's axes are compared in; u and v unit, square to its direction and each other.
struct PatternFrame {
  Vec3 origin{};
  Vec3 u{};
  Vec3 v{};
};

struct MountingFeatures {
  std::vector<RoundFeature> holes;
  std::vector<RoundFeature> bosses;
  std::vector<FlatFace> flats;  // largest first, equal areas in input order
  std::vector<HolePattern> patterns;
};

// Appends the body's whole cylinders and flats, in face order. False on the first face the kernel
// cannot measure, with `error` set and the lists partly filled. `areas`, when given, receives every
// face's area in face order, so that a caller needing them reads no face twice.
bool collect_mounting_faces(const kernel::Solid& solid, MountingFaces& faces, kernel::KernelError& error,
                            std::vector<double>* areas = nullptr);

// `tolerance` is a positive length: how far two sizes or positions may differ and count as equal.
MountingFeatures detect_mounting_features(const std::vector<CylinderFace>& cylinders, const std::vector<FlatFace>& flats,
                                          double tolerance);

// Over the pattern's axes as (u, v) points in its frame; nothing when the arrangement does not fit.
std::optional<LineArrangement> fit_line_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                    double tolerance);
std::optional<GridArrangement> fit_grid_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                    double tolerance);
std::optional<CircleArrangement> fit_circle_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                        double tolerance);

// The means of runs of sorted values whose neighbours are at most `tolerance` apart, ascending.
std::vector<double> cluster_values(std::vector<double> values, double tolerance);
// The direction flipped so that its largest component is positive; a later component counts as
// larger only by more than 1e-12, so a diagonal keeps a stable sign.
Vec3 canonical_direction(const Vec3& direction);

}  // namespace kelvo::analysis
