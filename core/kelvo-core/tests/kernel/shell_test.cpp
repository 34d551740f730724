/*
 * Walls small bodies through shell_faces and shell_faces_middle and holds the answer against
 * volumes worked out by hand or, for a refusal, against the error's key, kind and arguments. Most
 * faces are picked by a point lying on them, through face_near, because the calls take face
 * numbers and a point shows which face is meant. Each call also fills an ElementHistory, which
 * leads from a face of the result back to faces of the input, and the tests read it only after
 * checking that its size fits the result. The sign of the thickness chooses the side: negative
 * goes into the body, positive out of it, while a middle wall takes a positive size and puts half
 * on each side. Later tests turn to bodies of two pieces, thin parts, rounds, and the input shape
 * staying as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <optional>

#include "kernel/geometry_digest.hpp"
#include "kernel/hollow.hpp"
#include "kelvo/messages.hpp"
#include "kernel/shell.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::face_near;
using test::face_origins;
using test::wrapped;

// Built on the first call and then shared by the tests, so nothing may alter it. It spans 0 to 20
// on each axis, which is why {10, 10, 20} is the centre of its top and {0, 10, 10} the centre of
// its left face.
const Solid& twenty_mm_cube() {
  static const Solid cube = wrapped(test::box_shape(20, 20, 20));
  return cube;
}

TEST(ShellFaces, WallsTheCubeOpenAtItsTop) {
  const Solid& cube = twenty_mm_cube();
  const std::uint64_t top = face_near(cube, {10, 10, 20});
  const std::uint64_t bottom = face_near(cube, {10, 10, 0});
  const std::uint64_t left = face_near(cube, {0, 10, 10});
  // The volumes follow from the open top, which takes no wall. Inward by 1, the hollow is 18 x 18
  // across but 19 deep, leaving 8000 - 6156 = 1844. Outward by 1, the outside grows to 22 x 22 x
  // 21 and the old cube becomes the hollow: 10164 - 8000 = 2164. A middle wall of 2 goes 1 each
  // way, so it is the grown box less the shrunken hollow, 10164 - 6156 = 4008.
  const struct {
    const char* name;
    bool middle;
    double thickness;
    // Walls that differ from the shell's thickness. With the bottom at -3 the hollow runs from z =
    // 3 to 20, so it is 17 deep and its side walls are centred at z = 11.5. A middle bottom of 4
    // goes 2 each way: the outside is 22 high, the hollow 18, and the centre is at z = 11.
    std::vector<FaceWall> walls;
    double volume;
    Vec3 hollow_left;  // the centre of the hollow's wall facing the left face
  } cases[] = {
      {"inward", false, -1, {}, 8000 - 18 * 18 * 19, {1, 10, 10.5}},
      {"outward", false, 1, {}, 22 * 22 * 21 - 8000, {0, 10, 10}},
      {"middle", true, 2, {}, 22 * 22 * 21 - 18 * 18 * 19, {1, 10, 10.5}},
      {"inward, a thicker bottom", false, -1, {{bottom, -3}}, 8000 - 18 * 18 * 17, {1, 10, 11.5}},
      {"middle, a thicker bottom", true, 2, {{bottom, 4}}, 22 * 22 * 22 - 18 * 18 * 18, {1, 10, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    ElementHistory history;
    // Stale entries put in beforehand: the size checks below pass only if the call replaces the
    // history instead of adding to it.
    history.faces.resize(40);
    // The two entry points take the same arguments, but here the thickness is the whole wall, 2
    // for a wall reaching 1 to either side of the skin.
    const Solid shell = c.middle ? shell_faces_middle(cube.shape, {top}, c.thickness, c.walls, error, history)
                                 : shell_faces(cube.shape, {top}, c.thickness, c.walls, error, history);
    ASSERT_TRUE(test::valid_solid(shell)) << error.message;
    // The tolerance is relative, about 0.0018 for the inward volume of 1844.
    EXPECT_NEAR(volume_of(occt_shape(shell.shape)), c.volume, 1e-6 * c.volume);
    // These must hold before the history is read by face number, since a list of another length
    // would give the wrong origins or none. Hence ASSERT, which ends the test here.
    ASSERT_EQ(history.faces.size(), shell.shape.face_count());
    ASSERT_EQ(history.edges.size(), shell.shape.edge_count());
    ASSERT_EQ(history.vertices_generated.size(), shell.shape.vertex_count());
    // The hollow's wall facing the left face comes from that face.
    EXPECT_THAT(face_origins(history, face_near(shell, c.hollow_left)), ElementsAre(left));
    // Covers the rim round the opening too, which is neither an old face of the cube nor a wall of
    // the hollow but must still name where it came from.
    for (std::uint64_t f = 0; f < shell.shape.face_count(); ++f) {
      EXPECT_FALSE(face_origins(history, f).empty()) << "face " << f;
    }
  }
}

// Requests that are wrong in themselves come back as failed; thicknesses that the geometry has no
// room for come back as result_invalid. The cases with two things wrong also fix the order in
// which the checks run.
TEST(ShellFaces, RefusesRequestsTheBodyCannotTake) {
  const Shape& cube = twenty_mm_cube().shape;
  const std::uint64_t top = face_near(twenty_mm_cube(), {10, 10, 20});
  const std::uint64_t bottom = face_near(twenty_mm_cube(), {10, 10, 0});
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto invalid = KernelError::Kind::result_invalid;
  // The cube's faces are numbered 0 to 5, so 6 is the first number past the end. The limit on a
  // middle wall is twice that on a plain one because each half has to reach 1e-06 by itself:
  // 1.5e-6 would give halves of 0.75e-6. A middle thickness of 30 asks for 15 inward from each
  // side of a cube 20 across.
  const struct {
    const char* name;
    Shape body;
    bool middle;
    std::vector<std::uint64_t> open;
    double thickness;
    std::vector<FaceWall> walls;
    std::string_view key;
    KernelError::Kind kind;
    // What the message carries beside its key. Face numbers are compared as numbers and lengths as
    // text, such as "1e-06"; json() is null and stands for a message without arguments.
    json arguments;
  } cases[] = {
      {"no body", Shape{}, false, {0}, -1, {}, "kernel.shell_needs_solid_hollow_body_no", failed, json()},
      {"no open face", cube, false, {}, -1, {}, "kernel.shell_needs_least_face_open_none", failed, json()},
      {"face past the end", cube, false, {top, 6}, -1, {}, "kernel.body_only_faces_no_face_index_3", failed,
       {{"faces", 6}, {"index", 6}}},
      // Named twice is found before the thickness is looked at.
      {"face named twice", cube, false, {top, top}, 0, {}, "kernel.face_named_twice_open_face_once", failed,
       {{"face", top}}},
      {"every face open", cube, false, {0, 1, 2, 3, 4, 5}, -1, {}, "kernel.shell_cannot_open_every_face_body",
       failed, json()},
      {"no thickness", cube, false, {top}, 0, {}, "kernel.must_be_at_least_minimum_feature", failed,
       {{"what", "shell_thickness"}, {"minimum", "1e-06"}}},
      {"wall past the end", cube, false, {top}, -1, {{9, -2}}, "kernel.body_only_faces_no_face_index_4", failed,
       {{"faces", 6}, {"index", 9}}},
      {"wall on an open face", cube, false, {top}, -1, {{top, -2}}, "kernel.face_being_opened_no_wall_give",
       failed, {{"face", top}}},
      {"wall given twice", cube, false, {top}, -1, {{bottom, -2}, {bottom, -3}},
       "kernel.face_given_wall_twice_give_each", failed, {{"face", bottom}}},
      {"wall of no thickness", cube, false, {top}, -1, {{bottom, 0}}, "kernel.must_be_at_least_minimum_feature",
       failed, {{"what", "shell_wall_thickness"}, {"minimum", "1e-06"}}},
      {"wall to the other side", cube, false, {top}, -1, {{bottom, 2}}, "kernel.every_wall_shell_goes_same_side",
       failed, {{"face", bottom}}},
      {"middle below twice the tolerance", cube, true, {top}, 1.5e-6, {}, "kernel.middle_wall_built_two_half_walls",
       failed, {{"minimum", "2e-06"}}},
      {"middle negative", cube, true, {top}, -1, {}, "kernel.middle_wall_straddles_skin_thickness_size", failed,
       json()},
      {"middle wall negative", cube, true, {top}, 2, {{bottom, -1}}, "kernel.face_wall_straddles_skin_too_thickness",
       failed, {{"face", bottom}}},
      {"middle wall below twice the tolerance", cube, true, {top}, 2, {{bottom, 1.5e-6}},
       "kernel.face_wall_built_two_half_walls", failed, {{"face", bottom}, {"minimum", "2e-06"}}},
      // A wall as thick as the part is across leaves no hollow, said before the builders spend
      // minutes finding it on a curved part.
      {"as thick as the cube", cube, false, {top}, -20, {}, "kernel.thickness_too_large_wall_meets_itself", invalid,
       json()},
      {"walls as thick as the cube", cube, false, {top}, -25, {{bottom, -20}}, "kernel.thickness_too_large_wall_meets_itself",
       invalid, json()},
      // A half wall's own refusal comes back unchanged.
      {"middle half past the far side", cube, true, {top}, 30, {}, "kernel.thickness_too_large_wall_eat_through",
       invalid, json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    ElementHistory history;
    // Leftover entries, so that the comparison with an empty ElementHistory at the end proves that
    // a refusal clears the history rather than leaving it alone.
    history.faces.resize(2);
    const Solid shell = c.middle ? shell_faces_middle(c.body, c.open, c.thickness, c.walls, error, history)
                                 : shell_faces(c.body, c.open, c.thickness, c.walls, error, history);
    EXPECT_TRUE(shell.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    // Arguments are compared as well as the key, because several cases share a key: the shell's
    // own thickness and a single wall's are told apart only by "what".
    EXPECT_EQ(message_record_json(error.to_message())["messageArgs"], c.arguments);
    EXPECT_EQ(history, ElementHistory{});
  }
}

// Opposite walls meet once the thickness passes 10, half the cube's width. At 10.5 the hollow
// would be 20 - 21 = -1 across, which an offset could turn inside out or drop, handing back a
// plain block as if it were a shell.
TEST(ShellFaces, AnInwardWallPastTheMiddleNeverComesBackWithoutAHollow) {
  for (const double thickness : {-10.5, -15.0, -25.0}) {
    SCOPED_TRACE(thickness);
    KernelError error;
    ElementHistory history;
    const std::uint64_t top = face_near(twenty_mm_cube(), {10, 10, 20});
    EXPECT_TRUE(shell_faces(twenty_mm_cube().shape, {top}, thickness, {}, error, history).empty());
    // Which of the three checks stops a given thickness is left open; that one of them does, and
    // reports result_invalid, is what counts.
    EXPECT_THAT(std::string(error.key), ::testing::AnyOf("kernel.thickness_too_large_wall_meets_itself",
                                                         "kernel.thickness_too_large_wall_eat_through",
                                                         "kernel.thickness_too_large_inward_wall_came"));
    EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
  }
}


TEST(ShellFaces, ShellsEachPieceOfABodyOnItsOwn) {
  // Two 10 mm cubes 1 mm apart along x.
  const Solid body = test::cubes_in_a_row(10, 10, 1);
  // The first cube spans x from 0 to 10 and the second from 11 to 21, so x = 16 is the second
  // one's middle and x = 21 its right face.
  const std::uint64_t first_top = face_near(body, {5, 5, 10});
  const std::uint64_t second_top = face_near(body, {16, 5, 10});
  const std::uint64_t second_right = face_near(body, {21, 5, 5});
  // One cube opened at its top and walled 1 inward: the hollow is 8 x 8 x 9, leaving 1000 - 576 =
  // 424.
  constexpr double shelled = 1000 - 8 * 8 * 9;
  // A piece with no opened face stays a full 1000 and is counted in left_solid, giving 1424 for
  // the first case and 848 for the second. The second case names the tops in the opposite order to
  // the pieces, so the answer may not lean on the order of the list.
  const struct {
    const char* name;
    std::vector<std::uint64_t> open;
    double volume;
    std::uint64_t left_solid;
  } cases[] = {
      {"one opened, the other whole", {first_top}, shelled + 1000, 1},
      {"both opened", {second_top, first_top}, 2 * shelled, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    ElementHistory history;
    const Solid shell = shell_faces(body.shape, c.open, -1, {}, error, history);
    ASSERT_TRUE(test::valid_solid(shell)) << error.message;
    // The pieces must come back as two solids, neither merged nor dropped.
    EXPECT_EQ(count_solids(occt_shape(shell.shape)), 2u);
    EXPECT_NEAR(volume_of(occt_shape(shell.shape)), c.volume, 1e-6);
    EXPECT_EQ(shell_pieces_left_solid(body.shape, c.open), c.left_solid);
    ASSERT_EQ(history.faces.size(), shell.shape.face_count());
    // Names come back in the whole body's numbering, whichever piece they are on.
    EXPECT_THAT(history.faces[face_near(shell, {21, 5, 5})], ElementsAre(second_right));
    // The hollow of the first cube starts at x = 1 and runs from z = 1 to 10, so this point is the
    // centre of its left wall. Both cases open the first cube, so the wall is there each time.
    EXPECT_THAT(face_origins(history, face_near(shell, {1, 5, 5.5})),
                ElementsAre(face_near(body, {0, 5, 5})));
  }
  // A body of one solid has no pieces to leave.
  EXPECT_EQ(shell_pieces_left_solid(twenty_mm_cube().shape, {0}), 0u);
}

TEST(ShellFaces, RefusesWhatThePiecesOfABodyCannotTake) {
  const Solid apart = test::cubes_in_a_row(10, 10, 1);
  const std::vector<std::uint64_t> both_tops{face_near(apart, {5, 5, 10}), face_near(apart, {16, 5, 10})};
  // The smaller cube is the second piece; a 1 mm wall eats it whole.
  const Solid uneven = test::cubes_in_a_row(10, 1.5, 5);
  // The small cube starts after the gap at x = 15 and is 1.5 wide, which puts the centre of its
  // top at x = 15.75, y = 0.75.
  const std::vector<std::uint64_t> uneven_tops{face_near(uneven, {5, 5, 10}), face_near(uneven, {15.75, 0.75, 1.5})};
  const Solid small = wrapped(test::box_shape(1.5, 1.5, 1.5));
  KernelError small_alone;
  ElementHistory ignored;
  // Run only for its error: the small cube shelled alone gives the reason that the refusal for the
  // whole body is expected to carry inside its own message.
  shell_faces(small.shape, {face_near(small, {0.75, 0.75, 1.5})}, -1, {}, small_alone, ignored);
  // Without a failure here the expected reason would be an empty message, and the last case would
  // compare against nothing useful.
  ASSERT_TRUE(small_alone.reports_failure());
  const std::uint64_t second_bottom = face_near(apart, {16, 5, 0});
  // Messages count pieces from 1, unlike face numbers, which start at 0.
  const json collide{{"pieces", 2}, {"piece", 1}, {"piece2", 2}};
  // The gap is 1 mm. Two outward walls of 2 need 4, one wall of 2 beside a piece left whole still
  // needs 2, and two middle walls of 2 put 1 each into the gap, again 2. So a collision is found
  // even where only one piece grows.
  const struct {
    const char* name;
    Solid body;
    std::vector<std::uint64_t> open;
    bool middle;
    double thickness;
    std::vector<FaceWall> walls;
    std::string_view key;
    json arguments;
  } cases[] = {
      {"grown into each other", apart, both_tops, false, 2, {}, "kernel.body_separate_pieces_wall_thick_makes", collide},
      {"grown into the whole piece", apart, {both_tops[0]}, false, 2, {}, "kernel.body_separate_pieces_wall_thick_makes",
       collide},
      {"straddling into each other", apart, both_tops, true, 2, {}, "kernel.body_separate_pieces_wall_thick_makes",
       collide},
      {"a wall on a piece left whole", apart, {both_tops[0]}, false, -1, {{second_bottom, -2}},
       "kernel.face_piece_body_shell_not_open", {{"face", second_bottom}}},
      {"a piece too small for the wall", uneven, uneven_tops, false, -1, {}, "kernel.piece_could_not_take_shell",
       {{"pieces", 2}, {"piece", 2}, {"reason", message_record_json(small_alone.to_message())}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    ElementHistory history;
    const Solid shell = c.middle ? shell_faces_middle(c.body.shape, c.open, c.thickness, c.walls, error, history)
                                 : shell_faces(c.body.shape, c.open, c.thickness, c.walls, error, history);
    EXPECT_TRUE(shell.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(message_record_json(error.to_message())["messageArgs"], c.arguments);
    EXPECT_EQ(history, ElementHistory{});
  }
  // Inward, the same pieces take their walls.
  KernelError error;
  ElementHistory history;
  // Walls going inward never enter the gap. Each 10 mm cube keeps a hollow 6 x 6 across and 8
  // deep.
  EXPECT_TRUE(test::valid_solid(shell_faces(apart.shape, both_tops, -2, {}, error, history))) << error.message;
}

// A 1 x 2 x 4 box walled 0.5 outward and opened at its top: walls 0.5 thick all round.
const Solid& thin_walled_box() {
  // Built once, on first use. The error is dropped here, so the test using the box first asserts
  // that it is a valid solid.
  static const Solid box = [] {
    const Solid solid = wrapped(test::box_shape(1, 2, 4));
    KernelError error;
    ElementHistory history;
    return shell_faces(solid.shape, {face_near(solid, {0.5, 1, 4})}, 0.5, {}, error, history);
  }();
  return box;
}

// A 10 mm cube with a slot 2 wide cut down to 0.5 above its bottom: one thin bridge.
const Solid& bridged_block() {
  // The cutter spans y from -1 to 11 and z from 0.5 to 11.5, passing beyond the block at both ends
  // and the top, so that the cut leaves no skin there. The slot lies between x = 4 and 6.
  static const Solid block = wrapped(BRepAlgoAPI_Cut(test::box_shape(10, 10, 10),
                                                     test::box_shape(2, 12, 11, gp_Pnt(4, -1, 0.5)))
                                         .Shape());
  return block;
}

// Walls that run into each other across a thin part of the body: where the library's builder
// faults on them the wall is refused, where it builds them the answer stands. The builder is
// never left to fault here: this test installs no handler that would survive it.
TEST(ShellFaces, WallsMeetingAcrossAThinPartAreRefusedWhereTheBuilderFaults) {
  ASSERT_TRUE(test::valid_solid(thin_walled_box()));
  const Solid plate = wrapped(test::box_shape(10, 10, 0.5));
  // Centres of outer faces. The box's outside runs from -0.5 to 1.5 in x, -0.5 to 2.5 in y and
  // -0.5 to 4 in z, so the sides are centred at z = 1.75.
  const Vec3 outer_side{-0.5, 1, 1.75}, outer_bottom{0.5, 1, -0.5}, far_outer_side{1.5, 1, 1.75};
  struct Case {
    const char* name;
    // A reference, so the body has to outlive the table: two are static and the plate is declared
    // before it in the same test.
    const Solid& body;
    Vec3 opened;
    double thickness;
    std::optional<Vec3> walled;  // a face with a wall of its own, 0.2 thick on the shell's side
    bool middle;
    std::string_view refusal;  // empty: the wall is built
  };
  // Offsets from both faces of a 0.5 wall meet once twice the thickness passes 0.5: 0.26 gives
  // 0.52 and is refused, 0.2 gives 0.4 and is built. A middle wall of 0.75 fails through its
  // inward half of 0.375. Crossing offsets alone are no ground for refusal, though: in the bridged
  // block two walls of 0.4 overlap in a bridge 0.5 thick, and the shell is still expected.
  const Case cases[] = {
      {"an outer side opened, inward 0.26", thin_walled_box(), outer_side, -0.26, {}, false,
       "kernel.thickness_too_large_wall_eat_through"},
      {"an outer side opened, inward 0.375", thin_walled_box(), outer_side, -0.375, {}, false,
       "kernel.thickness_too_large_wall_eat_through"},
      {"an outer side opened, inward 0.45", thin_walled_box(), outer_side, -0.45, {}, false,
       "kernel.thickness_too_large_wall_eat_through"},
      {"the outer bottom opened, inward 0.375", thin_walled_box(), outer_bottom, -0.375, {}, false,
       "kernel.thickness_too_large_wall_eat_through"},
      {"an outer side opened, inward 0.375, the far side 0.2", thin_walled_box(), outer_side, -0.375,
       far_outer_side, false, "kernel.wall_thicknesses_too_large_wall_eat"},
      {"an outer side opened, a middle wall of 0.75", thin_walled_box(), outer_side, 0.75, {}, true,
       "kernel.thickness_too_large_wall_eat_through"},
      {"an outer side opened, inward 0.2", thin_walled_box(), outer_side, -0.2, {}, false, ""},
      {"an outer side opened, outward 0.375", thin_walled_box(), outer_side, 0.375, {}, false, ""},
      {"an outer side opened, inward 0.2, the far side 0.2", thin_walled_box(), outer_side, -0.2,
       far_outer_side, false, ""},
      {"a bridged block opened at its side, inward 0.4", bridged_block(), {0, 5, 5}, -0.4, {}, false, ""},
      {"a thin plate opened at its top, inward 0.4", plate, {5, 5, 0.5}, -0.4, {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FaceWall> walls;
    // The single wall must carry the sign of the shell's thickness, since walls going to different
    // sides are refused before the geometry is looked at.
    if (c.walled) walls.push_back({face_near(c.body, *c.walled), c.thickness < 0 ? -0.2 : 0.2});
    KernelError error;
    ElementHistory history;
    const std::vector<std::uint64_t> opened{face_near(c.body, c.opened)};
    const Solid shell = c.middle ? shell_faces_middle(c.body.shape, opened, c.thickness, walls, error, history)
                                 : shell_faces(c.body.shape, opened, c.thickness, walls, error, history);
    // A built wall has no key or kind to compare, so the loop moves on.
    if (c.refusal.empty()) {
      EXPECT_TRUE(test::valid_solid(shell)) << error.message;
      continue;
    }
    EXPECT_TRUE(shell.empty());
    EXPECT_EQ(error.key, c.refusal) << error.message;
    EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
  }
}

// A wall as thick as a round's radius lays the round's offset onto its axis: the faces either side
// meet there at a sharp edge, and no face without area is left behind for a mesher or a reader.
TEST(ShellFaces, AWallAsThickAsARoundMeetsAtASharpEdgeRatherThanAFaceWithoutArea) {
  struct Case {
    const char* name;
    bool hollow;
    double bottom;        // the bottom rim's round; the upright edges are rounded 6 mm
    std::uint64_t faces;  // 0: not pinned
    double volume;        // as an outside reader integrates the file; 0: not pinned
  };
  // Going 2 inward shrinks a round of 3 to 1 and a round of 2 to nothing. The outside has 17
  // faces: four sides, four upright rounds, the bottom and eight pieces of the bottom rim. The
  // hollow repeats the 17 while its rim round survives and has 9 without it; with the face round
  // the opening that makes 35 and 27.
  for (const Case& c : {Case{"shell, the round thicker than the wall", false, 3, 35, 6563.6327},
                        Case{"shell, the round as thick as the wall", false, 2, 27, 6672.2428},
                        Case{"hollow, the round as thick as the wall", true, 2, 0, 0}}) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(test::rounded_box_shape(40, 30, 20, 6, c.bottom));
    KernelError error;
    ElementHistory history;
    const Solid walled = c.hollow ? hollow_body(body, -2, error, history)
                                  : shell_faces(body.shape, {face_near(body, {20, 15, 20})}, -2, {}, error, history);
    ASSERT_TRUE(test::valid_solid(walled)) << error.message;
    const std::uint64_t faces = walled.shape.face_count();
    if (c.faces != 0) EXPECT_EQ(faces, c.faces);
    if (c.volume != 0) EXPECT_NEAR(volume_of(occt_shape(walled.shape)), c.volume, 1e-3);
    for (std::uint64_t f = 0; f < faces; ++f) {
      // A round shrunk to radius zero but kept as a face would have next to no area and fall below
      // this floor.
      EXPECT_GT(area_of(walled.shape.impl()->faces[f]), 0.1) << "face " << f;
    }
    ASSERT_EQ(history.faces.size(), faces);
    // The floor of the hollow still comes from the body's bottom.
    EXPECT_THAT(face_origins(history, face_near(walled, {20, 15, 2})), ElementsAre(face_near(body, {20, 15, 0})));
  }
}

// The offset builders widen tolerances of the shape they are given; the document holds the body's
// shape in its undo history, so a wall, built or refused, must leave that shape as it was.
TEST(ShellFaces, LeavesTheBodyItWallsAsItWas) {
  struct Case {
    const char* name;
    bool hollow;
    double thickness;
  };
  // The box is 1 across, so inward walls of 0.5 just meet and walls of 0.6 pass each other; the
  // other thicknesses leave room. A refusal may come after the builders have begun work, so both
  // outcomes are tried.
  for (const Case& c : {Case{"shell refused: the walls meet", false, -0.5}, Case{"shell", false, -0.2},
                        Case{"shell outward", false, 0.3}, Case{"hollow", true, -0.2},
                        Case{"hollow refused: too thick", true, -0.6}}) {
    SCOPED_TRACE(c.name);
    // Made afresh for each case, so that a change made by one could not already be part of the
    // next one's starting digest.
    const Solid body = wrapped(test::box_shape(1, 1, 4));
    KernelError error;
    const std::string before = brep_digest({body.shape}, error);
    // Kept apart from the digest's own error: two of the walls are meant to be refused, and
    // sharing one variable would make the last check fail on them.
    KernelError refusal;
    ElementHistory history;
    if (c.hollow) {
      hollow_body(body, c.thickness, refusal, history);
    } else {
      shell_faces(body.shape, {face_near(body, {0.5, 0.5, 4})}, c.thickness, {}, refusal, history);
    }
    EXPECT_EQ(brep_digest({body.shape}, error), before) << refusal.message;
    EXPECT_FALSE(error.reports_failure()) << error.message;
  }
}

}  // namespace
}  // namespace kelvo::kernel
