// The frames views look along, folded from their parents, and the mapping through a break.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drawing/view_breaks.hpp"
#include "drawing/view_frames.hpp"

namespace kelvo::drawing {
namespace {

using doc::ProjectionAngle;
using doc::ProjectionSide;
using doc::ViewDirection;

// Compares all nine components without stopping at the first miss, so a failure names each axis
// and index that is off. The 1e-12 leaves room for the rounding of sines and cosines, which an
// exact comparison would reject.
void expect_near(const ViewBasis& a, const ViewBasis& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.right[i], b.right[i], 1e-12) << "right " << i;
    EXPECT_NEAR(a.up[i], b.up[i], 1e-12) << "up " << i;
    EXPECT_NEAR(a.normal[i], b.normal[i], 1e-12) << "normal " << i;
  }
}

TEST(ViewFrames, StandardBasesAreRightHandedAndMatchTheirDirections) {
  for (int code = 0; code <= 6; ++code) {
    const auto direction = static_cast<ViewDirection>(code);
    const ViewBasis basis = standard_view_basis(direction);
    // Rebuilds the normal from the other two axes, so only the normal is really under test here: a
    // left-handed basis would give it the opposite sign. For the front, right (1, 0, 0) cross up
    // (0, 0, 1) gives (0, -1, 0).
    expect_near(ViewBasis{basis.right, basis.up, cross3(basis.right, basis.up)}, basis);
    // Isometric has a basis like the other codes, but reading that basis back names no direction.
    if (direction == ViewDirection::isometric) {
      EXPECT_FALSE(standard_direction_of(basis));
    } else {
      EXPECT_EQ(standard_direction_of(basis), direction);
      EXPECT_EQ(rotation_from_standard(basis, direction), 0);
    }
  }
  // A code outside 0 to 6 falls back to the front basis.
  EXPECT_EQ(standard_view_basis(static_cast<ViewDirection>(9)), standard_view_basis(ViewDirection::front));
}

TEST(ViewFrames, ProjectedChildrenFollowTheProjectionAngle) {
  const ViewBasis front = standard_view_basis(ViewDirection::front);
  struct Case {
    ProjectionSide side;
    ProjectionAngle projection;
    ViewDirection looks_as;
  };
  // In third angle the child on the right shows the right side; in first angle the same place on
  // the sheet shows the left side. Above and below swap in the same way.
  const Case cases[] = {
      {ProjectionSide::right, ProjectionAngle::third, ViewDirection::right},
      {ProjectionSide::right, ProjectionAngle::first, ViewDirection::left},
      {ProjectionSide::left, ProjectionAngle::third, ViewDirection::left},
      {ProjectionSide::above, ProjectionAngle::third, ViewDirection::top},
      {ProjectionSide::above, ProjectionAngle::first, ViewDirection::bottom},
      {ProjectionSide::below, ProjectionAngle::first, ViewDirection::top},
  };
  for (const Case& c : cases) {
    // The assertions inside expect_near sit on the same lines for each case, so the traced number,
    // side times ten plus projection, tells which row failed.
    SCOPED_TRACE(static_cast<int>(c.side) * 10 + static_cast<int>(c.projection));
    expect_near(projected_view_basis(front, c.side, c.projection), standard_view_basis(c.looks_as));
  }
}

TEST(ViewFrames, AuxiliaryViewsLookAlongTheHingeDirection) {
  const ViewBasis front = standard_view_basis(ViewDirection::front);
  // The angle runs counter-clockwise from paper-right, so 0, 90 and 180 must agree with the right,
  // top and left views. At 30 the normal lies between +x and +z, at about (0.866, 0, 0.5).
  expect_near(auxiliary_view_basis(front, 0), standard_view_basis(ViewDirection::right));
  expect_near(auxiliary_view_basis(front, 90), standard_view_basis(ViewDirection::top));
  expect_near(auxiliary_view_basis(front, 180), standard_view_basis(ViewDirection::left));
  const ViewBasis tilted = auxiliary_view_basis(front, 30);
  EXPECT_FALSE(standard_direction_of(tilted));
  EXPECT_NEAR(tilted.normal.x, std::cos(std::numbers::pi / 6), 1e-12);
  EXPECT_NEAR(tilted.normal.z, std::sin(std::numbers::pi / 6), 1e-12);
  // The same hinge angle points the opposite way under first angle, here down instead of up.
  const Vec2 third = hinge_direction(90, ProjectionAngle::third);
  const Vec2 first = hinge_direction(90, ProjectionAngle::first);
  EXPECT_NEAR(third.y, 1.0, 1e-12);
  EXPECT_NEAR(first.y, -1.0, 1e-12);
}

TEST(ViewFrames, ProjectionAndQuarterTurns) {
  const ViewBasis front = standard_view_basis(ViewDirection::front);
  // The farther of two corners one behind the other has the larger depth.
  EXPECT_EQ(project_to_view(front, 1, 2, 3), (ViewPoint{1, 3, 2}));
  EXPECT_LT(project_to_view(front, 0, -5, 0).depth, project_to_view(front, 0, 5, 0).depth);
  // The front picture turned a quarter counter-clockwise about its normal.
  const ViewBasis turned{front.up, scale3(front.right, -1), front.normal};
  // The turned frame's right axis is the front's up, so a point one unit up in the front picture
  // lands at (1, 0) here. That is why this frame reads 270 and not 90.
  EXPECT_EQ(rotation_from_standard(turned, ViewDirection::front), 270);
  // Negating two axes leaves their cross product alone, so the normal stays and the frame remains
  // right-handed.
  const ViewBasis upside_down{scale3(front.right, -1), scale3(front.up, -1), front.normal};
  EXPECT_EQ(rotation_from_standard(upside_down, ViewDirection::front), 180);
}

TEST(ViewFrames, ABreakOutSizedOffAPictureIsPositiveWhateverThePictureMeasures) {
  EXPECT_EQ(breakout_size_from_extents(0, 0, 0).radius, 5);
  // NaN makes every ordered comparison false, so a plain "not above zero" test would let it
  // through; the depth must still fall back to 5.
  EXPECT_EQ(breakout_size_from_extents(20, 8, std::nan("")).depth, 5);
  EXPECT_EQ(breakout_size_from_extents(20, 8, 6).radius, 2);
}

TEST(ViewFrames, ABreakMapsBackWhereverItKeepsThePicture) {
  // The stretch from 10 to 50 shrinks to a gap of 4, so whatever lies past 50 moves back by 36.
  const doc::ViewBreak cut{false, 10, 50, 4};
  // The samples lie before the cut, on both its edges and past it. None lies strictly inside,
  // where the picture is not kept.
  for (const double c : {-20.0, 0.0, 10.0, 50.0, 75.5}) {
    EXPECT_DOUBLE_EQ(break_to_model(cut, break_to_picture(cut, c)), c) << c;
  }
  // Inside the cut, positions are squeezed into the gap: 30 is halfway from 10 to 50, so it lands
  // halfway across the 4, at 12.
  EXPECT_DOUBLE_EQ(break_to_picture(cut, 30), 12);
  EXPECT_DOUBLE_EQ(break_to_picture(cut, 60), 24);
  // Both edges belong to the kept picture; only what lies strictly between them is removed.
  EXPECT_FALSE(break_removes(cut, 10));
  EXPECT_FALSE(break_removes(cut, 50));
  EXPECT_TRUE(break_removes(cut, 10.5));
  EXPECT_EQ(break_point_to_picture(cut, {60, 60}), (Vec2{24, 60}));
  const doc::ViewBreak along_y{true, 10, 50, 4};
  EXPECT_EQ(break_point_to_picture(along_y, {60, 60}), (Vec2{60, 24}));
  // A child inherits a break only when it shares the broken paper axis: views above and below
  // share x, views left and right share y.
  EXPECT_TRUE(child_inherits_break(ProjectionSide::above, false));
  EXPECT_FALSE(child_inherits_break(ProjectionSide::right, false));
  EXPECT_TRUE(child_inherits_break(ProjectionSide::left, true));
  EXPECT_FALSE(child_inherits_break(ProjectionSide::below, true));
}

}  // namespace
}  // namespace kelvo::drawing
