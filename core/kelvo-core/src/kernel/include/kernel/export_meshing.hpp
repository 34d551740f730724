#pragma once
// Exact bodies as triangles outside the display: a body turned into a mesh, a mesh body made into a
// shape the file writers take beside exact bodies, and a reference mesh read from a file. No Open
// CASCADE here; the exporters' side of it is private to the kernel (exchange/export_meshing.hpp).
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The triangles of a meshed shape, welded across faces, each facing out of its face. Empty with
// every failure.
struct TriangulatedShape {
  mesh::Triangles mesh;
  std::uint64_t untriangulated_faces = 0;  // faces that carried no triangle

  bool operator==(const TriangulatedShape&) const = default;
};

// The triangles of a reference mesh as its file gave them: no normals, no welding, no exact shape.
struct ImportedMesh {
  std::vector<double> positions;       // x, y, z per vertex
  std::vector<std::uint32_t> indices;  // three per triangle, from 0
  Vec3 min{};                          // of the positions; zero when there are none
  Vec3 max{};
  // Faces of an OBJ file left out because they name fewer than three different vertices; 0 for
  // every other file.
  std::uint64_t skipped_faces = 0;
  // The point the file gives farthest from the origin along any axis, as the mesh holds it, and
  // where the file gives it ("the vertex on line 12"): what the model's reach is held to
  // (mesh_within_reach).
  Vec3 farthest{};
  std::string farthest_where;

  bool operator==(const ImportedMesh&) const = default;
};

// The most angle, in radians, between neighbouring facets of the triangles the file writers lay on
// exact bodies; an estimate of an export's size before it is written meshes at the same.
inline constexpr double kExportAngle = std::numbers::pi / 12.0;

// The body meshed within `chordal_tolerance` mm of its surfaces and `angular_tolerance_degrees`
// (above 0, at most 90) between neighbouring facets. The body itself is never meshed: a copy sharing
// its geometry is, so its display triangles stay as they are. Faces the mesher leaves bare are
// counted, not refused; the caller decides what a bare face means.
TriangulatedShape to_mesh(const Shape& body, double chordal_tolerance, double angular_tolerance_degrees,
                          KernelError& error);

// A mesh body as one face carrying its triangles and no surface, which the exporters write beside
// exact bodies without checking or meshing it. Its face, edge and vertex lists are empty; it is
// marked as triangles, and as closed when the mesh is a closed, consistently wound surface.
Shape mesh_body_shape(const mesh::Triangles& triangles, KernelError& error);

// A mesh body's shape above, made on the first request and handed back while the triangles are
// still those it holds, point for point and corner for corner: a body exported again is not
// rebuilt and its closedness not worked out again, and triangles changed by any means get a shape
// of their own. Any thread may ask.
class KeptMeshBodyShape {
public:
  Shape get(const mesh::Triangles& triangles, KernelError& error);

private:
  std::mutex guard_;
  Shape shape_;
};

}  // namespace kelvo::kernel
