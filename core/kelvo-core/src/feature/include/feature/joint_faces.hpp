#pragma once
// Where two pieces meet face to face, for the commands that join them: the planar faces of an exact
// piece, the plane two pieces share (from their faces, or from the triangles of two mesh pieces)
// with the faces or triangles of each that lie on it, and those faces flattened into 2-D triangles
// in a frame on the plane. Pure functions of their inputs; only the kernel's measures and
// tessellation are asked of an exact piece.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// One planar face of an exact body: its position in the face order, its unit normal out of the
// material, its centre of area and its area (mm2).
struct PlanarFace {
  std::uint64_t index = 0;
  Vec3 normal;
  Vec3 centroid;
  double area = 0.0;
};

// The plane two pieces meet on. The normal points out of the first piece; the origin is the centre
// of area of the first piece's face (or triangle) that started the group. The lists hold face
// indices of exact pieces and triangle numbers of mesh pieces; `contact` is the smaller of the two
// pieces' areas on the plane.
struct SharedPlane {
  Vec3 origin;
  Vec3 normal;
  std::vector<std::uint64_t> first_faces;
  std::vector<std::uint64_t> second_faces;
  double contact = 0.0;
};

// A triangle flattened into a plane frame: x along the frame's x axis, y along its y axis. Either
// winding.
struct FlatTriangle {
  Vec2 a;
  Vec2 b;
  Vec2 c;
};
// The part of one piece that lies on a plane, triangle by triangle in the order they were made.
using FaceRegion2d = std::vector<FlatTriangle>;

// The body's plane faces in face order, each measured only once its surface is known to be a
// plane. A kernel failure stops the list: it is empty, with `error` set.
std::vector<PlanarFace> list_planar_faces(const kernel::Solid& solid, kernel::KernelError& error);

// The plane on which the most area of the two pieces meets, faces facing each other: a face of the
// first piece seeds a group of its coplanar faces (normals within 1e-6 of one another in cosine,
// centres within 1e-5 mm of the seed's plane) and the second piece's faces on that plane facing the
// other way. Of groups with equal contact the earliest seed wins; none when no group has a face of
// the second piece.
std::optional<SharedPlane> find_shared_plane(const std::vector<PlanarFace>& first,
                                             const std::vector<PlanarFace>& second);

// The listed faces' triangles, as the body is tessellated at `segments` (below 3 counts as 3),
// flattened into the frame's x and y axes from its origin: in face order, then in the
// tessellation's order. Indices naming no face are ignored. Empty with `error` set on a kernel
// failure.
FaceRegion2d flatten_faces(const kernel::Solid& solid, std::uint32_t segments, const std::vector<std::uint64_t>& faces,
                           const PlaneFrame& frame, kernel::KernelError& error);

// Two exact pieces that meet face to face, each with the segments its faces are tessellated at.
struct ExactPieces {
  const kernel::Solid* first = nullptr;
  std::uint32_t first_segments = 0;
  const kernel::Solid* second = nullptr;
  std::uint32_t second_segments = 0;
};

// Each piece's planar faces, the first's listed first: both empty with `error` set when the kernel
// fails on either.
struct PiecesPlanarFaces {
  std::vector<PlanarFace> first;
  std::vector<PlanarFace> second;
};
PiecesPlanarFaces list_pieces_planar_faces(const ExactPieces& pieces, kernel::KernelError& error);

// The plane the pieces share, as find_shared_plane finds it among their planar faces; none with
// `error` set on a kernel failure.
std::optional<SharedPlane> find_pieces_shared_plane(const ExactPieces& pieces, kernel::KernelError& error);

// Both pieces' faces on the plane flattened into the frame, the first piece's, then the second's;
// both empty with `error` set on a kernel failure.
struct PiecesRegions {
  FaceRegion2d first;
  FaceRegion2d second;
};
PiecesRegions flatten_pieces_faces(const ExactPieces& pieces, const SharedPlane& plane, const PlaneFrame& frame,
                                   kernel::KernelError& error);

// The least and the greatest (p - origin) . direction over every corner; both 0 for no triangles.
std::pair<double, double> region_extent_along(const FaceRegion2d& region, const Vec2& origin, const Vec2& direction);

// One triangle of a mesh as a plane: its unit normal (zero without area), its centroid and area.
struct TrianglePlane {
  Vec3 normal;
  Vec3 centroid;
  double area = 0.0;
};
// One per whole index triple; a triple naming a position the mesh lacks has no area.
std::vector<TrianglePlane> triangle_planes(const mesh::Triangles& mesh);

struct TrianglesOnPlane {
  std::vector<std::uint64_t> triangles;
  double area = 0.0;
};
// The triangles with area whose normal leans within 60 degrees of `sign` x `normal` and whose three
// corners lie within 1e-5 mm of the plane through `origin`, in order, with their summed area.
TrianglesOnPlane triangles_on_plane(const mesh::Triangles& mesh, const std::vector<TrianglePlane>& planes,
                                    const Vec3& origin, const Vec3& normal, double sign);

// The plane two mesh pieces meet on: the first mesh's triangles grouped by their normals to a
// thousandth and their offsets to a hundredth of a millimetre, the 24 groups of largest area tried
// in order, each collecting both meshes' triangles on its representative's plane (the second's
// facing the other way); the greatest smaller area wins, the earlier group on a tie.
std::optional<SharedPlane> find_mesh_shared_plane(const mesh::Triangles& first, const mesh::Triangles& second);

// The listed triangles flattened into the frame, corners in index order.
FaceRegion2d project_triangles(const mesh::Triangles& mesh, const std::vector<std::uint64_t>& triangles,
                               const PlaneFrame& frame);

}  // namespace kelvo::feature
