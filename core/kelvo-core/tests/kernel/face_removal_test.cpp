/*
 * Checks that removing faces from a solid heals the opening, traces the result back to the
 * operand, and refuses bad requests with the right error. A drilled plate whose hole is removed
 * covers the successful path: validity, volume, untouched operand and one history entry for each
 * face, edge and vertex. A table and two message checks cover refusals decided from the body and
 * the indices, and the last test covers a geometric one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include "kernel/face_removal.hpp"
#include "kelvo/messages.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::face_near;
using test::tolerances_of;

// A 20 x 20 x 4 plate with a through hole of radius 3 at its centre.
const Solid& drilled_plate() {
  // Built on the first call and shared afterwards, so callers must treat it as read-only. The tool
  // runs from z = -1 to z = 5 and passes both faces of the 4 mm plate.
  static const Solid plate = test::wrapped(
      BRepAlgoAPI_Cut(test::box_shape(20, 20, 4),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 3, 6).Shape())
          .Shape());
  return plate;
}

// Returns the face count, one past the last valid index, when no face is cylindrical. The test
// relies on this both to see that the hole was found and to see that it is gone.
std::uint64_t hole_face(const Solid& solid) {
  for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
    KernelError error;
    if (face_at(solid.shape, i, error).surface == "cylinder") return i;
  }
  return solid.shape.face_count();
}

TEST(RemoveFaces, ClosesAHoleAndKeepsTheOtherFacesNames) {
  const Solid& plate = drilled_plate();
  const std::uint64_t hole = hole_face(plate);
  ASSERT_LT(hole, plate.shape.face_count());
  const std::vector<double> tolerances = tolerances_of(occt_shape(plate.shape));
  CombineHistory history;
  // Forty stale entries match no real face count here, so the size check below fails unless the
  // call replaces them.
  history.faces.resize(40);
  KernelError error;
  const Solid filled = remove_faces_with_history(plate, {hole}, error, history);
  ASSERT_FALSE(filled.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(filled.shape)).IsValid());
  EXPECT_EQ(hole_face(filled), filled.shape.face_count()) << "no cylindrical face is left";
  // The full plate is 1600; the hole had taken 36 pi, about 113, out of it.
  EXPECT_NEAR(volume_of(occt_shape(filled.shape)), 20 * 20 * 4, 1e-6);
  EXPECT_EQ(tolerances_of(occt_shape(plate.shape)), tolerances) << "the operand is only read";

  ASSERT_EQ(history.faces.size(), filled.shape.face_count());
  ASSERT_EQ(history.edges.size(), filled.shape.edge_count());
  ASSERT_EQ(history.vertices_from_edges.size(), filled.shape.vertex_count());
  // Every face of the filled plate is the old face there, the top and bottom without their hole.
  ASSERT_EQ(filled.shape.face_count(), 6u);
  // One point for the middle of each face: four sides, bottom and top. The hole is central, so the
  // drilled top and bottom have the same centres as the filled ones and one point serves for both
  // bodies.
  for (const Vec3& centre : {Vec3{0, 10, 2}, Vec3{20, 10, 2}, Vec3{10, 0, 2}, Vec3{10, 20, 2}, Vec3{10, 10, 0},
                             Vec3{10, 10, 4}}) {
    EXPECT_EQ(history.faces[face_near(filled, centre)], (CombineOrigins{{face_near(plate, centre)}, {}}));
  }
}

TEST(RemoveFaces, ChecksTheBodyBeforeTheIndices) {
  struct Case {
    const char* name;
    Solid body;
    std::vector<std::uint64_t> faces;
    const char* key;
    json arguments;
  };
  // The sheet is wrong in both ways, and the expected key shows that the body is judged first. The
  // cube's valid indices are 0 to 5, so 6 is the first one refused. In {2, 7, 99} the 2 is valid
  // and 7 is the one reported, not 99.
  const std::vector<Case> cases = {
      {"no geometry", Solid{}, {0}, "kernel.face_removal_needs_solid_body_edit", json::object()},
      {"a sheet, whatever the index", test::wrapped(test::sheet_shape(5)), {99},
       "kernel.face_removal_edits_solid_bodies_operand", json::object()},
      {"index equal to the count", test::ten_mm_cube(), {6}, "kernel.body_only_faces_no_face_index",
       {{"faces", 6}, {"index", 6}}},
      {"the first index out of range", test::ten_mm_cube(), {2, 7, 99}, "kernel.body_only_faces_no_face_index",
       {{"faces", 6}, {"index", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    EXPECT_TRUE(remove_faces(c.body, c.faces, error, &history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(message_arguments_json(error.arguments), c.arguments);
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
    EXPECT_EQ(history, CombineHistory{});
  }
  // The wording follows the count: "6 faces" for the cube but "1 face" for the sphere, whose whole
  // surface is one face.
  KernelError plural;
  remove_faces(test::ten_mm_cube(), {6}, plural, nullptr);
  EXPECT_EQ(plural.message, "that body has only 6 faces, so there is no face at index 6");
  KernelError singular;
  remove_faces(test::wrapped(test::sphere_shape(5)), {1}, singular, nullptr);
  EXPECT_EQ(singular.message, "that body has only 1 face, so there is no face at index 1");
}

TEST(RemoveFaces, RefusesAnOpeningTheNeighboursCannotClose) {
  KernelError error;
  // With the top gone, the four side planes stand parallel in pairs, and extending them upwards
  // brings them no nearer to closing the gap.
  EXPECT_TRUE(remove_faces(test::ten_mm_cube(), {face_near(test::ten_mm_cube(), {5, 5, 10})}, error, nullptr).empty());
  EXPECT_EQ(error.kind, KernelError::Kind::faces_cannot_stretch);
  EXPECT_EQ(error.key, "kernel.neighbouring_faces_cannot_stretch_far_enough_2");
}

}  // namespace
}  // namespace kelvo::kernel
