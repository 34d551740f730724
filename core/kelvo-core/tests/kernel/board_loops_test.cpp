// The check of a board's loops in the plane: boards that bound one face pass, and each fault is
// told, for lines, arcs and circles; over random boards it gives the geometry kernel's own verdict
// on the prism they make.
#include <gtest/gtest.h>

#include <BRepExtrema_DistShapeShape.hxx>

#include <string>
#include <vector>

#include "exchange/board_loops.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/idf.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "test_support.hpp"

namespace kelvo::kernel {
namespace {

// A loop from "x y angle" triples, as an outline section lists its vertices.
IdfLoop loop_of(std::int32_t label, const std::vector<IdfVertex>& vertices) { return {label, vertices}; }
IdfLoop circle(double x, double y, double r) { return {1, {{x, y, 0}, {x + r, y, 360}}}; }
IdfLoop rectangle(double x0, double y0, double x1, double y1) {
  return {1, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}}};
}
// A 40 x 20 board whose ends are half circles, lines and arcs meeting along their tangents.
IdfLoop slot_board() { return {0, {{0, 0, 0}, {40, 0, 0}, {40, 20, 180}, {0, 20, 0}, {0, 0, 180}}}; }

// The loops as the outline section would list them, for a failure's message.
std::string listed(const std::vector<IdfLoop>& loops) {
  std::string text;
  for (const IdfLoop& loop : loops) {
    for (const IdfVertex& v : loop.vertices) {
      text += std::to_string(loop.label) + " " + std::to_string(v.x) + " " + std::to_string(v.y) + " " +
              std::to_string(v.angle) + "\n";
    }
  }
  return text;
}

BoardLoopsCheck checked(const std::vector<IdfLoop>& loops) {
  std::vector<std::vector<LoopSegment>> segments;
  for (const IdfLoop& loop : loops) {
    Reason reason;
    segments.push_back(idf_loop_segments(loop, reason));
    EXPECT_TRUE(reason.empty()) << reason.text;
  }
  return check_board_loops(segments);
}

TEST(BoardLoops, EachFaultIsToldWithTheLoopsItConcerns) {
  const IdfLoop square = rectangle(0, 0, 50, 50);
  const IdfLoop edge = {0, square.vertices};
  struct Case {
    const char* what;
    std::vector<IdfLoop> loops;
    BoardLoopsFault fault;
    std::size_t loop = 0, other = 0;
  } cases[] = {
      {"holes and a cutout apart", {edge, circle(10, 10, 2), circle(15, 10, 2), rectangle(30, 30, 40, 40)}, BoardLoopsFault::none},
      {"a round board with a round hole", {{0, circle(0, 0, 20).vertices}, circle(10, 0, 2)}, BoardLoopsFault::none},
      {"holes near the round ends of a slot", {slot_board(), circle(-8, 10, 1.9), circle(48, 10, 1.9), circle(20, 19, 0.5)},
       BoardLoopsFault::none},
      {"a large board whose ends turn along their tangents",
       {{0, {{0, 0, 0}, {4000, 0, 0}, {4000, 2000, 180}, {0, 2000, 0}, {0, 0, 180}}}, circle(2000, 1000, 10)},
       BoardLoopsFault::none},
      {"a cutout across the edge", {edge, rectangle(45, 10, 60, 20)}, BoardLoopsFault::crossing, 1, 0},
      {"two holes that overlap", {edge, circle(10, 10, 2), circle(13, 10, 2)}, BoardLoopsFault::crossing, 2, 1},
      {"two holes that touch", {edge, circle(10, 10, 2), circle(14, 10, 2)}, BoardLoopsFault::crossing, 2, 1},
      {"a hole touching the edge from inside", {edge, circle(48, 10, 2)}, BoardLoopsFault::crossing, 1, 0},
      {"a hole touching the round end of a slot", {slot_board(), circle(-8, 10, 2)}, BoardLoopsFault::crossing, 1, 0},
      {"a hole across a cutout's arc", {edge, loop_of(1, {{20, 20, 0}, {30, 20, 0}, {20, 20, 180}}), circle(25, 25, 1)},
       BoardLoopsFault::crossing, 2, 1},
      {"an outline that crosses itself", {{0, {{0, 0, 0}, {50, 50, 0}, {50, 0, 0}, {0, 50, 0}, {0, 0, 0}}}},
       BoardLoopsFault::crossing, 0, 0},
      {"an outline folding back on its own edge", {{0, {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {50, 20, 0}, {0, 50, 0}}}},
       BoardLoopsFault::crossing, 0, 0},
      {"an arc bulging across the line after it", {{0, {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {0, 50, -270}, {0, 0, 0}}}},
       BoardLoopsFault::crossing, 0, 0},
      {"a cutout off the board", {edge, rectangle(60, 10, 70, 20)}, BoardLoopsFault::outside, 1, 0},
      {"a hole inside a cutout", {edge, rectangle(10, 10, 30, 30), circle(20, 20, 2)}, BoardLoopsFault::nested, 2, 1},
      {"a cutout round a hole", {edge, circle(20, 20, 2), rectangle(10, 10, 30, 30)}, BoardLoopsFault::nested, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BoardLoopsCheck found = checked(c.loops);
    EXPECT_EQ(found.fault, c.fault);
    if (c.fault == BoardLoopsFault::none) continue;
    EXPECT_EQ(found.loop, c.loop);
    EXPECT_EQ(found.other, c.other);
  }
}

// Thousands of long cutouts a hair apart share every cell of their rows: the check stops at the work
// it allows itself rather than hold the command thread.
TEST(BoardLoops, CutoutsThatCrowdEveryCellAreRefusedAsTooIntricate) {
  std::vector<IdfLoop> loops = {{0, rectangle(-1, -1, 101, 60).vertices}};
  for (int k = 0; k < 5000; ++k) loops.push_back(rectangle(0, k * 0.011, 100, k * 0.011 + 0.005));
  EXPECT_EQ(checked(loops).fault, BoardLoopsFault::too_intricate);
}

Region region_of(const std::vector<LoopSegment>& outer) {
  Region region;
  region.frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  region.outer = loop_region_curves(outer);
  return region;
}

// How far apart two loops are, by the geometry kernel: the least distance between the walls of
// their own prisms.
double kernel_distance(const std::vector<LoopSegment>& one, const std::vector<LoopSegment>& other) {
  KernelError error;
  const Solid a = make_prism(region_of(one), 0, 1, error), b = make_prism(region_of(other), 0, 1, error);
  BRepExtrema_DistShapeShape distance(occt_shape(a.shape), occt_shape(b.shape));
  return distance.IsDone() ? distance.Value() : -1;
}

// Random boards of a few loops, some of them crossing, off the board or inside one another: the
// check passes exactly those whose prism the geometry kernel's shape check finds valid, except a
// cutout across the board's arc, which that check lets through and the kernel's distance confirms.
TEST(BoardLoops, RandomBoardsGetTheKernelsVerdict) {
  kelvo::test::SeededChoices choices(0xb0a4du);
  const auto between = [&](double low, double high) { return low + (high - low) * static_cast<double>(choices.below(10001)) / 10000; };
  int refused = 0, missed = 0;
  for (int board = 0; board < 250; ++board) {
    std::vector<IdfLoop> loops;
    loops.push_back(board % 2 == 0 ? IdfLoop{0, rectangle(0, 0, 50, 40).vertices} : slot_board());
    for (std::uint64_t n = 1 + choices.below(4); n > 0; --n) {
      const double x = between(-3, 50), y = between(-3, 40);
      switch (choices.below(3)) {
        case 0: loops.push_back(circle(x, y, between(0.5, 4))); break;
        case 1: loops.push_back(rectangle(x, y, x + between(1, 8), y + between(1, 8))); break;
        default: {
          const double w = between(2, 8);
          loops.push_back(loop_of(1, {{x, y, 0}, {x + w, y, 0}, {x, y, between(-200, 200)}}));
        }
      }
    }
    std::vector<std::vector<LoopSegment>> segments;
    Region region;
    region.frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const IdfLoop& loop : loops) {
      Reason reason;
      segments.push_back(idf_loop_segments(loop, reason));
      ASSERT_FALSE(segments.back().empty()) << reason.text;
      (segments.size() == 1 ? region.outer : region.holes.emplace_back()) = loop_region_curves(segments.back());
    }
    KernelError error;
    const Solid prism = make_prism(region, 0, 1.6, error);
    const bool kernel_valid = !prism.empty() && shape_is_valid(prism.shape);
    const BoardLoopsCheck found = check_board_loops(segments);
    if (kernel_valid && found.fault == BoardLoopsFault::crossing && found.loop != found.other) {
      EXPECT_LT(kernel_distance(segments[found.loop], segments[found.other]), kBoardLoopsGap) << listed(loops);
      ++missed;
      continue;
    }
    EXPECT_EQ(found.fault == BoardLoopsFault::none, kernel_valid) << "board " << board << ", fault " << int(found.fault) << ":\n" << listed(loops);
    refused += kernel_valid ? 0 : 1;
  }
  // Both verdicts were met, often.
  EXPECT_GT(refused, 50);
  EXPECT_LT(refused, 200);
  RecordProperty("missedByTheShapeCheck", missed);
}

}  // namespace
}  // namespace kelvo::kernel
