// Boards read as geometry: which of two opposite faces is the top, the frame the board fills from
// its origin, the parts' sides, heights and gaps, the ports near the edges, and the through holes
// of real boards (made from board files) largest first, also on a board turned off the world axes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/board_layout.hpp"
#include "kernel/idf.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

// The last two fields stay empty, as these cases describe a face by its normal, centroid and area
// alone.
FlatFace flat(std::uint64_t face, Vec3 normal, Vec3 centroid, double area) {
  return {face, normal, centroid, area, {}, {}};
}

TEST(BoardFaces, TheTopIsTheFaceTurnedUpOrElseTheOneFacingAlongItsAxis) {
  struct Case {
    const char* what;
    std::vector<FlatFace> flats;
    std::string_view failure;
    std::uint64_t top = 0;
    std::uint64_t bottom = 0;
    double thickness = 0.0;
  };
  // Thickness is the distance between the two planes along the normal: in the upside-down row 6.6
  // - 5 = 1.6. That row's largest face looks down, so the smaller face 1 is the top. On edge,
  // where neither face looks up or down, the face along the positive axis is the top even though
  // the other is larger.
  const Case cases[] = {
      {"no flat face", {}, "noFlatFace"},
      {"nothing facing back", {flat(0, {0, 0, 1}, {}, 10), flat(1, {1, 0, 0}, {}, 5)}, "noOppositeFace"},
      {"two faces in one plane", {flat(0, {0, 0, 1}, {0, 0, 2}, 10), flat(1, {0, 0, -1}, {0, 0, 2.005}, 10)},
       "noThickness"},
      {"lying flat", {flat(0, {0, 0, 1}, {0, 0, 1.6}, 60), flat(1, {1, 0, 0}, {}, 9), flat(2, {0, 0, -1}, {}, 60)}, "", 0,
       2, 1.6},
      {"upside down: the largest face looks down",
       {flat(0, {0, 0, -1}, {0, 0, 5}, 61), flat(1, {0, 0, 1}, {0, 0, 6.6}, 60)}, "", 1, 0, 1.6},
      {"on its edge, the largest face looking along -x",
       {flat(0, {-1, 0, 0}, {3, 0, 0}, 61), flat(1, {1, 0, 0}, {4.6, 0, 0}, 60)}, "", 1, 0, 1.6},
      {"equal faces: the first counts", {flat(4, {1, 0, 0}, {7, 0, 0}, 60), flat(5, {-1, 0, 0}, {5, 0, 0}, 60)}, "", 4,
       5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third row's planes lie 0.005 apart, within the 0.01 passed here, and the expected answer
    // is noThickness.
    const BoardFaces found = find_board_faces(c.flats, 0.01);
    EXPECT_EQ(found.failure, c.failure);
    // A row that expects a failure is compared by its reason alone; its top, bottom and thickness
    // are not looked at.
    if (!c.failure.empty()) continue;
    EXPECT_EQ(found.top, c.top);
    EXPECT_EQ(found.bottom, c.bottom);
    EXPECT_NEAR(found.thickness, c.thickness, 1e-12);
  }
}

TEST(BoardFaces, TheFrameRunsAlongTheWorldAxisTheNormalLeansOnLeast) {
  struct Case {
    Vec3 n;
    Vec3 x;
    Vec3 y;
  };
  const double s = std::sqrt(0.5);
  // In each row y is the cross product of n and x, so x, y and n form a right-handed frame: for n
  // along +y, crossing with +x gives -z. On a tie the earlier world axis is taken, so the first
  // row picks x over y. The last row leans equally on x and z and not at all on y, so y is its x
  // axis.
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{s, 0, s}, {0, 1, 0}, {-s, 0, s}},
  };
  for (const Case& c : cases) {
    const PlaneFrame frame = board_frame(c.n);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(frame.x_axis[k], c.x[k], 1e-15) << c.n.x << " " << c.n.y << " " << c.n.z;
      EXPECT_NEAR(frame.y_axis[k], c.y[k], 1e-15) << c.n.x << " " << c.n.y << " " << c.n.z;
    }
    const Vec3 p{3, -4, 5};
    // The two conversions must undo each other, also for the slanted frame of the last row.
    const Vec3 back = point_from_frame(point_to_frame(p, frame), frame);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);
  }
}

TEST(BoardParts, SidesHeightsGapsAndPortsFollowEachPartsBox) {
  // Boxes are given in the board's frame, where the board's underside is z = 0 and its top is z =
  // 1.6.
  const std::vector<FrameBox> boxes = {
      {{10, 10, -3}, {20, 20, 11.6}},   // through-hole pins 3 below, body 10 above: top, 10 high
      {{30, 10, 0.2}, {32, 12, 1.4}},   // within the board's thickness: top, no height
      {{40, 10, -2}, {44, 14, 0}},      // below
      {{0, 20, 1.6}, {5, 24, 3.6}},     // at the -x edge
      {{1.5, 30, 1.6}, {5, 34, 3.6}},   // 1.5 inside it
      {{90, 50, 1.6}, {102, 62, 3.6}},  // past the +x edge and the +y edge
  };
  // After the boxes come the board's width, depth and thickness, then how near an edge a part must
  // be to count as a port.
  const PartsAndPorts found = board_parts_and_ports(boxes, 100, 60, 1.6, 1.0);
  ASSERT_EQ(found.parts.size(), 6u);
  EXPECT_TRUE(found.parts[0].top);
  // Measured from the board's top, not from the bottom of the pins: 11.6 - 1.6 = 10.
  EXPECT_NEAR(found.parts[0].height, 10, 1e-12);
  EXPECT_TRUE(found.parts[1].top);
  EXPECT_EQ(found.parts[1].height, 0);
  EXPECT_FALSE(found.parts[2].top);
  // A part underneath is measured downwards from z = 0, so its height is positive too.
  EXPECT_EQ(found.parts[2].height, 2);
  // Gaps run min x, max x, min y, max y. An overhang is negative: the box reaches x = 102 on a
  // board 100 wide, hence -2.
  EXPECT_EQ(found.parts[5].gaps, (std::array<double, 4>{90, -2, 50, -2}));
  // Part 3 touches the -x edge, part 4 stands 1.5 from it and is over the 1.0 limit, and part 5
  // counts once for each of the two edges it passes.
  ASSERT_EQ(found.ports.size(), 3u);
  EXPECT_EQ(found.ports[0].part, 3u);
  EXPECT_EQ(found.ports[0].side, BoardSide::min_x);
  // The range along a port is the part's extent in the direction of its edge: y from 20 to 24 for
  // an x side, and x from 90 for the y side below.
  EXPECT_EQ(found.ports[0].along_from, 20);
  EXPECT_EQ(found.ports[0].along_to, 24);
  EXPECT_EQ(found.ports[1].side, BoardSide::max_x);
  EXPECT_EQ(found.ports[1].gap, -2);
  EXPECT_EQ(found.ports[2].side, BoardSide::max_y);
  EXPECT_EQ(found.ports[2].along_from, 90);
  // The envelope takes in the parts as well as the board: pins reach down to -3 and the
  // overhanging part out to x = 102.
  EXPECT_EQ(found.envelope.min.z, -3);
  EXPECT_EQ(found.envelope.max.x, 102);
  EXPECT_EQ(found.envelope.max.z, 11.6);
}

// A 100 x 60 x 1.6 board from a board file: holes of 3.2, 2.5 and 3.2 mm and one part on top.
struct MadeBoard {
  kernel::Solid board;
  kernel::Solid part;
};
// The placement names the same BOX P1 as the library entry, which ties the part to its outline.
// That outline is 4 by 2 and 3 high, centred on its origin.
MadeBoard made_board() {
  kernel::IdfParseFailure failure;
  const std::optional<kernel::IdfBoard> board = kernel::read_idf_board(
      ".HEADER\nBOARD_FILE 3.0\nB MM\n.END_HEADER\n.BOARD_OUTLINE\n1.6\n0 0 0 0\n0 100 0 0\n0 100 60 0\n0 0 60 0\n"
      ".END_BOARD_OUTLINE\n.DRILLED_HOLES\n3.2 5 5\n2.5 50 30\n3.2 95 55\n.END_DRILLED_HOLES\n"
      ".PLACEMENT\nBOX P1 U1\n20 30 0 0 TOP\n.END_PLACEMENT\n",
      failure);
  const std::optional<kernel::IdfLibrary> library =
      kernel::read_idf_library(".ELECTRICAL\nBOX P1 MM 3\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n.END_ELECTRICAL\n", failure);
  kernel::IdfBodies bodies = kernel::make_idf_bodies(*board, &*library);
  return {bodies.board, bodies.parts.at(0)};
}

TEST(BoardLayout, ARealBoardReadsItsHolesLargestFirstAndItsPartInItsFrame) {
  const MadeBoard made = made_board();
  BoardLayout layout;
  kernel::KernelError error;
  // The return value and layout.failure say different things: true means the kernel could read the
  // solid, and an empty failure means that what it read counts as a board.
  ASSERT_TRUE(read_board_layout(made.board, {&made.part}, 0.01, 1.0, layout, error)) << error.message;
  ASSERT_TRUE(layout.failure.empty()) << layout.failure;
  EXPECT_NEAR(layout.width, 100, 1e-9);
  EXPECT_NEAR(layout.depth, 60, 1e-9);
  EXPECT_NEAR(layout.faces.thickness, 1.6, 1e-12);
  ASSERT_EQ(layout.holes.size(), 3u);
  EXPECT_NEAR(layout.holes[0].diameter, 3.2, 1e-9);
  EXPECT_NEAR(layout.holes[0].at.x, 5, 1e-9);
  // A hole's position is given on the top face, so z equals the thickness.
  EXPECT_NEAR(layout.holes[0].at.z, 1.6, 1e-9);
  // The file lists the 2.5 mm hole between the two of 3.2 mm, so this also shows that the sort
  // moved it to the end.
  EXPECT_NEAR(layout.holes[1].at.x, 95, 1e-9) << "equal diameters keep the order they were found in";
  EXPECT_NEAR(layout.holes[2].diameter, 2.5, 1e-9);
  ASSERT_EQ(layout.parts.parts.size(), 1u);
  // Placed at x = 20 with an outline from -2 to 2, the part starts at 18.
  EXPECT_NEAR(layout.parts.parts[0].box.min.x, 18, 1e-9);
  EXPECT_NEAR(layout.parts.parts[0].height, 3, 1e-9);

  // Tipped about x off the world's axes: the frame tips with it, its x still along the board's long edge.
  kernel::MotionHistory history;
  // Board and part get the same turn about the same axis, so the part still sits on the board. The
  // turned normal has no x component, which is why world x remains the axis it leans on least.
  const kernel::Solid tilted = kernel::rotate_body(made.board, {0, 0, 0}, {1, 0, 0}, 0.3, error, history);
  const kernel::Solid part = kernel::rotate_body(made.part, {0, 0, 0}, {1, 0, 0}, 0.3, error, history);
  ASSERT_FALSE(tilted.empty()) << error.message;
  BoardLayout turned;
  ASSERT_TRUE(read_board_layout(tilted, {&part}, 0.01, 1.0, turned, error)) << error.message;
  ASSERT_TRUE(turned.failure.empty()) << turned.failure;
  EXPECT_NEAR(turned.faces.thickness, 1.6, 1e-9);
  // The width and depth are allowed more rounding error here than on the unturned board.
  EXPECT_NEAR(turned.width, 100, 1e-6);
  EXPECT_NEAR(turned.depth, 60, 1e-6);
  EXPECT_EQ(turned.holes.size(), 3u);
  EXPECT_NEAR(turned.parts.parts[0].height, 3, 1e-6);
}

TEST(BoardLayout, ARoundBoardIsReadAsItsPlanBoxAndACubeIsNotThin) {
  BoardLayout round;
  kernel::KernelError error;
  ASSERT_TRUE(read_board_layout(kernel::test::wrapped(kernel::test::cylinder_shape(25, 1.6)), {}, 0.01, 1.0, round, error));
  EXPECT_TRUE(round.failure.empty()) << round.failure;
  // The width and depth come from the box around the disc: a radius of 25 gives 50 by 50.
  EXPECT_NEAR(round.width, 50, 1e-6);
  EXPECT_NEAR(round.depth, 50, 1e-6);

  BoardLayout cube;
  // The read succeeds and the thickness is still filled in; only the failure text says that a
  // cube, as thick as it is wide, is no board.
  ASSERT_TRUE(read_board_layout(kernel::test::wrapped(kernel::test::box_shape(10, 10, 10)), {}, 0.01, 1.0, cube, error));
  EXPECT_EQ(cube.failure, "notThin");
  EXPECT_NEAR(cube.faces.thickness, 10, 1e-12);
}

}  // namespace
}  // namespace kelvo::analysis
