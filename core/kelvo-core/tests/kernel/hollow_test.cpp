/*
 * Checks that a solid is turned into a wall round a void, and that the history ties the result
 * back to the body it came from. hollow_body takes a signed thickness, negative growing the wall
 * inward from the skin and positive outward, while hollow_body_middle puts half on each side.
 * Successful cases are checked by volume, bounds and face origins. Refused ones must give an empty
 * solid, a message key and kind, and an emptied history.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>

#include <numbers>

#include "kernel/hollow.hpp"
#include "kelvo/messages.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::face_near;
using test::face_origins;
using test::wrapped;

TEST(HollowBody, WallsTheCubeOnEachSideOfItsSkin) {
  const Solid& cube = test::ten_mm_cube();
  // The volume is the outer cube less the void: 10^3 - 8^3 inward, 12^3 - 10^3 outward and 11^3 -
  // 9^3 for the middle wall. Growing outward leaves the old skin as the void's wall, so void_side
  // is 0 there.
  const struct {
    const char* name;
    bool middle;
    double thickness;
    double volume;
    Box box;
    double void_side;  // where the void's left wall lies on x
  } cases[] = {
      {"inward 1", false, -1, 1000 - 512, {{0, 0, 0}, {10, 10, 10}}, 1},
      {"outward 1", false, 1, 1728 - 1000, {{-1, -1, -1}, {11, 11, 11}}, 0},
      {"middle 1", true, 1, 1331 - 729, {{-0.5, -0.5, -0.5}, {10.5, 10.5, 10.5}}, 0.5},
  };
  const std::uint64_t left = face_near(cube, {0, 5, 5});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    HollowHistory history;
    // The history goes in already holding entries, as if reused from an earlier call.
    history.edges.resize(3);
    const Solid hollow = c.middle ? hollow_body_middle(cube, c.thickness, error, history)
                                  : hollow_body(cube, c.thickness, error, history);
    ASSERT_TRUE(test::valid_solid(hollow)) << error.message;
    EXPECT_FALSE(error.reports_failure());
    EXPECT_NEAR(volume_of(occt_shape(hollow.shape)), c.volume, 1e-6);
    test::expect_near_box(hollow.bounds(), c.box);
    // Six outside faces and six round the void. The history lists run parallel to the result's
    // faces, edges and vertices, so their sizes must match before they are indexed.
    ASSERT_EQ(hollow.shape.face_count(), 12u);
    ASSERT_EQ(history.faces.size(), 12u);
    ASSERT_EQ(history.edges_generated.size(), hollow.shape.edge_count());
    ASSERT_EQ(history.vertices.size(), hollow.shape.vertex_count());
    // Both the outside wall and the void's wall facing it come from the cube's left face.
    const double outside = c.box.min.x;
    EXPECT_THAT(face_origins(history, face_near(hollow, {outside, 5, 5})), ElementsAre(left));
    EXPECT_THAT(face_origins(history, face_near(hollow, {c.void_side, 5, 5})), ElementsAre(left));
    for (std::uint64_t e = 0; e < hollow.shape.edge_count(); ++e) {
      // An edge may have its origin in either list, but it must not be missing from both.
      EXPECT_FALSE(history.edges[e].empty() && history.edges_generated[e].empty()) << "edge " << e;
    }
  }
}

TEST(HollowBody, ClosesTheOffsetSkinOfADrilledPlate) {
  // The offset builder hands this plate's skins back as shells; walled, they cut like solids.
  const Solid plate = wrapped(test::drilled_plate_shape());
  // The plate is 20 x 20 x 10 with a hole of radius 3, so the hole takes pi x 9 x 10 out of the
  // 4000.
  const double hole = std::numbers::pi * 9 * 10;
  // The hole's wall is skin too, so it moves the opposite way to the outside. Inward by 1, the
  // void is 18 x 18 x 8 and the hole through it widens to radius 4. Outward by 1, the block grows
  // to 22 x 22 x 12 and the hole narrows to radius 2.
  const struct {
    double thickness;
    double volume;
  } cases[] = {
      {-1, (4000 - hole) - (18 * 18 * 8 - std::numbers::pi * 16 * 8)},
      {1, (22 * 22 * 12 - std::numbers::pi * 4 * 12) - (4000 - hole)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thickness);
    KernelError error;
    HollowHistory history;
    const Solid hollow = hollow_body(plate, c.thickness, error, history);
    ASSERT_TRUE(test::valid_solid(hollow)) << error.message;
    EXPECT_NEAR(volume_of(occt_shape(hollow.shape)), c.volume, 1e-6 * c.volume);
    // Each face of the plate appears twice, once on the outer skin and once round the void, and
    // the loop below asks for exactly one origin for each.
    EXPECT_EQ(hollow.shape.face_count(), 2 * plate.shape.face_count());
    for (std::uint64_t f = 0; f < hollow.shape.face_count(); ++f) {
      EXPECT_EQ(face_origins(history, f).size(), 1u) << "face " << f;
    }
  }
}

TEST(HollowBody, WallsEachSeparatePieceAndNamesItsElementsInTheWholeBody) {
  // The cubes span 0 to 10 and 11 to 21 in x, with a gap of 1 between them.
  const Solid body = test::cubes_in_a_row(10, 10, 1);
  KernelError error;
  HollowHistory history;
  const Solid hollow = hollow_body(body, -1, error, history);
  ASSERT_TRUE(test::valid_solid(hollow)) << error.message;
  EXPECT_EQ(count_solids(occt_shape(hollow.shape)), 2u);
  // Each cube keeps 1000 - 512 = 488.
  EXPECT_NEAR(volume_of(occt_shape(hollow.shape)), 2 * 488, 1e-6);
  ASSERT_EQ(history.faces.size(), 24u);
  // The origins must be face numbers of the whole body. Numbers counted within the second cube
  // alone would point at faces of the first.
  EXPECT_THAT(history.faces[face_near(hollow, {11, 5, 5})], ElementsAre(face_near(body, {11, 5, 5})));
  // The second cube's void runs from 12 to 20, so its wall at x = 20 comes from the outer face at
  // x = 21.
  EXPECT_THAT(face_origins(history, face_near(hollow, {20, 5, 5})), ElementsAre(face_near(body, {21, 5, 5})));
  EXPECT_THAT(history.faces[face_near(hollow, {0, 5, 5})], ElementsAre(face_near(body, {0, 5, 5})));
}

TEST(HollowBody, RefusesWallsTheBodyCannotTake) {
  const Solid& cube = test::ten_mm_cube();
  // In the table, failed goes with a missing body or a thickness refused as a number, and
  // result_invalid with a wall that this body cannot take.
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto invalid = KernelError::Kind::result_invalid;
  // The limits are met exactly as well as passed: 5 inward reaches the centre of the 10 mm cube,
  // and a middle wall of 10 also reaches in 5. The rod is judged by its 10 mm diameter and not its
  // length of 40. For the two pieces, growing by 1 takes the first to x = 11 and the second back
  // to x = 10, so they overlap.
  const struct {
    const char* name;
    Solid body;
    bool middle;
    double thickness;
    std::string_view key;
    KernelError::Kind kind;
  } cases[] = {
      {"no body", Solid{}, false, -1, "kernel.hollow_needs_solid_hollow_out_body", failed},
      {"no body, middle", Solid{}, true, 1, "kernel.hollow_needs_solid_hollow_out_body", failed},
      {"thickness 0", cube, false, 0, "kernel.must_be_at_least_minimum_feature", failed},
      {"not a number", cube, false, test::kNaN, "kernel.must_be_finite_millimetres", failed},
      {"middle below twice the tolerance", cube, true, 1.5e-6, "kernel.middle_wall_built_half_each_side", failed},
      {"middle negative", cube, true, -1, "kernel.middle_wall_straddles_skin_thickness_size_2", failed},
      {"middle not a number", cube, true, test::kNaN, "kernel.middle_wall_straddles_skin_thickness_size_2", failed},
      {"middle past the largest length", cube, true, 2e7, "kernel.must_be_at_most_maximum_extent", failed},
      // A wall reaching in half the part's thinnest side or more meets itself, said before the
      // offset builder spends minutes finding it on a curved part.
      {"inward past the middle", cube, false, -6, "kernel.wall_too_thick_wall_meet_itself", invalid},
      {"inward to the middle", cube, false, -5, "kernel.wall_too_thick_wall_meet_itself", invalid},
      {"middle as wide as the cube", cube, true, 10, "kernel.wall_too_thick_wall_meet_itself", invalid},
      {"a rod inward to its axis", wrapped(BRepPrimAPI_MakeCylinder(5, 40).Shape()), false, -5,
       "kernel.wall_too_thick_wall_meet_itself", invalid},
      {"pieces grown into each other", test::cubes_in_a_row(10, 10, 1), false, 1,
       "kernel.body_separate_pieces_wall_thick_grown", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    HollowHistory history;
    // Stale entries go in, so the comparison with a new HollowHistory shows that a refusal clears
    // the history and does not just leave it untouched.
    history.faces.resize(2);
    const Solid hollow = c.middle ? hollow_body_middle(c.body, c.thickness, error, history)
                                  : hollow_body(c.body, c.thickness, error, history);
    EXPECT_TRUE(hollow.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(history, HollowHistory{});
  }
  KernelError below_twice;
  HollowHistory history;
  hollow_body_middle(cube, 1.5e-6, below_twice, history);
  // Half of 1.5e-6 is 7.5e-7 on each side. The minimum reported is for the whole wall, 2e-06, and
  // not for one half.
  EXPECT_EQ(test::argument_text(below_twice, "minimum"), "2e-06");
  KernelError colliding;
  hollow_body(test::cubes_in_a_row(10, 10, 1), 1, colliding, history);
  // Pieces are numbered from 1 in messages, and both colliding ones are named.
  EXPECT_EQ(message_record_json(colliding.to_message())["messageArgs"], (json{{"pieces", 2}, {"piece", 1}, {"piece2", 2}}));
}

TEST(HollowBody, APieceTooThinForTheWallIsNamedWithItsOwnReason) {
  // The smaller cube comes second; a 1 mm wall eats it whole.
  const Solid body = test::cubes_in_a_row(10, 1.5, 5);
  KernelError piece_alone;
  HollowHistory history;
  // The small cube is hollowed alone first, to obtain the refusal that the two-piece body must
  // pass on. Half its side is 0.75, less than the 1 mm wall.
  hollow_body(wrapped(test::box_shape(1.5, 1.5, 1.5)), -1, piece_alone, history);
  ASSERT_TRUE(piece_alone.reports_failure());

  KernelError error;
  EXPECT_TRUE(hollow_body(body, -1, error, history).empty());
  EXPECT_EQ(error.key, "kernel.piece_could_not_take_wall");
  // The kind is the piece's own, not one chosen for the enclosing message.
  EXPECT_EQ(error.kind, piece_alone.kind);
  const json message = message_record_json(error.to_message());
  EXPECT_EQ(message["messageArgs"]["pieces"], 2);
  EXPECT_EQ(message["messageArgs"]["piece"], 2);
  // The reason is nested as a complete message record with its own key and arguments, while the
  // plain text below joins the two sentences.
  EXPECT_EQ(message["messageArgs"]["reason"], message_record_json(piece_alone.to_message()));
  EXPECT_EQ(error.message, "the body is in 2 separate pieces and piece 2 could not take that wall - " + piece_alone.message);
}

}  // namespace
}  // namespace kelvo::kernel
