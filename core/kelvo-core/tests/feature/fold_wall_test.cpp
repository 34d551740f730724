// A wall folded off the rim of a real blank: which seats carry one, and where its section and its
// relief notches stand for a fold up or down, whole or part of the edge.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "exact_bodies.hpp"
#include "feature/fold_wall.hpp"

namespace kelvo::feature {
namespace {

// The seat of the blank's top long edge at y = 0: the rim faces -y, the wall +z.
kernel::FlangeSeat top_rim(const kernel::Solid& blank) {
  for (std::uint64_t edge = 0; edge < blank.shape.edge_count(); ++edge) {
    kernel::KernelError error;
    const kernel::FlangeSeat seat = kernel::flange_seat(blank, edge, error);
    if (seat.status == kernel::FlangeSeat::Status::seated && seat.rim_normal.y < -0.5 && seat.wall_normal.z > 0.5 &&
        std::fabs(seat.length - 100) < 1e-9) {
      return seat;
    }
  }
  ADD_FAILURE() << "no seat on the top rim";
  return {};
}

TEST(FoldWall, SeatsOnTheRimOfTheStockOnly) {
  const kernel::Solid blank = test::box_solid({0, 0, 0}, 100, 60, 2);
  const kernel::FlangeSeat seat = top_rim(blank);
  EXPECT_EQ(seat_fault(seat, 2), SeatFault::none);
  EXPECT_EQ(seat_fault(seat, 2.00001 + 1e-6), SeatFault::not_on_rim);
  kernel::FlangeSeat short_edge = seat;
  short_edge.length = 1e-8;
  EXPECT_EQ(seat_fault(short_edge, 2), SeatFault::not_straight);
  kernel::FlangeSeat bevelled = seat;
  bevelled.status = kernel::FlangeSeat::Status::not_square;
  EXPECT_EQ(seat_fault(bevelled, 2), SeatFault::not_square);
}

TEST(FoldWall, UpOrDownWholeOrCentred) {
  const kernel::FlangeSeat seat = top_rim(test::box_solid({0, 0, 0}, 100, 60, 2));
  const FoldWallLayout up = fold_wall_layout(seat, 2, true, std::nullopt, 3);
  EXPECT_NEAR(up.span.second - up.span.first, 100, 1e-9);
  EXPECT_NEAR(up.wall_frame.origin.z, 2, 1e-12);
  EXPECT_NEAR(up.wall_frame.y_axis.z, 1, 1e-12);
  // A wall turned down starts its bend on the underside of the sheet.
  const FoldWallLayout down = fold_wall_layout(seat, 2, false, 40.0, 3);
  EXPECT_NEAR(down.wall_frame.origin.z, 0, 1e-12);
  EXPECT_NEAR(down.wall_frame.y_axis.z, -1, 1e-12);
  EXPECT_NEAR(down.span.second - down.span.first, 40, 1e-9);
  // Turned the other way the edge runs backwards along the frame; the part wall stays centred on it.
  EXPECT_NEAR(std::fabs(down.span.first + down.span.second), std::fabs(up.span.first + up.span.second), 1e-9);
  EXPECT_NEAR(down.notches[0].second, down.span.first, 1e-12);
  EXPECT_NEAR(down.notches[0].second - down.notches[0].first, 3, 1e-12);
  EXPECT_NEAR(down.notches[1].first, down.span.second, 1e-12);
  EXPECT_NEAR(down.notches[1].second - down.notches[1].first, 3, 1e-12);
}

}  // namespace
}  // namespace kelvo::feature
