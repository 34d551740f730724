#pragma once
// Subdivision cages: the working form of a stored cage, its check and explicit edges, the
// adjacency of its points, Catmull-Clark refinement with semi-sharp creases, the limit surface and
// the display mesh of a cage.
//
// Every reader of a cage goes cage_from_body, then validate_cage (testing its failure), then
// cage_topology when it needs adjacency. A failed check is a Reason inside the result, never a
// throw.
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo/cage.hpp"
#include "kelvo/display_mesh.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::mesh {

// "None" in an index list: all bits set.
inline constexpr std::uint64_t kNoIndex = ~std::uint64_t{0};

struct PointPair {
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  bool operator==(const PointPair&) const = default;
};

struct WorkingCrease {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  double sharpness = 0.0;

  bool operator==(const WorkingCrease&) const = default;
};

struct WorkingCage {
  std::vector<Vec3> points;
  std::vector<std::vector<std::uint64_t>> faces;  // the non-empty stored faces, in stored order
  std::vector<WorkingCrease> creases;
  std::vector<PointPair> edge_names;
  // The stored position of each kept face; empty when no stored face was empty.
  std::vector<std::uint64_t> face_numbers;
  std::uint64_t next_face_number = 0;  // the stored face count, meaningful with face_numbers
};

WorkingCage cage_from_body(const doc::Cage& cage);

struct EdgeFaces {
  std::uint64_t first = kNoIndex;
  std::uint64_t second = kNoIndex;  // none while only one face runs the edge: the open rim
};

// A polygon mesh with explicit edges. Face f owns corners face_offsets[f] to face_offsets[f+1] - 1.
struct SubdivMesh {
  std::vector<Vec3> points;
  std::vector<std::uint64_t> face_offsets{0};
  std::vector<std::uint64_t> corner_points;
  std::vector<std::uint64_t> corner_edges;  // from the corner to the next corner of its face
  std::vector<PointPair> edges;             // as the first face that ran the edge ran it
  std::vector<EdgeFaces> edge_faces;
  std::vector<double> edge_sharpness;  // 0 smooth; +infinity stays sharp at every level
  Reason failure;

  std::uint64_t face_count() const { return face_offsets.size() - 1; }
  std::uint64_t corner_count(std::uint64_t face) const { return face_offsets[face + 1] - face_offsets[face]; }
  bool on_rim(std::uint64_t edge) const { return edge_faces[edge].second == kNoIndex; }
  // On the rim or creased.
  bool sharp(std::uint64_t edge) const { return on_rim(edge) || edge_sharpness[edge] > 0.0; }
  // The edge's face that is not `face`: none for a rim edge seen from its only face.
  std::uint64_t other_face(std::uint64_t edge, std::uint64_t face) const;
  // The edge's end that is not `point`.
  std::uint64_t far_end(std::uint64_t edge, std::uint64_t point) const {
    return edges[edge].from == point ? edges[edge].to : edges[edge].from;
  }
};

// Per point, the edges that end at it and the faces that have it as a corner, in index order.
struct CageTopology {
  std::vector<std::uint64_t> point_edge_offsets;
  std::vector<std::uint64_t> point_edges;
  std::vector<std::uint64_t> point_face_offsets;
  std::vector<std::uint64_t> point_faces;

  std::uint64_t valence(std::uint64_t point) const {
    return point_edge_offsets[point + 1] - point_edge_offsets[point];
  }
};

// The ordered ring of faces round one point.
struct PointFan {
  bool one_fan = false;  // the walk met every face of the point exactly once
  bool open = false;     // it starts and ends on the open rim
  std::vector<std::uint64_t> faces;
  std::vector<std::uint64_t> outgoing_edges;  // an open fan ends with the rim edge that closes it
  std::vector<std::uint64_t> next_points;
  std::vector<std::uint64_t> opposite_corners;  // none for a face that is no quad
};

SubdivMesh validate_cage(const WorkingCage& cage);
CageTopology cage_topology(const SubdivMesh& mesh);
PointFan point_fan(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point);
// The same into a fan whose lists are reused, for walks over every point of a fine level.
void point_fan_into(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point, PointFan& fan);

// Where a face of a refinement level lies on its base face's unit square: origin + s U + t V.
struct PatchParam {
  std::uint64_t base_face = 0;
  double origin_u = 0.0;
  double origin_v = 0.0;
  Vec2 axis_u{1.0, 0.0};
  Vec2 axis_v{0.0, 1.0};

  bool operator==(const PatchParam&) const = default;
};

// One Catmull-Clark step: vertex points keep their index, then one edge point per edge, then one
// face point per face; every fine face is a quad. Params are given for both or neither.
SubdivMesh subdivide_step(const SubdivMesh& coarse, const CageTopology& topology,
                          const std::vector<PatchParam>* coarse_params = nullptr,
                          std::vector<PatchParam>* fine_params = nullptr);

struct LimitNormal {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool exists = false;
};

struct SubdivLevel {
  SubdivMesh mesh;
  CageTopology topology;
  std::vector<PatchParam> params;
  std::vector<Vec3> limit;  // the limit position of every point
};

struct LimitSurface {
  SubdivMesh base;  // all quads
  CageTopology base_topology;
  std::vector<LimitNormal> base_normals;  // at the crease level
  std::uint64_t smooth_extraordinary_points = 0;
  std::uint64_t crease_levels = 0;
  bool closed = false;
  std::vector<std::unique_ptr<SubdivLevel>> levels;
  Reason failure;  // when set, everything else is empty

  // Builds the levels up to n from the last one held.
  const SubdivLevel& level(std::uint64_t n);
};

// The budget of limit points the cage display allows.
inline constexpr std::uint64_t kDisplayLimitSamples = 4000000;

LimitSurface build_limit_surface(const WorkingCage& cage, std::uint64_t samples);
std::vector<Vec3> limit_positions(const SubdivMesh& mesh, const CageTopology& topology);
Vec3 dart_limit_position(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point);
LimitNormal limit_normal(const SubdivLevel& level, const CageTopology& topology, std::uint64_t point);
// The same, walking the point's fan in `scratch`.
LimitNormal limit_normal(const SubdivLevel& level, const CageTopology& topology, std::uint64_t point,
                         PointFan& scratch);

struct LimitQuads {
  std::vector<Vec3> positions;  // four per quad, in corner order
  std::vector<Vec3> normals;
  std::uint64_t level = 0;
};

LimitQuads tessellate_limit(LimitSurface& surface, std::uint64_t level);

struct CageDisplay {
  DisplayMesh mesh;
  std::uint64_t level = 0;
  Reason failure;
};

// The refinement level a segments value asks for: a full turn of `segments` facets draws each base
// quad as a 2^level grid, kept at or under 250,000 quads.
std::uint64_t cage_display_level(std::int32_t segments, std::uint64_t base_faces);
CageDisplay cage_display_mesh(const doc::Cage& cage, std::int32_t segments);

}  // namespace kelvo::mesh
