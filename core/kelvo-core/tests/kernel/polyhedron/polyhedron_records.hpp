#pragma once
// Face records of small polyhedra for the tests: boxes, tetrahedra, discs and the round and sphere
// faces that close them.
#include <cmath>
#include <vector>

#include "kernel/polyhedron.hpp"

namespace kelvo::kernel::test {

inline FlatFace flat_polygon(const Vec3& normal, std::vector<Point3> corners) {
  return {normal, {std::move(corners)}, {}};
}

// The six faces of the box between the corners, normals outward (or all inward).
inline std::vector<FlatFace> box_faces(const Vec3& low, const Vec3& high, bool inward = false) {
  const double s = inward ? -1.0 : 1.0;
  const double x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
  return {
      flat_polygon({0, 0, -s}, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}),
      flat_polygon({0, 0, s}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}),
      flat_polygon({0, -s, 0}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}),
      flat_polygon({0, s, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}),
      flat_polygon({-s, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}),
      flat_polygon({s, 0, 0}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}),
  };
}

inline LoopEdge circle_edge(const Point3& centre, const Vec3& axis, double radius) {
  LoopEdge edge;
  edge.curved = true;
  edge.centre = centre;
  edge.axis = axis;
  edge.radius = radius;
  return edge;
}

// A flat face bounded by one whole circle that starts at `corner` (or at a rim already built
// there).
inline FlatFace disc(const Point3& centre, const Vec3& normal, double radius,
                     const Point3& corner) {
  return {normal, {{corner}}, {{circle_edge(centre, normal, radius)}}};
}

// A full cylinder about +Z from z = 0 to `height`, cut square at both ends by end planes.
inline RoundFace cut_cylinder(double radius, double height) {
  RoundFace round;
  round.axis = {0, 0, 1};
  round.seam = {1, 0, 0};
  round.radius = radius;
  round.sweep = 2 * M_PI;
  round.end = height;
  round.end_planes = {{{0, 0, 0}, {0, 0, 1}}, {{0, 0, height}, {0, 0, -1}}};
  return round;
}

// A shaft of radius 5 along Z, 20 long, with a hole of radius 2 across it along X at half height.
inline std::vector<RoundFace> shaft_with_cross_hole() {
  RoundFace shaft = cut_cylinder(5, 20);
  shaft.crossings = {1};
  RoundFace hole;
  hole.origin = {-10, 0, 10};
  hole.axis = {1, 0, 0};
  hole.seam = {0, 0, 1};
  hole.radius = 2;
  hole.sweep = 2 * M_PI;
  hole.end = 20;
  hole.reversed = true;
  hole.end_planes = {{{-8, 0, 10}, {1, 0, 0}}, {{8, 0, 10}, {-1, 0, 0}}};
  hole.crossings = {0};
  return {shaft, hole};
}

// Its end faces.
inline std::vector<FlatFace> shaft_ends() {
  return {disc({0, 0, 0}, {0, 0, -1}, 5, {5, 0, 0}), disc({0, 0, 20}, {0, 0, 1}, 5, {5, 0, 20})};
}

}  // namespace kelvo::kernel::test
