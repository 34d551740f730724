#pragma once
// What every reader and editor of a cage shares: the live points, faces and edges a reply counts,
// the edge names that keep an edge's number through edits, the stored form an edit writes back,
// and the ready-made cages of the freeform primitives.
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvo/cage.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

// One live named edge: its number (the place of its name), the two points of its name, smaller
// first, the one or two working-cage faces that run it, ascending, and its sharpness: +infinity on
// the open rim, else the largest crease on it, 0 without one.
struct NamedCageEdge {
  std::uint64_t number = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::vector<std::uint64_t> faces;
  double sharpness = 0.0;
};

// One bit per point, set for every corner of every face; a corner past the point count sets none.
std::vector<bool> live_points(const WorkingCage& cage);
std::uint64_t live_point_count(const doc::Cage& cage);
std::uint64_t live_face_count(const doc::Cage& cage);
// The box of the live points; all zero when none is live.
Box cage_bounding_box(const doc::Cage& cage);
// The cage passes validate_cage and every edge has two faces.
bool cage_is_closed(const WorkingCage& cage);

// Empty for a cage validate_cage refuses; else one entry per name whose two points still share a
// face edge, in number order.
std::vector<NamedCageEdge> named_cage_edges(const WorkingCage& cage);
// Names every face edge that has no name yet, in face order, then corner order.
void name_new_edges(WorkingCage& cage);

struct StoredCage {
  doc::Cage cage;  // its symmetry is empty; the editor copies the body's in
  Reason failure;  // set when the cage cannot be stored; then `cage` is empty
};
// The stored form of a working cage, its new edges named. Points, faces and indices past what a
// stored index holds (2^32 - 1) are refused rather than wrapped.
StoredCage store_cage(const WorkingCage& cage);

WorkingCage offset_cage(WorkingCage cage, const Vec3& by);

// What an edit of named elements gives back: the edited cage and the indices its own Part gives
// meaning to; or, with `reason` set, a failure and nothing else of use.
struct CageEditResult {
  WorkingCage cage;
  std::vector<std::uint64_t> indices;
  Reason reason;
};

// The cages of the primitives about the origin, every face counter-clockwise seen from outside
// (from +Z for the plane). Counts are at least 1 (latitude 2, longitude, ring and tube 3).
WorkingCage make_box_cage(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double width, double depth,
                          double height);
WorkingCage make_quadball_cage(std::uint64_t n, double radius);
WorkingCage make_cylinder_cage(std::uint64_t diameter_faces, std::uint64_t height_faces, double radius,
                               double height);
WorkingCage make_sphere_cage(double radius, std::uint64_t longitude_faces, std::uint64_t latitude_faces);
WorkingCage make_torus_cage(double major_radius, double minor_radius, std::uint64_t ring_faces,
                            std::uint64_t tube_faces);
WorkingCage make_plane_cage(double width, double depth, std::uint64_t width_faces, std::uint64_t depth_faces);

}  // namespace kelvo::mesh
