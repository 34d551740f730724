#pragma once
// The working state of one pass of the scan fitter and the vocabulary its phases share. Everything
// here lives for one pass and is freed when it returns. The phases, in the order a pass runs them:
//   weld_mesh            closed, consistently wound triangles with their neighbours
//   find_flat_regions    triangles on one plane grouped into regions, with their neighbours
//   find_round_faces     strips of regions gathered into round faces with fitted surfaces
//   number_faces         curved seams, the regions left as mesh, face numbers, boundary edges
//   relate_round_faces   cross holes, sphere cuts, end, side and slanted planes, crossings, ends
//   align_coaxial_groups one axis per group of round faces meeting end to end (`aligned_rounds`)
//   fit_round_faces      every round face and sphere worked out into its record, writing
//                        `edge_curves` and `placed_points`, and the crossings between them checked
//   place_corners        every corner vertex where its faces meet
//   trace_flat_loops     every flat face bounded by loops of corners
//   collect_leftover     the triangles left as mesh, and the final status
// The first three depend on the mesh alone; the driver runs them once and copies the state into
// every pass.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo/message_template.hpp"
#include "mesh/mesh_planes.hpp"
#include "mesh/stopping.hpp"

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

// The unit direction along which the symmetric spread m (row-major 3 x 3, positive semi-definite)
// is least, by inverse iteration from `start`: at most `rounds` solves, each on m with a ridge of
// `ridge` times its trace added, which keeps the solve defined on a spread that is exactly flat.
// `start` itself (made a unit vector, or zero) when the first solve fails; the sign follows the
// iteration, which never turns a positive-definite spread's direction over.
Vec3 least_spread_direction(std::array<double, 9> m, const Vec3& start, double ridge, int rounds);
// Two unit vectors square to the unit vector a and to each other, with a x u = v. Built from the
// world axis a leans on least, so the frame of one axis is always the same.
void perpendicular_frame(const Vec3& a, Vec3& u, Vec3& v);
// Gaussian elimination with partial pivoting on a row-major N x N system, in place; false when the
// matrix is zero or a pivot falls to 1e-13 of its largest entry.
bool solve4(std::array<double, 16>& a, std::array<double, 4>& b, std::array<double, 4>& x);
bool solve5(std::array<double, 25>& a, std::array<double, 5>& b, std::array<double, 5>& x);
bool solve6(std::array<double, 36>& a, std::array<double, 6>& b, std::array<double, 6>& x);
// The direction most nearly square to every weighted normal, its largest component positive; zero
// when there is none.
Vec3 axis_from_normals(const std::vector<Vec3>& normals, const std::vector<double>& weights, const Vec3& guess);
// Least-squares fits; false when the points do not make the surface.
bool fit_cylinder(const std::vector<Point3>& points, const Vec3& axis, RoundSurfaceFit& out);
bool fit_cone(const std::vector<Point3>& points, const Vec3& axis, double slope_squared, RoundSurfaceFit& out);
bool fit_sphere(const std::vector<Point3>& points, RoundSurfaceFit& out);
// Gauss-Newton over the axis, its position, the radius (and slope); the record is rewritten only
// when the fit improves.
bool refine_cone_fit(const std::vector<Point3>& points, RoundSurfaceFit& surface);
bool refine_cylinder_fit(const std::vector<Point3>& points, RoundSurfaceFit& surface);
// Radius (and slope of a cone) about the axis of `surface` moved through `axis_point`.
bool fit_radius_about_axis(const std::vector<Point3>& points, const Point3& axis_point, RoundSurfaceFit& surface);
// The outward unit normal at p's position; zero on the axis or at the centre.
Vec3 round_surface_normal(const RoundSurfaceFit& surface, const Point3& p);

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
  bool slivers = true;  // every triangle a sliver (`is_sliver`): its normal says nothing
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

// How each round face meets the others and the flat faces around it, per round face. A link to no
// round face holds the round face count, to no flat face the flat face count.
struct RoundRelations {
  using List = std::vector<std::uint64_t>;
  List cross_partner;    // the shaft a cross hole runs into
  List hole_flat;        // the flat face on the shaft where the hole starts
  List shaft_of;         // the main shaft a convex piece of a shaft surface belongs to
  List axis_parent;      // union-find of round faces on one axis
  List only_sphere;      // the off-axis sphere that is a round face's only neighbour
  List end_partner;      // the crossing round face an end meets along a plane
  List partner_flat;     // the end plane met there
  List through_plane;    // a slanted flat face cutting the whole length
  std::vector<bool> starts_on_flat, ground_sphere, partner_marked, ends_on_partner, sphere_end_loop, convex;
  std::vector<List> crossing_holes, shared_planes, end_planes, run_in_by, runs_into, paired_spheres, partner_list,
      sphere_flats, slanted_planes;
  std::vector<std::vector<List>> side_loops, gable_runs;  // sorted flat-face sets
};

struct ScanPass {
  ScanPass(MeshPlanes& result, const MeshPlanesOptions& options)
      : result(&result), options(options), gauge("the scan's conversion", options.stop) {}

  MeshPlanes* result;
  MeshPlanesOptions options;
  // The pass's count of its work (stopping.hpp), for the loops a phase runs per triangle, region
  // or face, those that only read the pass among them.
  mutable WorkGauge gauge;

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
  std::vector<RoundEnd> round_ends;  // of the round face being fitted
  RoundRelations relations;
  // Per round face: its position in the result's round faces or spheres (the round face count when
  // it has none), and whether it bores right through a ball.
  std::vector<std::uint64_t> round_index;
  std::vector<std::uint64_t> sphere_index;
  std::vector<bool> through_ball;

  const Region& flat_plane(std::uint64_t flat_face) const { return regions[flat_face_region[flat_face]]; }
  // The surface a round face has by the time corners are placed.
  const RoundSurfaceFit& round_surface(std::uint64_t round_face) const {
    return aligned_rounds.empty() ? round_surfaces[round_face] : aligned_rounds[round_face];
  }
  bool is_round_face_number(std::uint64_t face) const { return face >= flat_face_count && face < leftover_face; }
  // Whether flat face f belongs to a slanted run at an end of round face r.
  bool in_gable_runs(std::uint64_t r, std::uint64_t f) const;
  // Whether flat face f belongs to a crossing rather than to round face r's own ends and sides.
  bool is_set_aside_flat(std::uint64_t r, std::uint64_t f) const;

  // Whether the fit's caller no longer wants it; the first to see it ends the pass `tangled` with
  // the stopped reason.
  bool stopped();
  // `units` more of the pass's work done: stopped() once its bounds say to stop.
  bool step(std::uint64_t units = 1) const;
  // Ends the pass with a refusal the mesh itself causes.
  void tangle(std::string_view id, std::string_view text, MessageArguments arguments = {});
  // The give-up step: status `round_unfitted`, and the regions of every round face in `subjects`
  // as the regions a partial conversion leaves as mesh on its next pass.
  void give_up_round_face(std::string_view id, std::string_view text);
};

// The reasons to give up a round face that more than one phase finds.
inline constexpr MessageTemplate kFlatAngleAxis{
    "mesh_planes.round_flat_angle_axis",
    "A round face meets a flat face at an angle to its axis, which this conversion does not fit yet"};
inline constexpr MessageTemplate kConeRunsPoint{"mesh_planes.cone_runs_point",
                                                "A cone runs to its point, which this conversion does not fit yet"};
inline constexpr MessageTemplate kFlatBesideSphere{"mesh_planes.flat_beside_sphere_cut",
                                                   "A flat face beside a sphere does not cut it"};
inline constexpr MessageTemplate kMeetAlongEdge{"mesh_planes.two_rounds_meet_along_edge",
                                                "Two round faces meet along an edge"};
inline constexpr MessageTemplate kTwoSpheres{"mesh_planes.two_spheres",
                                             "Two spheres meet, which this conversion does not fit yet"};
inline constexpr MessageTemplate kRoundCrossing{
    "mesh_planes_crossing.not_fitted",
    "Two round faces meet along a curve in a way this conversion does not fit yet - each must be whole, and one must "
    "run into the side of the other"};

// The phases. Each returns false when it ended the pass (status and reason set).
bool weld_mesh(ScanPass& pass, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);
bool find_flat_regions(ScanPass& pass);
// How far the corners scatter about the faces they lie on: over the largest regions that together
// hold half the triangles of those large enough to tell, each corner's distance from the
// second-order surface fitted to its region's corners, which takes up the curve of a round face;
// the distance a tenth of them lie beyond, and the farthest. Zeros when no region is large enough.
// What lies within the tolerance is all a region takes, so a scan whose noise reaches past the
// tolerance shows it also in its pits: corners off a region's plane by more than the tolerance
// while every corner round them lies on it, each fan of triangles about one shut out of a region
// that closes round it. A clean mesh has none; such a scan has them wherever the noise reached.
struct CornerScatter {
  double tenth = 0.0;
  double farthest = 0.0;
  std::uint64_t pits = 0;
  double farthest_pit = 0.0;  // how far the farthest pit lies off its region's plane
};
CornerScatter corner_scatter(const ScanPass& pass);
// Gathers the strips of a faceted cylinder, cone or sphere into round faces.
void find_round_faces(ScanPass& pass);
bool number_faces(ScanPass& pass);
// How the round faces meet their neighbours and one another; refuses the shapes not built.
bool relate_round_faces(ScanPass& pass);
// One axis per group of round faces meeting end to end, and every member refitted on it.
bool align_coaxial_groups(ScanPass& pass);
// The round face that stands for round face k's axis group in the union-find `parent`.
std::uint64_t axis_group_root(std::vector<std::uint64_t>& parent, std::uint64_t k);
// Works every round face out into its record, in round face order, then checks the crossings.
bool fit_round_faces(ScanPass& pass);

// The flat neighbours of a cylinder or cone sorted by how they meet the axis of `s`: square to it
// (`ends`), along it (`side`, with the lines a cone touches in `tangent`), or across it at a slant;
// and its round neighbours.
struct RoundNeighbourLists {
  std::vector<std::uint64_t> ends, side, slanted, round;
  std::vector<std::pair<std::uint64_t, double>> tangent;
};
void classify_round_neighbours(const ScanPass& pass, std::uint64_t i, const RoundSurfaceFit& s,
                               RoundNeighbourLists& out);
// Whether two round faces lie on different axes: two cylinders or cones more than half the flat
// angle apart, or a sphere whose centre lies more than ten tolerances off the other's axis.
bool not_on_one_axis(const ScanPass& pass, std::uint64_t i, std::uint64_t j);
// Where round faces i and k meet along their common axis: for two spheres measured from k's
// centre, for a sphere and a cylinder or cone from the latter's axis point, for two cylinders or
// cones from their shared axis point. False when they meet along no circle.
bool meeting_height(const ScanPass& pass, std::uint64_t i, std::uint64_t k, double& t);
// The circle where a plane n . p = d cuts a sphere, and the plane itself.
struct CutCircle {
  Point3 centre;
  double radius = 0.0;
  Point3 start;  // on the circle, along the first direction of the plane normal's frame
  Vec3 normal;
  double offset = 0.0;
};
// The circle where the plane cuts sphere `s`; false when the plane passes the sphere's surface
// within the tolerance or beyond it.
bool sphere_cut_circle(const RoundSurfaceFit& s, const Vec3& n, double d, double tolerance, CutCircle& out);
// The curve where a slanted flat face cuts the round surface `s`: an ellipse, or, on a cone cut on
// both sides of its point (allowed by `allow_hyperbola` when not `whole`), one hyperbola branch.
// `low` and `high` are the axial positions the cut reaches. False when the plane runs along or
// square to the axis, or the cut has no extent, or the curve is not one the kernel can build.
bool plane_curve(const RoundSurfaceFit& s, const Region& plane, double tolerance, bool whole, bool allow_hyperbola,
                 EdgeCurve& curve, double& low, double& high);
// The circle where the round surface crosses axial position t, about the axis; it closes no loop
// by itself.
EdgeCurve axis_circle(const RoundSurfaceFit& s, double t);
// Whether a curve can be handed to the kernel: every number finite, the normal of some length, and
// for an ellipse or hyperbola both semi-axes above zero along a major direction of some length.
bool conic_is_sound(const EdgeCurve& curve);

// Moves a point onto one face: along the plane's normal, or radially at its own axial position.
Point3 project_onto_surface(const ScanPass& pass, std::uint64_t face, const Point3& p);
// Places vertex q where its faces (and `extra`) meet by projecting onto each in turn; false when
// fewer than three faces meet there or the point does not settle on all of them.
bool relax_corner(const ScanPass& pass, std::uint32_t q, std::uint64_t extra, Point3& out);
bool place_corners(ScanPass& pass);
bool trace_flat_loops(ScanPass& pass);
void collect_leftover(ScanPass& pass);

enum class RoundKind { cylinder, cone, sphere };
// The surface of the given kind through the regions' vertices, accepted only when every vertex lies
// within the tolerance and every region's normal follows the surface.
bool fit_round_surface(const ScanPass& pass, const std::vector<std::uint64_t>& regions, const Vec3& guess,
                       RoundKind kind, RoundSurfaceFit& out);
// Whether the regions' normals follow the surface; `loose` lets a region that turns away pass when
// it lies on the surface no deeper than the reference regions do.
bool regions_fit_round_surface(const ScanPass& pass, const RoundSurfaceFit& s, const std::vector<std::uint64_t>& regions,
                               const std::vector<std::uint64_t>& reference, RoundKind kind, double limit, bool loose);

// The vertices of the regions, each once, ascending: their numbers, and their positions.
std::vector<std::uint32_t> region_vertices(const ScanPass& pass, const std::vector<std::uint64_t>& regions);
std::vector<Point3> region_points(const ScanPass& pass, const std::vector<std::uint64_t>& regions);
// The area-weighted plane of the triangles, if every one of their corners lies within the
// tolerance of it.
bool refit_plane(const ScanPass& pass, const std::vector<std::uint32_t>& triangles, Vec3& n, double& d);
// A triangle no wider, square to its longest edge, than the band the tolerance allows about a
// surface: its corners can lie on a surface it leans across at any angle.
bool is_sliver(const ScanPass& pass, std::uint32_t t);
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
