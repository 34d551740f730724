#include "offset/facing_walls.hpp"

#include <BRepExtrema_DistShapeShape.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>

#include <cmath>
#include <set>
#include <utility>

#include "kernel/kernel.hpp"
#include "measure/face_geometry.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// How squarely two faces must face each other along the line between their nearest points for
// their walls to count as growing into each other: within 60 degrees of each face's normal.
constexpr double kFacingCosine = 0.5;

using FacePair = std::pair<std::size_t, std::size_t>;

// The pairs of faces (by index, the lower first) that share an edge.
std::set<FacePair> neighbouring_faces(const Shape& body) {
  const ElementRuns<TopoDS_Face>& faces = body.impl()->faces;
  NCollection_DataMap<TopoDS_Shape, std::size_t, TopTools_ShapeMapHasher> index_of;
  for (std::size_t i = 0; i < faces.size(); ++i) index_of.Bind(faces[i], i);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(occt_shape(body), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  std::set<FacePair> pairs;
  for (int e = 1; e <= edge_faces.Extent(); ++e) {
    std::vector<std::size_t> around;
    for (const TopoDS_Shape& face : edge_faces(e)) {
      if (const std::size_t* index = index_of.Seek(face)) around.push_back(*index);
    }
    for (std::size_t a = 0; a < around.size(); ++a) {
      for (std::size_t b = a + 1; b < around.size(); ++b) {
        pairs.insert(std::minmax(around[a], around[b]));
      }
    }
  }
  return pairs;
}

// Whether some pair of nearest points of the two faces, nearer than `reach`, has each face's wall
// growing (along `side` times its normal) towards the other.
bool walls_grow_into_each_other(const TopoDS_Face& first, const TopoDS_Face& second, double reach,
                                double side) {
  BRepExtrema_DistShapeShape extrema(first, second);
  if (!extrema.IsDone() || extrema.Value() > reach) return false;
  for (int s = 1; s <= extrema.NbSolution(); ++s) {
    const gp_Pnt on_first = extrema.PointOnShape1(s);
    const gp_Pnt on_second = extrema.PointOnShape2(s);
    const double apart = on_first.Distance(on_second);
    // Faces that touch without sharing an edge show no side to grow to.
    if (apart <= kMinimumLength) return true;
    const gp_Vec across = gp_Vec(on_first, on_second) / apart;
    gp_Dir first_normal, second_normal;
    if (face_normal_at(first, on_first, first_normal) != FaceNormal::found ||
        face_normal_at(second, on_second, second_normal) != FaceNormal::found) {
      continue;
    }
    if (side * across.Dot(gp_Vec(first_normal)) > kFacingCosine &&
        -side * across.Dot(gp_Vec(second_normal)) > kFacingCosine) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool facing_walls_may_meet(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                           double thickness, const std::vector<FaceWall>& walls) {
  const ElementRuns<TopoDS_Face>& faces = body.impl()->faces;
  const std::size_t count = faces.size();
  std::vector<bool> open(count, false);
  for (const std::uint64_t face : open_faces) {
    if (face < count) open[face] = true;
  }
  std::vector<double> wall(count, std::abs(thickness));
  for (const FaceWall& own : walls) {
    if (own.face < count) wall[own.face] = std::abs(own.thickness);
  }
  std::vector<Bnd_Box> boxes(count);
  for (std::size_t i = 0; i < count; ++i) BRepBndLib::Add(faces[i], boxes[i]);
  const double side = thickness < 0.0 ? -1.0 : 1.0;
  std::set<FacePair> neighbours;
  bool neighbours_known = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (open[i]) continue;
    for (std::size_t j = i + 1; j < count; ++j) {
      // Walls that exactly meet leave the builder two coinciding faces, as bad as crossing ones.
      const double reach = wall[i] + wall[j] + kMinimumLength;
      if (open[j] || boxes[i].Distance(boxes[j]) > reach) continue;
      if (!neighbours_known) {
        neighbours = neighbouring_faces(body);
        neighbours_known = true;
      }
      if (neighbours.contains({i, j})) continue;
      if (walls_grow_into_each_other(faces[i], faces[j], reach, side)) return true;
    }
  }
  return false;
}

}  // namespace kelvo::kernel
