/*
 * Cuts cylinders and cones out by their end planes and notches, and checks which closed rims,
 * surface type or failure key come back. A table drives these cases through
 * round_face_with_seam_retries, then runs round_face once on each face made, to tell which needed
 * the retries. A separate test hands solid_from_shells two overlapping shells and expects a
 * refusal.
 */
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "polyhedron/polyhedron_sewing.hpp"
#include "polyhedron/round_face_cut.hpp"
#include "polyhedron_records.hpp"

namespace kelvo::kernel::round_face_cut_test {

using test::cut_cylinder;

// Sorted ascending, so the expected radii in the table must be listed smallest first, whatever
// order the rims were reported in.
std::vector<double> rim_radii(const std::vector<Seam>& rims) {
  std::vector<double> radii;
  for (const Seam& rim : rims) radii.push_back(rim.radius);
  std::sort(radii.begin(), radii.end());
  return radii;
}

TEST(RoundFaceCut, CutsTheFaceOutAndReportsItsClosedRims) {
  struct Case {
    const char* name;
    RoundFace round;
    std::string_view key;  // empty: the face is made
    std::vector<double> rims;
    bool needs_turned_seam = false;
  };
  RoundFace half = cut_cylinder(5, 10);
  half.sweep = M_PI;
  RoundFace slanted = cut_cylinder(5, 10);
  // The plane rises 0.5 in z for each unit of y, so it cuts an ellipse whose longer half-axis is 5
  // * sqrt(1 + 0.5^2), about 5.59. That is the radius expected for this rim.
  slanted.end_planes[1] = {{0, 0, 10}, {0, 0.5, -1}};
  RoundFace from_point = cut_cylinder(0, 10);
  // The radius grows from 0 to 0.5 * 10 = 5 at the far end. The start is a point, so its end plane
  // is dropped and one rim remains.
  from_point.slope = 0.5;
  from_point.end_planes.erase(from_point.end_planes.begin());
  RoundFace no_height = cut_cylinder(5, 10);
  no_height.end = 0;
  RoundFace through_point = cut_cylinder(5, 10);
  // The radius 5 shrinks by 1 per unit of height and reaches zero at 5, halfway along.
  through_point.slope = -1;
  RoundFace no_normal = cut_cylinder(5, 10);
  no_normal.end_planes[0].normal = {0, 0, 0};
  // Across the top of a half cylinder, where the probe line would first run.
  RoundFace slotted = half;
  // The planes point into the region cut away: y above 3 and z between 4 and 6.
  slotted.notches = {{{{0, 3, 0}, {0, 1, 0}}, {{0, 0, 4}, {0, 0, 1}}, {{0, 0, 6}, {0, 0, -1}}}};
  // A strip the whole length of a full cylinder opposite its seam, where the probe line runs.
  RoundFace stripped = cut_cylinder(5, 10);
  stripped.notches = {{{{-4, 0, 0}, {-1, 0, 0}}}};
  const Case cases[] = {
      {"a half cylinder cut square has arcs, not rims", half, "", {}},
      {"a cylinder cut square and slanted", slanted, "", {5, 5 * std::sqrt(1.25)}},
      {"a cone from its point", from_point, "", {5}},
      {"a slot across the probe line's middle", slotted, "", {}},
      {"a strip along the probe line", stripped, "", {}, true},
      {"no height", no_height, "kernel.polyhedron_face_round_no_extent", {}},
      {"a cone through its point", through_point, "kernel.polyhedron_face_cone_runs_to_point", {}},
      {"an end plane without a normal", no_normal, "kernel_slanted_round.not_cut", {}},
  };
  for (const Case& c : cases) {
    std::vector<Seam> rims;
    FaceFailure failure;
    const TopoDS_Face face = round_face_with_seam_retries(c.round, rims, failure);
    EXPECT_EQ(failure.key, c.key) << c.name;
    EXPECT_EQ(face.IsNull(), !c.key.empty()) << c.name;
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // count.
    ASSERT_EQ(rim_radii(rims).size(), c.rims.size()) << c.name;
    for (std::size_t i = 0; i < c.rims.size(); ++i)
      EXPECT_NEAR(rim_radii(rims)[i], c.rims[i], 1e-6) << c.name;
    if (face.IsNull()) continue;
    const GeomAbs_SurfaceType wanted = c.round.slope != 0.0 ? GeomAbs_Cone : GeomAbs_Cylinder;
    EXPECT_EQ(BRepAdaptor_Surface(face).GetType(), wanted) << c.name;
    FaceFailure first_try;
    std::vector<Seam> unused;
    // A single attempt must fail just where the table says the seam has to be turned, and succeed
    // for every other face made.
    EXPECT_EQ(round_face(c.round, unused, first_try).IsNull(), c.needs_turned_seam) << c.name;
  }
}

// A box shell and its point reflection through a point just inside the box's first corner: each
// holds the other's first vertex, so both lie at depth 1 and neither has a shell around it.
TEST(SolidFromShells, RefusesShellsNestedWithNothingOutside) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  const gp_Pnt corner =
      BRep_Tool::Pnt(TopoDS::Vertex(TopExp_Explorer(box, TopAbs_VERTEX).Current()));
  gp_Pnt inside = corner;
  // Steps one unit inwards on each axis: a corner at (0, 0, 0) gives (1, 1, 1), and its reflection
  // lands on (2, 2, 2), inside the box.
  for (int k = 1; k <= 3; ++k) inside.SetCoord(k, corner.Coord(k) + (corner.Coord(k) < 5 ? 1 : -1));
  gp_Trsf reflection;
  reflection.SetMirror(inside);
  const TopoDS_Shape reflected = BRepBuilderAPI_Transform(box, reflection, Standard_True).Shape();
  std::vector<TopoDS_Shell> shells;
  for (const TopoDS_Shape& shape : {box, reflected})
    shells.push_back(TopoDS::Shell(TopExp_Explorer(shape, TopAbs_SHELL).Current()));
  KernelError error;
  EXPECT_TRUE(solid_from_shells(shells, error).empty());
  EXPECT_EQ(error.key, "kernel.polyhedron_sewn_faces_not_make_solid");
  EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
}

}  // namespace kelvo::kernel::round_face_cut_test
