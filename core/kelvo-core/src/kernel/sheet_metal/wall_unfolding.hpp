#pragma once
// Reading a sheet-metal body's metal as walls joined by bends, and unrolling it into the flat
// layout plane (world XY) bend by bend. Nothing is built here: the flat pattern turns the result
// into the blank. Kernel-private; Open CASCADE failures pass to the caller's guard.
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/flat_pattern.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/sheet_bends.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A face index that names no face, and the wall number of a face in no wall.
inline constexpr std::uint64_t kNoFace = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kNoWall = kNoFace;

// One face of the body, in face order. Only `planar` is meaningful for a face that is not.
struct FaceSurvey {
  bool planar = false;
  gp_Pln plane;
  gp_Dir normal;  // outward
  gp_Pnt centroid;
  double area = 0.0;
};

std::vector<FaceSurvey> survey_faces(const std::vector<TopoDS_Face>& faces);

// Per face, the distinct other faces sharing an edge with it, in the order first met.
using FaceNeighbours = std::vector<std::vector<std::uint64_t>>;
FaceNeighbours face_neighbours(const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                               const std::vector<TopoDS_Face>& faces);

// The first planar face i != a, in face order, across a wall of `thickness` from face a: outward
// normals opposite, planes `thickness` apart within `tolerance`, i behind a, and the two bordering
// a common face. kNoFace when there is none.
std::uint64_t opposite_wall_face(const std::vector<FaceSurvey>& survey, double tolerance,
                                 const FaceNeighbours& neighbours, std::uint64_t a,
                                 double thickness);
// The same test over the faces in no wall yet, for faces away from any bend: a face that shares no
// neighbour with a still answers when its centre, carried onto a's plane, lies on face a.
std::uint64_t opposite_wall_face_by_overlap(const std::vector<FaceSurvey>& survey,
                                            const std::vector<std::uint64_t>& wall_of_face,
                                            double thickness, double tolerance,
                                            const FaceNeighbours& neighbours,
                                            const std::vector<TopoDS_Face>& faces,
                                            std::uint64_t a);

gp_Pnt project_onto_plane(const gp_Pln& plane, const gp_Pnt& point);

// Where a wall lies in the flat. A point P of its plane lands at offset + turn applied to
// ((P - origin).x_dir, (P - origin).y_dir).
struct WallPlacement {
  std::uint64_t face = 0;  // the face whose outline is laid out
  gp_Pnt origin;
  gp_Dir x_dir{1, 0, 0};
  gp_Dir y_dir{1, 0, 0};
  Vec2 offset{0, 0};
  Vec2 turn{1, 0};  // cosine and sine
  bool placed = false;
};

// A bend seen from the placed wall it hangs from, in flat coordinates: a point on the wall's
// tangent line, the line's direction, the side away from the wall, and the flat the bend eats.
struct BendInFlat {
  Vec2 point;
  Vec2 direction;
  Vec2 normal;
  double allowance = 0.0;
  bool ok = false;  // false when the bend's axis stands square to the wall
};

BendInFlat bend_line_on_blank(const std::vector<FaceSurvey>& survey, double k_factor,
                              const SheetBend& bend, const WallPlacement& plate);

struct WallUnfolding {
  std::vector<FaceSurvey> survey;
  std::vector<std::uint64_t> wall_of_face;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> walls;  // (first, second) faces
  std::uint64_t base_wall = 0;
  std::vector<WallPlacement> placements;  // one per wall
  std::vector<FlatBendLine> bend_lines;  // one per placed bend, in bend order
  std::vector<std::array<Vec2, 4>> bands;  // one per bend line, counter-clockwise
  std::uint64_t unreached_walls = 0;
  std::uint64_t unplaced_bends = 0;
  std::vector<std::uint64_t> joined_edges;
};

// Nothing, with `error` set (invalid argument), when the body has no planar face.
std::optional<WallUnfolding> unfold_walls(const Shape& body, const std::vector<SheetBend>& bends,
                                          double k_factor, double thickness, KernelError& error);

}  // namespace kelvo::kernel
