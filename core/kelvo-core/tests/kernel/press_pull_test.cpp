/*
 * Pulls and presses faces of small boxes and plates whose results can be worked out by hand. A
 * test wraps a shape as a Solid, finds the face to move by the position of its centre, calls
 * press_pull with a signed distance, and checks volume, bounds and the CombineHistory that comes
 * back. The history is indexed by the result's faces, edges and vertices, while its `first` lists
 * hold indices into the source body, so the same feature is looked up on both bodies and the two
 * are compared. Refusals come back as an empty Solid with the reason in the KernelError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>

#include <limits>
#include <numbers>

#include "kelvo/messages.hpp"
#include "kernel/press_pull.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::edge_near;
using test::face_near;
using test::wrapped;

// A positive distance grows the body and a negative one presses into it: the 100 mm² top moved by
// 5 gives a height of 15 and a volume of 1500, moved by -3 a height of 7 and a volume of 700.
TEST(PressPull, MovesTheFaceAndTiesEveryResultElementToItsSource) {
  const Solid& cube = test::ten_mm_cube();
  const std::uint64_t top = face_near(cube, {5, 5, 10});
  const struct {
    double distance;
    double height;
  } cases[] = {{5, 15}, {-3, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    KernelError error;
    CombineHistory history;
    // A leftover entry is put in first. Six faces are expected below, so a history that were added
    // to instead of replaced would show up as seven.
    history.faces.resize(1);
    const Solid pulled = press_pull(cube, {top}, c.distance, error, history);
    ASSERT_TRUE(test::valid_solid(pulled)) << error.message;
    EXPECT_NEAR(volume_of(occt_shape(pulled.shape)), 100 * c.height, 1e-6);
    test::expect_near_box(pulled.bounds(), {{0, 0, 0}, {10, 10, c.height}});
    ASSERT_EQ(history.faces.size(), 6u);
    ASSERT_EQ(history.edges_from_faces.size(), pulled.shape.edge_count());
    ASSERT_EQ(history.vertices_from_edges.size(), pulled.shape.vertex_count());
    EXPECT_THAT(history.faces[face_near(pulled, {5, 5, c.height})].first, ElementsAre(top));
    // The side faces change height, so their centres move: at height 15 a side is looked up at z =
    // 7.5 on the result but at z = 5 on the cube.
    const double middle = c.height / 2;
    for (const Vec3& side : {Vec3{0, 5, middle}, Vec3{10, 5, middle}, Vec3{5, 0, middle}, Vec3{5, 10, middle}}) {
      EXPECT_THAT(history.faces[face_near(pulled, side)].first,
                  ElementsAre(face_near(cube, {side.x, side.y, 5})));
    }
    EXPECT_THAT(history.edges[edge_near(pulled, {5, 0, c.height})].first, ElementsAre(edge_near(cube, {5, 0, 10})));
    EXPECT_THAT(history.edges[edge_near(pulled, {0, 0, middle})].first, ElementsAre(edge_near(cube, {0, 0, 5})));
    EXPECT_THAT(history.vertices[test::vertex_near(pulled, {10, 10, c.height})].first,
                ElementsAre(test::vertex_near(cube, {10, 10, 10})));
  }
}

TEST(PressPull, ClosesTheSkinOfADrilledPlate) {
  // The offset builder hands this plate back as a shell; the pulled plate is a solid all the same.
  const Solid plate = wrapped(test::drilled_plate_shape());
  KernelError error;
  CombineHistory history;
  const Solid pulled = press_pull(plate, {face_near(plate, {10, 10, 10})}, 5, error, history);
  ASSERT_TRUE(test::valid_solid(pulled)) << error.message;
  // The drilled top has an area of 400 - 9π, a 20 x 20 square less a bore of radius 3, and the
  // pull takes the thickness from 10 to 15.
  EXPECT_NEAR(volume_of(occt_shape(pulled.shape)), (400 - 9 * std::numbers::pi) * 15, 1e-6);
  EXPECT_THAT(history.faces[face_near(pulled, {10, 10, 15})].first, ElementsAre(face_near(plate, {10, 10, 10})));
}

TEST(PressPull, APressThroughTheBridgeOfAUPartsTheBody) {
  // A 30 x 10 x 10 block with a 12 mm slot from the top down to a 2 mm bridge; the bottom pressed
  // 3 mm up leaves the two legs, 10 and 8 mm wide, each 7 mm tall.
  BRepAlgoAPI_Cut slot(test::box_shape(30, 10, 10), test::box_shape(12, 10, 8, gp_Pnt(10, 0, 2)));
  const Solid u = wrapped(slot.Shape());
  const std::uint64_t bottom = face_near(u, {15, 5, 0});
  KernelError error;
  CombineHistory history;
  const Solid pressed = press_pull(u, {bottom}, -3, error, history);
  ASSERT_FALSE(pressed.empty()) << error.message;
  EXPECT_EQ(count_solids(occt_shape(pressed.shape)), 2u);
  // The legs measure 10 x 10 x 7 = 700 and 8 x 10 x 7 = 560. The press of 3 goes deeper than the 2
  // mm bridge, so nothing joins them and one result holds two solids.
  EXPECT_NEAR(volume_of(occt_shape(pressed.shape)), 700 + 560, 1e-6);
  test::expect_near_box(pressed.bounds(), {{0, 0, 3}, {30, 10, 10}});
  ASSERT_EQ(history.faces.size(), pressed.shape.face_count());
  // Both floors name the same source face, since one source index may appear under several result
  // faces once a face is parted.
  for (const Vec3& floor : {Vec3{5, 5, 3}, Vec3{26, 5, 3}}) {
    EXPECT_THAT(history.faces[face_near(pressed, floor)].first, ElementsAre(bottom));
  }
  EXPECT_THAT(history.faces[face_near(pressed, {0, 5, 6.5})].first, ElementsAre(face_near(u, {0, 5, 5})));
}

TEST(PressPull, RefusesBeforeBuildingAndWhatTheNeighboursCannotClose) {
  const Solid& cube = test::ten_mm_cube();
  const Solid sheet = wrapped(test::sheet_shape(10));
  const std::uint64_t top = face_near(cube, {5, 5, 10});
  constexpr auto kInfinity = std::numeric_limits<double>::infinity();
  constexpr auto failed = KernelError::Kind::failed;
  // Two cases carry a second fault to pin the order of the checks: the empty body is reported
  // before its index 9, and the index 6 before the NaN distance.
  const struct {
    const char* name;
    // The Solid{} of the first case lives as long as the array, because aggregate initialisation
    // extends a temporary bound to a reference member.
    const Solid& body;
    std::vector<std::uint64_t> faces;
    double distance;
    std::string_view key;
    KernelError::Kind kind;
  } cases[] = {
      {"no body, bad index", Solid{}, {9}, 1, "kernel.press_pull_needs_solid_body_edit", failed},
      {"a sheet", sheet, {0}, 1, "kernel.press_pull_edits_solid_bodies_operand", failed},
      {"index equal to the count", cube, {top, 6}, test::kNaN, "kernel.body_only_faces_no_face_index", failed},
      {"not a number", cube, {top}, test::kNaN, "kernel.press_pull_distance_must_be_finite",
       KernelError::Kind::invalid_argument},
      {"infinity", cube, {top}, kInfinity, "kernel.press_pull_distance_must_be_finite",
       KernelError::Kind::invalid_argument},
      {"pressed through the body", cube, {top}, -10, "kernel.press_consumes_whole_body_nothing_left",
       KernelError::Kind::result_invalid},
      // The offset builder moves nothing by nothing.
      {"distance 0", cube, {top}, 0, "kernel.neighbouring_faces_cannot_stretch_far_enough",
       KernelError::Kind::faces_cannot_stretch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    EXPECT_TRUE(press_pull(c.body, c.faces, c.distance, error, history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
  KernelError error;
  CombineHistory history;
  // Indices run from 0 to 5 on a cube, so 6 is the first one past the end; the rendered sentence
  // has to give both the count and the index.
  press_pull(cube, {6}, 1, error, history);
  EXPECT_EQ(message_record_json(error.to_message())["message"], "that body has only 6 faces, so there is no face at index 6");
}

}  // namespace
}  // namespace kelvo::kernel
