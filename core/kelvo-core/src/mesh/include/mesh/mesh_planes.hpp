#pragma once
// Scan to solid: a closed triangle mesh read as the exact body it stands for, or the reason it
// cannot be. `fit_mesh_faces` describes the body as flat faces bounded by loops, patches of
// cylinders and cones, and patches of spheres, ready for the kernel to build and sew; with
// `partial`, the triangles no face explains come back as a leftover mesh beside them.
//
// How the fitter is put together, for whoever adds a phase: one pass (`mesh_planes`) runs its
// phases over one working state in a fixed order. Welding and adjacency, then flat regions, then
// round-face detection work on the mesh alone and never read `skippedRegions`, so the driver runs
// them once and hands every pass a copy: region numbers are the same in every pass. The phases
// after them (curved seams and face numbering, the round faces, the corners, the loops of the flat
// faces, the leftover mesh) read the skipped regions and fill this record. A phase that cannot go
// on sets `status` and `reason` and the pass ends there; nothing written before is undone and the
// caller reads only the status and the reason then. A round face that cannot be built is given up
// through the give-up step (status `round_unfitted`, its regions in `newly_skipped`), which a
// partial conversion answers by running the pass again with those regions left as mesh.
//
// Lengths in millimetres, angles in the options in degrees. Lists are processed in index order and
// sorts are stable, so two runs over one mesh number everything alike. Nothing here throws for bad
// geometry, and the fitter touches no document state.
#include <cstdint>
#include <stop_token>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::mesh {

using Point3 = Vec3;

struct MeshPlanesOptions {
  double tolerance = 0.01;  // how far a vertex may lie from the face it is merged into
  double flat_angle = 10.0;    // largest turn of a triangle's normal from its region's plane
  double crease_angle = 20.0;  // neighbouring regions closer than this meet smoothly
  bool fit_cylinders = true;
  bool fit_cones = true;
  bool fit_spheres = true;
  bool partial = false;  // leave what cannot be fitted as mesh rather than refuse
  // Only whether this tolerance converts is wanted: no ladder of smaller ones is tried.
  bool probe = false;
  // Once asked, or once the bounds lent to this thread say to stop (stopping.hpp), no further
  // phase, region, face or retry begins, and the fit ends `tangled` with the reason "mesh.stopped".
  std::stop_token stop;

  // Asks both at once.
  bool stop_wanted() const;
};

enum class MeshPlanesStatus : std::uint8_t {
  fitted = 0,  // every triangle lies on a fitted face; the faces close into a solid
  open = 1,    // not one closed surface wound one way
  curved = 2,  // curved seams no surface explains (or, partial, nothing would be kept)
  tangled = 3,  // the faces cannot be read as polygons; `reason` says why
  empty = 4,    // no triangle with any area
  round_unfitted = 5,  // a round face cannot be built; `reason` says why
  partial = 6,  // fitted, with some regions left as mesh
  noisy = 7,    // the corners scatter about their faces as far as the tolerance: it is below the noise
};

// One edge of a loop, from corner i to corner i + 1 (the last back to the first). A straight edge
// has every member zero. A curve runs counter-clockwise about `axis`; `major_direction` and
// `minor_radius` are zero for a circle.
struct LoopEdge {
  bool is_curve = false;
  Point3 centre;
  Point3 axis;
  double radius = 0.0;  // the major semi-axis of an ellipse, the real one of a hyperbola
  Point3 major_direction;
  double minor_radius = 0.0;
  bool hyperbola = false;

  bool operator==(const LoopEdge&) const = default;
};

// A plane bounding a round face or a sphere: the normal points to the side that is kept (in
// `cap_planes`) or, in a notch, to the side cut away when every plane of the notch agrees.
struct PlaneItem {
  Point3 point;
  Point3 normal;

  bool operator==(const PlaneItem&) const = default;
};

// The plane normal . p = offset bounded by its loops, the outer loop first and counter-clockwise
// about the normal, holes after it.
struct FlatFace {
  Point3 normal;
  double offset = 0.0;
  std::vector<std::vector<Point3>> loops;
  std::vector<std::vector<LoopEdge>> loop_edges;  // one per corner of each loop
  std::uint64_t triangle_count = 0;

  bool operator==(const FlatFace&) const = default;
};

// A patch of a cylinder (slope 0) or cone. Axial positions run along `axis` from `base`; the radius
// there is radius + slope * position. The span runs counter-clockwise about the axis from
// `span_start`, 2 pi when the face goes all the way round.
struct RoundFace {
  Point3 base;
  Point3 axis;
  Point3 span_start;
  double radius = 0.0;
  double span = 0.0;
  double axial_min = 0.0;
  double axial_max = 0.0;
  bool hole = false;  // the surface normals point towards the axis
  std::uint64_t triangle_count = 0;
  double slope = 0.0;
  std::vector<PlaneItem> cap_planes;
  std::vector<std::uint64_t> crossings;  // positions in `round_faces` of the faces it crosses
  std::vector<std::vector<PlaneItem>> notches;

  bool operator==(const RoundFace&) const = default;
};

// A patch of a sphere: a band between two latitudes about `pole`, or the part of the sphere on
// `inside_point`'s side of the loops of the flat faces that cut it.
struct Sphere {
  Point3 centre;
  Point3 pole;
  Point3 span_start;
  double radius = 0.0;
  double latitude_min = 0.0;
  double latitude_max = 0.0;
  bool hole = false;
  std::uint64_t triangle_count = 0;
  std::vector<std::vector<Point3>> loops;
  std::vector<std::vector<LoopEdge>> loop_edges;
  Point3 inside_point;
  std::vector<std::vector<PlaneItem>> notches;
  std::vector<std::uint64_t> rounds_met;  // positions in `round_faces` of faces cutting it off its axis

  bool operator==(const Sphere&) const = default;
};

// What one pass found. A fresh record has status `empty`, empty lists and zero counts.
struct MeshPlanes {
  MeshPlanesStatus status = MeshPlanesStatus::empty;
  std::vector<FlatFace> flat_faces;  // flat face f at position f
  std::vector<RoundFace> round_faces;
  std::vector<Sphere> spheres;
  std::uint64_t region_count = 0;
  std::uint64_t boundary_count = 0;    // curved seams: smooth meetings no surface explains
  std::uint64_t curved_triangles = 0;  // triangles of the regions on curved seams
  std::uint64_t corner_count = 0;      // vertices where three or more faces meet
  double max_deviation = 0.0;          // farthest vertex from its face
  double max_corner_shift = 0.0;       // farthest a corner moved from its scanned point
  // How far the corners scatter about the faces they lie on, as the largest flat regions show it:
  // the farthest of their corners from the second-order surface through each one's corners, which
  // takes up a round face's curve. 0 where no region is large enough to tell.
  double noise = 0.0;
  Reason reason;                       // for `tangled` and `round_unfitted`
  // The triangles left as mesh: corner vertices at their exact corners, the rest where scanned.
  std::vector<double> leftover_positions;
  std::vector<std::uint32_t> leftover_indices;
  std::uint64_t leftover_triangles = 0;
};

// The conversion: one pass, and with `partial` further passes while giving up a round face as mesh
// lets the rest be built. Positions are x, y, z per vertex, indices three per triangle.
MeshPlanes fit_mesh_faces(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                          const MeshPlanesOptions& options);

// One pass with the given flat regions (sorted, no repeats) left as mesh. `result` is reset first;
// `newly_skipped` receives the regions of the round faces given up (status `round_unfitted` only).
void mesh_planes(MeshPlanes& result, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                 const MeshPlanesOptions& options, const std::vector<std::uint64_t>& skipped_regions,
                 std::vector<std::uint64_t>& newly_skipped);

}  // namespace kelvo::mesh
