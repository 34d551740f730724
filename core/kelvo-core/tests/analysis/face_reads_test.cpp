/*
 * Checks the two per-face reads of a body, wall thickness and draft angle, against shapes whose
 * answers follow from their dimensions. Rows come back in face order, so a row's position can be
 * paired with the kernel's face at the same position. Exact solids give defined readings, a sheet
 * gives a thickness row without a reading, and a mesh gives no rows.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include <cmath>
#include <memory>
#include <string>

#include "analysis/face_reads.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

using kernel::KernelError;

// The id and number are set by hand because no document creates this body.
doc::Body exact_body(TopoDS_Shape shape) {
  doc::Body body;
  body.id = "bd:1";
  body.number = 1;
  body.set_brep(std::make_shared<const kernel::Solid>(kernel::test::wrapped(std::move(shape))));
  return body;
}

TEST(FaceReads, EachBoxFaceReadsItsExtentAcross) {
  const doc::Body box = exact_body(kernel::test::box_shape(10, 20, 30));
  const std::vector<FaceWallRow> rows = face_walls(box);
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t f = 0; f < rows.size(); ++f) {
    KernelError error;
    const Vec3 n = kernel::face_at(box.brep_solid().shape, f, error).normal;
    // Each normal lies along one axis, so just one term survives: a face with normal (0, -1, 0)
    // reads 20.
    const double across = std::abs(n.x) * 10 + std::abs(n.y) * 20 + std::abs(n.z) * 30;
    EXPECT_EQ(rows[f].face_id, box.face_id(f));
    EXPECT_TRUE(rows[f].wall.defined);
    EXPECT_NEAR(rows[f].wall.min_thickness, across, 1e-9) << f;
    EXPECT_NEAR(rows[f].wall.max_thickness, across, 1e-9) << f;
  }
}

TEST(FaceReads, ATubesBoreReadsTheWallNotTheHole) {
  const TopoDS_Shape outer = BRepPrimAPI_MakeCylinder(10, 20).Shape();
  const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(7, 20).Shape();
  const doc::Body tube = exact_body(BRepAlgoAPI_Cut(outer, bore).Shape());
  bool saw_bore = false;
  for (std::size_t f = 0; f < tube.brep_solid().shape.face_count(); ++f) {
    KernelError error;
    const kernel::Face face = kernel::face_at(tube.brep_solid().shape, f, error);
    // Picks the bore by its radius of 7 and passes over the caps and the outer side of radius 10.
    if (face.surface != "cylinder" || std::abs(face.radius - 7) > 1e-9) continue;
    saw_bore = true;
    const kernel::FaceWallThickness wall = face_walls(tube)[f].wall;
    ASSERT_TRUE(wall.defined);
    // 10 - 7 = 3 of material. Measuring across the hole would give 14.
    EXPECT_NEAR(wall.min_thickness, 3, 1e-6);
    EXPECT_NEAR(wall.max_thickness, 3, 1e-6);
  }
  // Without this the test would pass if no face matched and the loop checked nothing.
  EXPECT_TRUE(saw_bore);
}

TEST(FaceReads, ASheetHasNoWallAndAMeshNoRows) {
  const std::vector<FaceWallRow> sheet = face_walls(exact_body(kernel::test::sheet_shape(10)));
  // The sheet's face still gets a row, marked undefined, whereas the mesh below yields no rows.
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_FALSE(sheet[0].wall.defined);
  doc::Body mesh;
  mesh.set_mesh({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}});
  EXPECT_TRUE(face_walls(mesh).empty());
  EXPECT_TRUE(face_drafts(mesh, {0, 0, 1}).empty());
}

TEST(FaceReads, ACylinderSideAcrossThePullIsAnUndercut) {
  const doc::Body cylinder = exact_body(BRepPrimAPI_MakeCylinder(5, 10).Shape());
  // The first pull runs across the cylinder's axis, the second along it.
  for (const Vec3& pull : {Vec3{1, 0, 0}, Vec3{0, 0, 1}}) {
    for (const FaceDraftRow& row : face_drafts(cylinder, pull)) {
      ASSERT_TRUE(row.draft.defined) << row.face_id;
      if (!row.draft.sampled) continue;  // a cap
      if (pull.z == 1) {
        // Along its axis the side is a wall, parallel to the pull everywhere.
        EXPECT_NEAR(row.draft.min_angle, 0, 1e-9);
        EXPECT_NEAR(row.draft.max_angle, 0, 1e-9);
        EXPECT_FALSE(row.draft.undercut);
      } else {
        // Normals round the side turn through a full circle, so somewhere one points straight
        // against the pull (-90) and somewhere one points along it (90). Parts facing backwards
        // make it an undercut.
        EXPECT_NEAR(row.draft.min_angle, -90, 1e-6);
        EXPECT_NEAR(row.draft.max_angle, 90, 1e-6);
        EXPECT_TRUE(row.draft.undercut);
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::analysis
