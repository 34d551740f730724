/*
 * Checks the cutting path that kerf_path makes from a flat face's boundary, and the wire offset
 * that offset_wire performs on its own. Small plates are built with OCCT, a face is picked by
 * position or by height, and the call either returns 2D curves or leaves an empty path with a
 * filled KernelError. The path tests look at the curves through their kinds, radii and bounding
 * box. The refusal table reads the error's key, kind and hole flag instead. The last test follows
 * each offset edge back to the numbered source edge it came from.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "curves/offset_wire.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/kerf.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kWorld;

// A 40 mm square plate 5 mm thick with a hole of radius 5 in its middle.
Solid holed_plate() {
  // The drill runs from z = -1 to z = 6, past both faces of the plate at 0 and 5, so the cut never
  // has to deal with drill caps lying in the plate's own faces.
  const TopoDS_Shape drill =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -1), gp_Dir(0, 0, 1)), 5, 7).Shape();
  return test::wrapped(BRepAlgoAPI_Cut(test::box_shape(40, 40, 5), drill).Shape());
}

// A 30 mm square plate 5 mm thick with a 10 mm chamber inside, open to the edge through a 1 mm
// neck.
Solid slotted_plate() {
  // The chamber spans 10 to 20 in x and y, and the neck is the gap between x = 14 and x = 15 from
  // y = 20 up to the edge. All of it is one closed outline, so the face has no hole, and closing
  // the neck counts as an outline failure.
  const TopoDS_Wire outline = test::closed_polygon({{0, 0, 0},
                                                    {30, 0, 0},
                                                    {30, 30, 0},
                                                    {15, 30, 0},
                                                    {15, 20, 0},
                                                    {20, 20, 0},
                                                    {20, 10, 0},
                                                    {10, 10, 0},
                                                    {10, 20, 0},
                                                    {14, 20, 0},
                                                    {14, 30, 0},
                                                    {0, 30, 0}});
  return test::wrapped(
      BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline).Face(), gp_Vec(0, 0, 5)).Shape());
}

// The flat face facing +Z at that height.
std::uint64_t face_on_top(const Solid& body, double height) {
  // Returns the first match in index order. The normal test drops the bottom and the side walls,
  // and the centroid test then picks the height.
  for (std::uint64_t i = 0; i < body.shape.face_count(); ++i) {
    KernelError error;
    const Face face = face_at(body.shape, i, error);
    if (face.has_normal && face.normal.z > 0.5 && std::abs(face.centroid.z - height) < 1e-9)
      return i;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so the function still needs a value
  // to return; the 0 is not a found face.
  ADD_FAILURE() << "no face on top at " << height;
  return 0;
}

// Only start and end points are measured, which is exact for lines but would miss the bulge of an
// arc. If no curve has the wanted kind, the box stays inverted (min 1e9, max -1e9) and cannot
// match a real outline.
Box curves_box(const std::vector<Curve2d>& curves, Curve2dKind kind) {
  Box box{{1e9, 1e9, 0}, {-1e9, -1e9, 0}};
  for (const Curve2d& curve : curves) {
    if (curve.kind != kind) continue;
    for (const Vec2& point : {curve.start, curve.end}) {
      box.min.x = std::min(box.min.x, point.x);
      box.min.y = std::min(box.min.y, point.y);
      box.max.x = std::max(box.max.x, point.x);
      box.max.y = std::max(box.max.y, point.y);
    }
  }
  return box;
}

// The kerf is the full width of the cut, so each boundary moves by half of it. A kerf of 2 moves
// the outline from 0..40 to -1..41 and takes the hole radius from 5 to 4; a kerf of 0 leaves both
// as drawn.
TEST(KerfPath, MovesTheOutlineOutAndTheHolesIn) {
  const Solid plate = holed_plate();
  const SubShapeRef top{sub_shape_face, test::face_near(plate, {20, 20, 5})};
  struct Case {
    double kerf;
    double hole_radius;
    Box outline;
  };
  const Case cases[] = {{0.0, 5.0, {{0, 0, 0}, {40, 40, 0}}},
                        {2.0, 4.0, {{-1, -1, 0}, {41, 41, 0}}}};
  KernelError digest_error;
  // Taken once, before the first call, because both cases share the plate: a change made by either
  // call would show as a different digest.
  const std::string before = brep_digest({plate.shape}, digest_error);
  for (const Case& c : cases) {
    KernelError error;
    const std::vector<Curve2d> path = kerf_path(plate, top, kWorld, c.kerf, error);
    EXPECT_EQ(brep_digest({plate.shape}, digest_error), before) << c.kerf << ": the body's own edges are left as they were";
    // Four sides and one circle. Corners rounded by the offset would add curves and break this
    // count.
    ASSERT_EQ(path.size(), 5u) << c.kerf << ": " << error.message;
    const auto hole = std::find_if(path.begin(), path.end(), [](const Curve2d& curve) {
      return curve.kind != Curve2dKind::line;
    });
    ASSERT_NE(hole, path.end());
    EXPECT_EQ(hole->kind, Curve2dKind::circle);
    EXPECT_NEAR(hole->radius, c.hole_radius, 1e-7) << c.kerf;
    test::expect_near_box(curves_box(path, Curve2dKind::line), c.outline, 1e-7);
  }
}

TEST(KerfPath, Refusals) {
  const Solid plate = holed_plate();
  const Solid slotted = slotted_plate();
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  const SubShapeRef top{sub_shape_face, test::face_near(plate, {20, 20, 5})};
  struct Case {
    const char* name;
    // A reference, so the solids must be declared before the table and outlive it.
    const Solid& body;
    SubShapeRef ref;
    double kerf;
    const char* key;
    KernelError::Kind kind;
    // Empty unless the kerf closes something; then true means a hole closed and false means the
    // outline met itself.
    std::optional<bool> hole;
    bool nan_normal = false;
  };
  // The first case has two faults, and its key shows that the kerf is judged before the face
  // index. In the last two the half width decides: 12 moves the hole's edge in by 6, more than its
  // radius of 5, and 4 moves each side of the 1 mm neck by 2.
  const Case cases[] = {
      {"a negative kerf before a bad index",
       plate,
       {sub_shape_face, 99},
       -1,
       "kernel.kerf_width_cut_cannot_negative",
       KernelError::Kind::invalid_argument,
       {}},
      {"a kerf that is not a number",
       plate,
       top,
       test::kNaN,
       "kernel.kerf_width_cut_cannot_negative",
       KernelError::Kind::invalid_argument,
       {}},
      {"an infinite kerf",
       plate,
       top,
       INFINITY,
       "kernel.kerf_width_must_be_finite",
       KernelError::Kind::invalid_argument,
       {}},
      {"a whole body",
       plate,
       {sub_shape_body, 0},
       1,
       "kernel.cutting_path_flat_face_boundary_only",
       KernelError::Kind::invalid_argument,
       {}},
      {"an edge",
       plate,
       {sub_shape_edge, 0},
       1,
       "kernel.cutting_path_flat_face_boundary_only",
       KernelError::Kind::invalid_argument,
       {}},
      {"a face past the end",
       plate,
       {sub_shape_face, 99},
       1,
       "kernel.body_only_faces_no_face_index_measure",
       KernelError::Kind::failed,
       {}},
      {"a cylinder's side",
       cylinder,
       {sub_shape_face, test::face_near(cylinder, {0, 0, 5})},
       1,
       "kernel.face_not_flat_no_plane_kerf",
       KernelError::Kind::invalid_argument,
       {}},
      {"a plane whose normal is not a number", plate, top, 1, "kernel.not_offset",
       KernelError::Kind::failed, {}, true},
      {"a kerf wider than the hole", plate, top, 12, "kernel.kerf_wide_closes_face_holes",
       KernelError::Kind::kerf_closes, true},
      {"a kerf wider than the neck",
       slotted,
       {sub_shape_face, face_on_top(slotted, 5)},
       4,
       "kernel.kerf_wide_closes_face_outline_itself",
       KernelError::Kind::kerf_closes,
       false},
  };
  for (const Case& c : cases) {
    KernelError error;
    // A copy per case, so the NaN normal of one case does not reach the others.
    PlaneFrame frame = kWorld;
    if (c.nan_normal) frame.normal.z = test::kNaN;
    EXPECT_TRUE(kerf_path(c.body, c.ref, frame, c.kerf, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(error.kerf_hole, c.hole) << c.name;
  }
}

TEST(OffsetWire, KeepsSharpCornersAndNamesSourceEdges) {
  const TopoDS_Wire square = test::closed_polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  std::vector<TopoDS_Shape> sources;
  // The order of this list gives the edges their numbers: with a first number of 7, source i is
  // known as 7 + i.
  for (TopExp_Explorer explorer(square, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    sources.push_back(explorer.Current());
  }
  // A positive distance grows the 10 mm square to 12, a negative one shrinks it to 8. Four line
  // seeds each time mean that no arc was put in at the corners.
  for (const double distance : {1.0, -1.0}) {
    std::vector<OriginSeed> origins;
    const std::vector<TopoDS_Wire> moved = offset_wire(square, distance, sources, 7, &origins);
    ASSERT_EQ(moved.size(), 1u) << distance;
    ASSERT_EQ(origins.size(), 4u) << distance;
    for (const OriginSeed& seed : origins) {
      EXPECT_EQ(BRepAdaptor_Curve(TopoDS::Edge(seed.shape)).GetType(), GeomAbs_Line) << distance;
      ASSERT_EQ(seed.origins.size(), 1u) << distance;
      // Four sources numbered from 7 allow 7 to 10. Only the range is checked here, not which edge
      // maps to which.
      EXPECT_TRUE(seed.origins[0] >= 7 && seed.origins[0] < 11) << distance;
    }
    Bnd_Box box;
    // The two false flags leave out triangulation and shape tolerance, which could otherwise
    // enlarge the box beyond the 1e-7 allowed below.
    BRepBndLib::AddOptimal(moved[0], box, Standard_False, Standard_False);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    EXPECT_NEAR(xmax - xmin, 10 + 2 * distance, 1e-7) << distance;
  }
  std::vector<OriginSeed> unchanged;
  const std::vector<TopoDS_Wire> same = offset_wire(square, 0.0, sources, 7, &unchanged);
  ASSERT_EQ(same.size(), 1u);
  // A zero distance hands back the same wire, not an equal copy, and each source edge becomes its
  // own single origin, in order.
  EXPECT_TRUE(same[0].IsSame(square));
  ASSERT_EQ(unchanged.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(unchanged[i].shape.IsSame(sources[i]));
    EXPECT_EQ(unchanged[i].origins, IndexList{7 + i});
  }
}

}  // namespace
}  // namespace kelvo::kernel
