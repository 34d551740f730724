/*
 * Finds the plane on which two bodies lie against each other and flattens the faces on it into 2D
 * triangles of a chosen frame. Exact solids go through list_planar_faces, find_shared_plane and
 * flatten_faces; meshes go through find_mesh_shared_plane, which uses triangle_planes and
 * triangles_on_plane, and then project_triangles. Both routes rate a plane by the smaller of the
 * two bodies' areas on it. A SharedPlane holds face indices on the first route and triangle
 * indices on the second, so each needs its own flattener. Kernel failures come back in `error`
 * beside an empty result.
 */
#include "feature/joint_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <tuple>

#include "kernel/face_kinds.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::feature {
namespace joint_faces_detail {

// About 0.08 degrees of tilt; it reads as an angle only because the normals compared are unit
// length.
constexpr double kParallel = 0.999999;  // cosine between the normals of faces on one plane
constexpr double kOnPlane = 1e-5;       // mm, from a face's centre (a triangle's corner) to the plane

// The part of the offset square to both axes is dropped, so a point off the plane lands on its
// foot.
Vec2 in_frame(const Vec3& p, const PlaneFrame& frame) {
  const Vec3 d = sub3(p, frame.origin);
  return {dot3(frame.x_axis, d), dot3(frame.y_axis, d)};
}

// `facing` asks for opposed normals, as two bodies in contact have; without it the faces must look
// the same way, as faces of one body on one plane do. With the normals parallel, one point of the
// face is enough to place it.
bool coplanar(const PlanarFace& seed, const PlanarFace& face, bool facing) {
  const double cosine = dot3(seed.normal, face.normal);
  const bool parallel = facing ? cosine <= -kParallel : cosine >= kParallel;
  return parallel && std::abs(dot3(sub3(face.centroid, seed.centroid), seed.normal)) <= kOnPlane;
}

// Unchecked: the vertex must have passed names_positions.
Vec3 position(const mesh::Triangles& mesh, std::uint32_t vertex) {
  const std::size_t at = 3 * static_cast<std::size_t>(vertex);
  return {mesh.positions[at], mesh.positions[at + 1], mesh.positions[at + 2]};
}

// The division drops an incomplete last point: 7 numbers make 2 points, so vertex 2 is refused.
bool names_positions(const mesh::Triangles& mesh, std::size_t first) {
  const std::size_t points = mesh.positions.size() / 3;
  return mesh.triangles[first] < points && mesh.triangles[first + 1] < points && mesh.triangles[first + 2] < points;
}

// Rounded halves away from zero, kept as doubles so that no coordinate overflows a key.
using PlaneKey = std::tuple<double, double, double, double>;

// Triangles sharing one rounded key; the representative is the largest of them, whose normal and
// centroid stand for the plane.
struct PlaneGroup {
  double area = 0.0;
  std::uint64_t representative = 0;
};

}  // namespace joint_faces_detail

// Each entry keeps the face's index in the solid, so indices may skip numbers. An empty list means
// no planar faces or a failure; `error` tells which.
std::vector<PlanarFace> list_planar_faces(const kernel::Solid& solid, kernel::KernelError& error) {
  std::vector<PlanarFace> faces;
  const std::vector<kernel::FaceKind> kinds = kernel::face_kinds(solid.shape);
  for (std::uint64_t i = 0; i < kinds.size(); ++i) {
    // Area integration is the costly part of a face's measure: only planes get it.
    if (kinds[i].kind != "plane") continue;
    const kernel::Face face = kernel::face_at(solid.shape, i, error);
    if (error.reports_failure()) return {};
    if (face.surface != "plane" || !face.has_normal) continue;
    const double length = std::sqrt(dot3(face.normal, face.normal));
    // A zero normal stays zero; its cosine with any other is 0, so coplanar never matches it.
    const Vec3 normal = length > 0.0 ? Vec3{face.normal.x / length, face.normal.y / length, face.normal.z / length}
                                     : face.normal;
    faces.push_back({i, normal, face.centroid, face.area});
  }
  return faces;
}

// Each ungathered face of the first body seeds a plane. Contact comes from areas alone, not from
// where the faces lie in the plane: 50 and 30 against 60 gives 60.
std::optional<SharedPlane> find_shared_plane(const std::vector<PlanarFace>& first,
                                             const std::vector<PlanarFace>& second) {
  using namespace joint_faces_detail;
  std::optional<SharedPlane> best;
  std::vector<bool> taken(first.size(), false);
  for (std::size_t s = 0; s < first.size(); ++s) {
    if (taken[s]) continue;
    const PlanarFace& seed = first[s];
    SharedPlane group{seed.centroid, seed.normal, {}, {}, 0.0};
    double first_area = 0.0;
    double second_area = 0.0;
    // A face an earlier group gathered is gathered again here; only seeding is kept from it.
    for (std::size_t f = s; f < first.size(); ++f) {
      if (!coplanar(seed, first[f], false)) continue;
      group.first_faces.push_back(first[f].index);
      taken[f] = true;
      first_area += first[f].area;
    }
    for (const PlanarFace& face : second) {
      if (!coplanar(seed, face, true)) continue;
      group.second_faces.push_back(face.index);
      second_area += face.area;
    }
    if (group.second_faces.empty()) continue;
    group.contact = std::min(first_area, second_area);
    // Strictly greater, so the earliest seed wins a tie.
    if (!best || group.contact > best->contact) best = std::move(group);
  }
  return best;
}

// The drawn triangles run face after face in face order, so the counts locate them: with counts 2,
// 4, 2, face 1 owns triangles 2 to 5, which are indices 6 to 17.
FaceRegion2d flatten_faces(const kernel::Solid& solid, std::uint32_t segments, const std::vector<std::uint64_t>& faces,
                           const PlaneFrame& frame, kernel::KernelError& error) {
  using namespace joint_faces_detail;
  if (faces.empty()) return {};
  // Capped before the cast, since a count above the signed maximum would turn negative.
  const std::int32_t level =
      static_cast<std::int32_t>(std::min<std::uint32_t>(segments, std::numeric_limits<std::int32_t>::max()));
  const DisplayMesh drawn = kernel::tessellate(solid.shape, level, error);
  if (error.reports_failure()) return {};
  std::vector<bool> wanted(drawn.faceTriangleCounts.size(), false);
  for (const std::uint64_t face : faces) {
    if (face < wanted.size()) wanted[face] = true;
  }
  // Takes a place in the index list, not a vertex number.
  const auto corner = [&](std::size_t index) {
    const std::size_t at = 3 * static_cast<std::size_t>(drawn.indices[index]);
    return in_frame({drawn.positions[at], drawn.positions[at + 1], drawn.positions[at + 2]}, frame);
  };
  FaceRegion2d region;
  std::size_t before = 0;  // triangles of the faces before this one
  for (std::size_t face = 0; face < drawn.faceTriangleCounts.size(); ++face) {
    const std::size_t count = drawn.faceTriangleCounts[face];
    if (wanted[face]) {
      for (std::size_t t = before; t < before + count && 3 * t + 2 < drawn.indices.size(); ++t) {
        region.push_back({corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)});
      }
    }
    // Skipped faces must be counted too, or every later face would read its neighbour's triangles.
    before += count;
  }
  return region;
}

PiecesPlanarFaces list_pieces_planar_faces(const ExactPieces& pieces, kernel::KernelError& error) {
  PiecesPlanarFaces faces;
  faces.first = list_planar_faces(*pieces.first, error);
  if (error.reports_failure()) return {};
  faces.second = list_planar_faces(*pieces.second, error);
  if (error.reports_failure()) return {};
  return faces;
}

// Nothing is returned both on failure and when no faces meet; check `error` first.
std::optional<SharedPlane> find_pieces_shared_plane(const ExactPieces& pieces, kernel::KernelError& error) {
  const PiecesPlanarFaces faces = list_pieces_planar_faces(pieces, error);
  if (error.reports_failure()) return std::nullopt;
  return find_shared_plane(faces.first, faces.second);
}

// Each body is drawn at its own segment count, but both land in the one frame, so the regions can
// be compared directly.
PiecesRegions flatten_pieces_faces(const ExactPieces& pieces, const SharedPlane& plane, const PlaneFrame& frame,
                                   kernel::KernelError& error) {
  PiecesRegions regions;
  regions.first = flatten_faces(*pieces.first, pieces.first_segments, plane.first_faces, frame, error);
  if (error.reports_failure()) return {};
  regions.second = flatten_faces(*pieces.second, pieces.second_segments, plane.second_faces, frame, error);
  if (error.reports_failure()) return {};
  return regions;
}

// Distances are true only for a unit direction. A region from x = 3 to 8, measured from x = 5
// along +x, gives -2 and 3.
std::pair<double, double> region_extent_along(const FaceRegion2d& region, const Vec2& origin, const Vec2& direction) {
  if (region.empty()) return {0.0, 0.0};
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const FlatTriangle& triangle : region) {
    for (const Vec2& p : {triangle.a, triangle.b, triangle.c}) {
      const double d = (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y;
      low = std::min(low, d);
      high = std::max(high, d);
    }
  }
  return {low, high};
}

std::vector<TrianglePlane> triangle_planes(const mesh::Triangles& mesh) {
  using namespace joint_faces_detail;
  std::vector<TrianglePlane> planes;
  planes.reserve(mesh.triangles.size() / 3);
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    if (!names_positions(mesh, t)) {
      // Keeps entry t belonging to triangle t, which triangles_on_plane relies on to find the
      // corners.
      planes.push_back({});
      continue;
    }
    const Vec3 p0 = position(mesh, mesh.triangles[t]);
    const Vec3 p1 = position(mesh, mesh.triangles[t + 1]);
    const Vec3 p2 = position(mesh, mesh.triangles[t + 2]);
    const Vec3 n = cross3(sub3(p1, p0), sub3(p2, p0));
    // Twice the triangle's area: legs of 3 and 4 give 12, hence area 6.
    const double length = std::sqrt(dot3(n, n));
    TrianglePlane plane;
    plane.normal = length > 0.0 ? scale3(n, 1.0 / length) : n;
    plane.centroid = scale3(add3(add3(p0, p1), p2), 0.3333333333333333);
    plane.area = length * 0.5;
    planes.push_back(plane);
  }
  return planes;
}

// `planes` must come from this same mesh. `sign` is 1 for triangles looking along the normal, -1
// for those looking against it.
TrianglesOnPlane triangles_on_plane(const mesh::Triangles& mesh, const std::vector<TrianglePlane>& planes,
                                    const Vec3& origin, const Vec3& normal, double sign) {
  using namespace joint_faces_detail;
  TrianglesOnPlane on;
  for (std::size_t t = 0; t < planes.size(); ++t) {
    const TrianglePlane& plane = planes[t];
    // The 0.5 (60 degrees) only picks the side; the corner test below settles whether the triangle
    // lies in the plane. The negated comparison also drops a NaN area.
    if (!(plane.area > 0.0) || dot3(plane.normal, normal) * sign < 0.5) continue;
    bool near = true;
    for (std::size_t k = 0; k < 3 && near; ++k) {
      near = std::abs(dot3(sub3(position(mesh, mesh.triangles[3 * t + k]), origin), normal)) <= kOnPlane;
    }
    if (!near) continue;
    on.triangles.push_back(t);
    on.area += plane.area;
  }
  return on;
}

// Rounded keys only propose planes; triangles_on_plane then gathers from the whole mesh, so a
// plane split between two keys is still measured whole.
std::optional<SharedPlane> find_mesh_shared_plane(const mesh::Triangles& first, const mesh::Triangles& second) {
  using namespace joint_faces_detail;
  const std::vector<TrianglePlane> first_planes = triangle_planes(first);
  const std::vector<TrianglePlane> second_planes = triangle_planes(second);
  std::map<PlaneKey, PlaneGroup> groups;
  for (std::uint64_t t = 0; t < first_planes.size(); ++t) {
    const TrianglePlane& plane = first_planes[t];
    if (!(plane.area > 0.0)) continue;
    // Normals to a thousandth, offset to a hundredth of a millimetre: offsets 12.344 and 12.346
    // become 1234 and 1235, two groups.
    const PlaneKey key{std::round(plane.normal.x * 1000), std::round(plane.normal.y * 1000),
                       std::round(plane.normal.z * 1000), std::round(dot3(plane.normal, plane.centroid) * 100)};
    const auto [at, fresh] = groups.try_emplace(key, PlaneGroup{0.0, t});
    PlaneGroup& group = at->second;
    if (!fresh && plane.area > first_planes[group.representative].area) group.representative = t;
    group.area += plane.area;
  }
  std::vector<PlaneGroup> order;
  order.reserve(groups.size());
  for (const auto& [key, group] : groups) order.push_back(group);
  // Equal areas fall back to the representative, which no two groups share, so the order is fully
  // determined.
  std::sort(order.begin(), order.end(), [](const PlaneGroup& a, const PlaneGroup& b) {
    return a.area != b.area ? a.area > b.area : a.representative < b.representative;
  });
  // Each group kept costs a pass over both meshes.
  if (order.size() > 24) order.resize(24);

  std::optional<SharedPlane> best;
  for (const PlaneGroup& group : order) {
    const TrianglePlane& representative = first_planes[group.representative];
    TrianglesOnPlane mine = triangles_on_plane(first, first_planes, representative.centroid, representative.normal, 1.0);
    TrianglesOnPlane theirs =
        triangles_on_plane(second, second_planes, representative.centroid, representative.normal, -1.0);
    if (mine.triangles.empty() || theirs.triangles.empty()) continue;
    const double score = std::min(mine.area, theirs.area);
    if (best && !(score > best->contact)) continue;
    best = SharedPlane{representative.centroid, representative.normal, std::move(mine.triangles),
                       std::move(theirs.triangles), score};
  }
  return best;
}

// Triangles naming missing vertices are skipped, so the region can be shorter than the list.
FaceRegion2d project_triangles(const mesh::Triangles& mesh, const std::vector<std::uint64_t>& triangles,
                               const PlaneFrame& frame) {
  using namespace joint_faces_detail;
  FaceRegion2d region;
  region.reserve(triangles.size());
  for (const std::uint64_t t : triangles) {
    if (3 * t + 2 >= mesh.triangles.size() || !names_positions(mesh, 3 * t)) continue;
    region.push_back({in_frame(position(mesh, mesh.triangles[3 * t]), frame),
                      in_frame(position(mesh, mesh.triangles[3 * t + 1]), frame),
                      in_frame(position(mesh, mesh.triangles[3 * t + 2]), frame)});
  }
  return region;
}

}  // namespace kelvo::feature
