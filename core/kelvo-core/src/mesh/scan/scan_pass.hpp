#pragma once
// The working state of one pass of the scan fitter and the vocabulary its phases share. Everything
// here lives for one pass and is freed when it returns. The phases, in the order a pass runs them:
//   weld_mesh            closed, consistently wound triangles with their neighbours
//   find_flat_regions    triangles on one plane grouped into regions, with their neighbours
//   (round-face detection joins here: it fills `round_surfaces`, `round_regions`, `region_round`)
//   number_faces         curved seams, the regions left as mesh, face numbers, boundary edges
//   (the round faces and spheres are worked out here, writing `edge_curves` and `placed_points`)
//   place_corners        every corner vertex where its faces meet
//   trace_flat_loops     every flat face bounded by loops of corners
//   collect_leftover     the triangles left as mesh, and the final status
// The first three depend on the mesh alone; the driver runs them once and copies the state into
// every pass.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/mesh_planes.hpp"

namespace kelvo::mesh::scan {

inline constexpr std::int64_t kNone = -1;

// A fitted cylinder, cone or sphere. For a cylinder or cone `axis_point` is the point of the axis
// nearest the world origin and `radius` the radius there; for a sphere it is the centre. A slope
// that is not exactly 0 (a NaN included) makes a cone.
struct RoundSurfaceFit {
  Vec3 axis;
  Vec3 perp1;
  Vec3 perp2;
  Point3 axis_point;
  double radius = 0.0;
  double deviation = 0.0;
  double slope = 0.0;
  bool sphere = false;

  bool is_cone() const { return !sphere && !(slope == 0.0); }
};

// How far a point lies from the surface, measured square to it.
double round_surface_distance(const RoundSurfaceFit& surface, const Point3& p);
// Cramer's rule on a row-major 3 x 3 matrix; false, with nothing written, when the determinant's
// magnitude is not above 1e-300.
bool solve_3x3(const std::array<double, 9>& a, const std::array<double, 3>& b, std::array<double, 3>& x);

// One flat region: its plane n . p = d and what the later phases read of it.
struct Region {
  Vec3 normal;
  double offset = 0.0;
  std::uint64_t triangle_count = 0;
  double area = 0.0;
  Point3 centroid;
  std::vector<std::uint32_t> vertices;  // ascending
  std::vector<std::uint64_t> neighbours;
  std::vector<std::uint64_t> smooth_neighbours;
};

// Where one flat face meets one round face: a circle, an ellipse (slanted plane through a cylinder
// or one side of a cone) or a hyperbola branch. `start` means something only when `whole`: the
// curve then closes a loop of the flat face by itself.
struct EdgeCurve {
  Point3 centre;
  Vec3 normal;
  double radius = 0.0;
  Point3 start;
  bool whole = false;
  Vec3 major_direction;
  double minor_radius = 0.0;
  bool hyperbola = false;
};

// One end of the round face being fitted: the planes that bound it (a point and a normal each) and
// the axial positions it reaches.
struct RoundEnd {
  std::vector<Point3> points;
  std::vector<Vec3> normals;
  double from = 0.0;
  double to = 0.0;
  bool valley = false;
};

struct BoundaryEdge {
  std::uint32_t end = 0;
  std::uint64_t across = 0;  // the face on the other side
};

struct ScanPass {
  ScanPass(MeshPlanes& result, const MeshPlanesOptions& options) : result(&result), options(options) {}

  MeshPlanes* result;
  MeshPlanesOptions options;

  // Welded mesh.
  std::vector<Point3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // The triangle across edge k (corner k to corner k + 1) of each triangle.
  std::vector<std::array<std::uint32_t, 3>> across;
  std::vector<Vec3> area_normals;  // (B - A) x (C - A)
  std::vector<double> double_areas;

  // Flat regions.
  std::vector<std::int64_t> region_of;
  std::vector<Region> regions;
  std::map<std::pair<std::uint64_t, std::uint64_t>, bool> region_pairs;  // (r1 < r2) -> smooth

  // Round faces, numbered in the order kept; each region belongs to at most one.
  std::vector<RoundSurfaceFit> round_surfaces;
  std::vector<std::vector<std::uint64_t>> round_regions;
  std::vector<std::int64_t> region_round;

  // Face numbers: flat faces, then round faces, then the one leftover face.
  std::vector<std::uint64_t> skipped_regions;
  std::vector<std::uint64_t>* newly_skipped = nullptr;
  std::vector<bool> region_leftover;
  std::vector<std::uint64_t> flat_face_region;
  std::uint64_t flat_face_count = 0;
  std::uint64_t round_face_count = 0;
  std::uint64_t leftover_face = 0;
  bool leftover = false;  // some region stays mesh
  std::vector<std::uint64_t> face_of;  // per triangle
  std::vector<std::vector<std::uint64_t>> vertex_faces;
  std::vector<bool> corner_vertex;
  std::vector<std::map<std::uint32_t, BoundaryEdge>> boundary_edges;  // per face below `leftover_face`

  // Shared by the round-face phases, the corners and the loops.
  std::vector<std::uint64_t> subjects;  // round faces a refusal names
  std::vector<Point3> placed_points;
  std::vector<bool> placed;
  std::vector<std::vector<std::uint64_t>> neighbour_faces;  // per round face
  std::vector<std::vector<Point3>> round_samples;           // per round face
  std::vector<double> round_area;                           // per round face
  std::vector<RoundSurfaceFit> aligned_rounds;
  std::map<std::pair<std::uint64_t, std::uint64_t>, EdgeCurve> edge_curves;  // (flat face, round face)
  std::vector<RoundEnd> round_ends;

  const Region& flat_plane(std::uint64_t flat_face) const { return regions[flat_face_region[flat_face]]; }
  // The surface a round face has by the time corners are placed.
  const RoundSurfaceFit& round_surface(std::uint64_t round_face) const {
    return aligned_rounds.empty() ? round_surfaces[round_face] : aligned_rounds[round_face];
  }
  bool is_round_face_number(std::uint64_t face) const { return face >= flat_face_count && face < leftover_face; }

  // Ends the pass with a refusal the mesh itself causes.
  void tangle(std::string_view id, std::string_view text, json arguments = json::object());
  // The give-up step: status `round_unfitted`, and the regions of every round face in `subjects`
  // as the regions a partial conversion leaves as mesh on its next pass.
  void give_up_round_face(std::string_view id, std::string_view text);
};

// The phases. Each returns false when it ended the pass (status and reason set).
bool weld_mesh(ScanPass& pass, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);
bool find_flat_regions(ScanPass& pass);
bool number_faces(ScanPass& pass);
bool place_corners(ScanPass& pass);
bool trace_flat_loops(ScanPass& pass);
void collect_leftover(ScanPass& pass);

// The vertices of the regions, each once, ascending.
std::vector<Point3> region_points(const ScanPass& pass, const std::vector<std::uint64_t>& regions);
// The flat-region plane test: each corner within the tolerance of n . p = d and, for a triangle
// with area, its normal within the flat angle of n.
bool plane_accepts_triangle(const ScanPass& pass, std::uint32_t t, const Vec3& n, double d);

// The closed loops of a face's boundary edges, each started at the smallest start vertex left:
// per loop its vertices and, per edge, the face across. False when an edge leads nowhere.
bool face_edge_loops(const ScanPass& pass, std::uint64_t face, std::vector<std::vector<std::uint32_t>>& vertex_loops,
                     std::vector<std::vector<std::uint64_t>>& across_loops);

// Angles and positions on the round face being fitted, described by `s`: axial positions t run
// from its axis point along its axis, angles about the axis from perp1 towards perp2.
double radius_at(const RoundSurfaceFit& s, double t);
double axis_hits_plane(const RoundSurfaceFit& s, const Region& plane);
double angle_of_point(const RoundSurfaceFit& s, const Point3& p);
double angle_between(double x, double y);   // the turn from x to y, in [0, 2 pi)
double angle_distance(double x, double y);  // the shorter turn, in [0, pi]
Point3 surface_point(const RoundSurfaceFit& s, double angle, double t);
double ruling_hits_plane(const RoundSurfaceFit& s, const Region& plane, double angle);
// Signed distance from the plane, positive on the side the axis points to.
double axial_side(const RoundSurfaceFit& s, const Region& plane, const Point3& p);
struct CornerAngles {
  bool ok = false;
  double centre = 0.0;
  double half = 0.0;  // the two angles are centre + half and centre - half
};
// Where the surface lines meet planes g and k at the same axial position.
CornerAngles corner_angles(const RoundSurfaceFit& s, const Region& g, const Region& k);
// Of the two corner angles, the one nearer `near` (centre + half on a tie); nothing when none.
bool corner_angle(const RoundSurfaceFit& s, const Region& g, const Region& k, double near, double& angle);

}  // namespace kelvo::mesh::scan
