#pragma once
// The distance index of a triangle mesh and the queries over it. The vertices are welded bit for
// bit, the triangles without area dropped, and each kept triangle carries its unit normal; the
// angle-weighted pseudo-normals at the vertices and the summed normals of the edges make the sign
// of a distance reliable wherever the nearest point lies, in a face, on an edge or at a corner. A
// tree of exact boxes, split at the median, finds the nearest point and every triangle a segment
// crosses, each in a fixed visit order, so an answer depends on the mesh alone. The shells are the
// triangles joined through shared vertices, each with the volume its winding encloses: positive for
// a skin that faces out of its material, negative for the wall of a sealed cavity.
//
// A structure is built in one call, holds copies of everything and is read-only afterwards.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

// Where on a triangle (a, b, c) its closest point to another lies.
enum class TriangleFeature : std::uint8_t {
  face = 0,
  corner_a = 1,
  corner_b = 2,
  corner_c = 3,
  edge_ab = 4,
  edge_bc = 5,
  edge_ca = 6,
};

struct TrianglePoint {
  Vec3 point;
  TriangleFeature feature = TriangleFeature::face;
};

// By Voronoi regions; a triangle without area answers its first corner, on the face.
TrianglePoint closest_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

// A box of the tree: exactly the box of the vertices of the triangles below it. A leaf holds 1 to 4
// entries of the triangle order from `first`; an inner node has `count` 0 and its children at
// `first` (the lower half) and `first + 1`.
struct BvhNode {
  Vec3 min;
  Vec3 max;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The summed normals of the undirected edges, keyed by their smaller vertex and then their larger:
// per vertex, the edges to its larger neighbours in ascending order. Each sum adds its triangles'
// normals in triangle order.
class EdgeNormalTable {
 public:
  EdgeNormalTable() = default;
  EdgeNormalTable(std::size_t vertex_count, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                  const std::vector<Vec3>& face_normals);

  // Null for an edge no triangle uses.
  const Vec3* find(std::uint32_t a, std::uint32_t b) const;
  std::size_t size() const { return larger_.size(); }

 private:
  std::vector<std::uint32_t> first_;   // per vertex, where its edges start; one more at the end
  std::vector<std::uint32_t> larger_;  // each edge's larger vertex
  std::vector<Vec3> sums_;
};

// The nearest surface point: its pseudo-normal (unit, or zero), distance and triangle.
struct NearestHit {
  Vec3 point;
  Vec3 normal;
  double distance = 0.0;
  std::uint64_t triangle = 0;
};

// A triangle a segment crosses, `t` along it from its origin.
struct RayHit {
  double t = 0.0;
  std::uint32_t triangle = 0;
};

struct SignedDistanceMesh;

// The tree's queries over the mesh that holds it.
class Bvh {
 public:
  explicit Bvh(const SignedDistanceMesh& mesh) : mesh_(mesh) {}

  // The nearest point of a triangle strictly nearer than `max_distance` (which may be infinite);
  // none without one. Nearer boxes are visited first and, of equally near points, the one met first
  // stays.
  std::optional<NearestHit> nearest_within(const Vec3& p, double max_distance) const;
  // Every triangle the segment from `origin` along the unit `direction` for `length` crosses, by
  // `t` then triangle; a crossing on a shared edge is one hit per triangle.
  std::vector<RayHit> ray_hits(const Vec3& origin, const Vec3& direction, double length) const;

 private:
  const SignedDistanceMesh& mesh_;
};

struct SignedDistanceMesh {
  std::vector<Vec3> positions;                        // welded, in order of first appearance
  std::vector<std::array<std::uint32_t, 3>> triangles;  // three distinct corners and some area
  std::vector<Vec3> face_normals;                     // unit, per triangle
  std::vector<Vec3> vertex_normals;                   // angle-weighted sums, not normalised
  EdgeNormalTable edge_normals;                       // sums of the using triangles' normals
  std::vector<BvhNode> nodes;                         // node 0 is the root; none without triangles
  std::vector<std::uint32_t> triangle_order;          // the leaves' slices

  SignedDistanceMesh() = default;
  // Never fails: a triple that names a position past the end, has two corners on one welded
  // vertex, or has no area (or no finite one) is dropped; an incomplete last triple is ignored.
  explicit SignedDistanceMesh(const Triangles& mesh);

  Bvh bvh() const { return Bvh(*this); }
  // The unit pseudo-normal of a feature of a triangle, zero when it sums to nothing.
  Vec3 feature_normal(std::uint32_t triangle, TriangleFeature feature) const;
};

// What a point of a ray passes through.
enum class ProbeClass : std::uint8_t { material = 0, void_space = 1, outside = 2 };

struct ProbeRay {
  Vec3 origin;
  Vec3 direction;
  double length = 0.0;
};

// A stretch of a ray, `start` to `end` along it; neighbouring runs differ in class.
struct ProbeRun {
  double start = 0.0;
  double end = 0.0;
  ProbeClass run_class = ProbeClass::material;
};

struct ShelledMesh : SignedDistanceMesh {
  std::vector<std::uint32_t> shell_of_triangle;  // shells numbered by their first triangle
  std::vector<double> shell_volumes;             // signed, mm3

  ShelledMesh() = default;
  explicit ShelledMesh(const Triangles& mesh);

  // Shells that enclose material (volume above zero), and sealed cavities (below zero).
  std::uint64_t outward_shell_count() const;
  std::uint64_t inward_shell_count() const;

  // The runs of material, void and outside along a ray; none for a ray without length or direction,
  // or a mesh without triangles.
  std::vector<ProbeRun> classify_ray(const Vec3& origin, const Vec3& direction, double length) const;
  std::vector<std::vector<ProbeRun>> probe(const std::vector<ProbeRay>& rays) const;
};

// The closest-point index as the offsets name it: the same structure and query.
SignedDistanceMesh build_mesh_bvh(const Triangles& mesh);
// Whether a triangle lies strictly within `max_distance` of `p`; when one does, `record` holds the
// nearest point. The distance is negative where (p - point) . normal < 0.
bool any_within(const SignedDistanceMesh& index, const Vec3& p, double max_distance, NearestHit& record);

}  // namespace kelvo::mesh
