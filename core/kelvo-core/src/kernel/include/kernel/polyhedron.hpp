#pragma once
// Bodies described face by face, the form a scan's fitted faces take: flat faces bounded by loops
// of corners, pieces of cylinders and cones, and pieces of spheres, built exactly and sewn into a
// sheet or a closed solid. No Open CASCADE here.
//
// Lengths in millimetres, angles in radians; directions need not be unit length. In every refusal
// about one face, `face` numbers it from 1 over the flat faces, then the round faces, then the
// sphere faces, and `faces` is their total.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

using Point3 = Vec3;

// The edge from one corner of a loop to the next. Curved edges are circles (minor 0), ellipses
// (minor > 0) or hyperbola branches (hyperbola set, which wins over minor); an arc between two
// corners runs counter-clockwise about `axis`, the normal of the curve's plane.
struct LoopEdge {
  bool curved = false;
  Point3 centre;
  Vec3 axis;
  double radius = 0.0;  // circle radius, or major semi-axis
  Vec3 direction;       // major axis of an ellipse or hyperbola
  double minor = 0.0;   // minor semi-axis
  bool hyperbola = false;

  bool operator==(const LoopEdge&) const = default;
};

// A planar face. The first loop is the outer boundary, the others are holes; `edges` is either
// empty (every edge straight) or holds one edge per corner of each loop.
struct FlatFace {
  Vec3 normal;  // becomes the face's normal
  std::vector<std::vector<Point3>> loops;
  std::vector<std::vector<LoopEdge>> edges;

  bool operator==(const FlatFace&) const = default;
};

// A half-space: the side of the plane its normal points to.
struct CutPlane {
  Point3 point;
  Vec3 normal;

  bool operator==(const CutPlane&) const = default;
};

// A piece of a cylinder (slope 0) or cone. Heights run along `axis` from `origin`; the radius at
// height h is radius + slope * h.
struct RoundFace {
  Point3 origin;
  Vec3 axis;
  Vec3 seam;  // across the axis, where the angular range starts
  double radius = 0.0;
  double sweep = 0.0;  // counter-clockwise about the axis from the seam; above 2 pi counts as 2 pi
  double start = 0.0;
  double end = 0.0;
  bool reversed = false;  // the face's normal points toward the axis (a hole)
  double slope = 0.0;
  // Flat faces at the ends, each normal pointing toward the part of the face that remains.
  std::vector<CutPlane> end_planes;
  // Indices into the round-face list: faces this one meets along a curve.
  std::vector<std::uint64_t> crossings;
  // Convex regions cut away, each the part on the normal side of all its planes.
  std::vector<std::vector<CutPlane>> notches;

  bool operator==(const RoundFace&) const = default;
};

// A piece of a sphere: a band between two latitudes, or, with `loops`, the part on `own_point`'s
// side of the flat faces whose arcs (`edges`, one per corner) cut it.
struct SphereFace {
  Point3 centre;
  Vec3 axis;  // the pole
  Vec3 seam;  // where longitude starts
  double radius = 0.0;
  double lowest = 0.0;  // latitudes, clamped to -pi/2 .. pi/2
  double highest = 0.0;
  bool reversed = false;
  std::vector<std::vector<Point3>> loops;
  std::vector<std::vector<LoopEdge>> edges;
  Point3 own_point;  // on the wanted part of the sphere
  std::vector<std::vector<CutPlane>> notches;
  std::vector<std::uint64_t> crossings;  // round faces this sphere meets along a curve

  bool operator==(const SphereFace&) const = default;
};

// The faces sewn at `tolerance` into an open sheet (one shell, or a compound of shells), or into
// a closed solid (several closed shells make one solid with voids, or several solids). Faces that
// come out inside out are turned round. An empty Solid and `error` filled on refusal; a tolerance
// or a number that is not finite is an invalid argument.
Solid polyhedron_sheet(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                       const std::vector<SphereFace>& spheres, double tolerance,
                       KernelError& error);
Solid polyhedron_solid(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                       const std::vector<SphereFace>& spheres, double tolerance,
                       KernelError& error);

}  // namespace kelvo::kernel
