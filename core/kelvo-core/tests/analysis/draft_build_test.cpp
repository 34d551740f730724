/*
 * Tapers walls of small exact bodies with build_draft and checks the three ways it can end: a
 * clean build with history, a failure blamed on faces by trial builds, and a failure where the
 * kernel already names the face. The bodies come from a shared decagonal prism and a cube, whose
 * sizes fix which angles can work. A face list goes in with a plane frame, and the returned build
 * carries the result, error, history and search outcome that the tests compare. The last test
 * calls the single-trial function directly.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "analysis/draft_build.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

using kernel::KernelError;
using Kind = KernelError::Kind;

// The two frames differ only in origin height. Walls hinge where they meet the frame's plane, so
// kGround leaves the bottom outline fixed and kTop the top outline.
const PlaneFrame kGround{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const PlaneFrame kTop{{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A prism 10 mm high on a regular decagon of radius 10: ten walls, then its two caps.
const kernel::Solid& decagon_prism() {
  // Built once on first use and then shared by the tests, so face numbers read in one call stay
  // valid in the next.
  static const kernel::Solid prism = [] {
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < 10; ++i) {
      // Corners sit 36 degrees apart: i = 0 gives (10, 0) and i = 5 gives (-10, 0). Close() adds
      // the tenth edge, back to the first corner.
      const double turn = 2 * std::numbers::pi * i / 10;
      polygon.Add(gp_Pnt(10 * std::cos(turn), 10 * std::sin(turn), 0));
    }
    polygon.Close();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(polygon.Wire()).Face();
    return kernel::test::wrapped(BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape());
  }();
  return prism;
}

// The faces of `body` whose outward normal is level.
std::vector<std::uint64_t> walls_of(const kernel::Solid& body) {
  std::vector<std::uint64_t> walls;
  // Ascending order matters: the first test compares this list directly with the history's tapered
  // faces.
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    KernelError error;
    // The caps have a normal z of 1 or -1, the upright walls 0, so the small threshold only
    // absorbs rounding.
    if (std::abs(kernel::face_at(body.shape, f, error).normal.z) < 1e-9) walls.push_back(f);
  }
  return walls;
}

std::vector<kernel::DraftFace> leaning(const std::vector<std::uint64_t>& faces, double angle) {
  std::vector<kernel::DraftFace> drafted;
  for (std::uint64_t face : faces) drafted.push_back({face, angle});
  return drafted;
}

TEST(DraftBuild, BuildsWithHistoryAndSearchesNothing) {
  const std::vector<std::uint64_t> walls = walls_of(decagon_prism());
  ASSERT_EQ(walls.size(), 10u);
  // At 3 degrees a wall shifts by 10 * tan(3), about 0.52, over the height, small against the 9.51
  // from axis to wall.
  const DraftBuild build = build_draft(decagon_prism(), leaning(walls, 3), kGround);
  ASSERT_TRUE(build.built()) << build.error.message;
  EXPECT_EQ(build.history.tapered, walls);
  EXPECT_EQ(build.history.faces.size(), build.result.shape.face_count());
  // Equality with a default outcome shows that no trial was recorded for a build that succeeds.
  EXPECT_EQ(build.search, feature::ShrinkOutcome{});
}

TEST(DraftBuild, PinsTheOneWallThatConsumesTheBody) {
  // Leaned inward from the top, one wall crosses the whole prism before the bottom; its neighbours
  // lean a little and are fine alone.
  const std::vector<std::uint64_t> walls = walls_of(decagon_prism());
  // First, inner and last positions, so that narrowing has to work at both ends of the list as
  // well as inside it.
  for (std::size_t culprit : {std::size_t{0}, std::size_t{6}, std::size_t{9}}) {
    SCOPED_TRACE(culprit);
    std::vector<kernel::DraftFace> faces = leaning(walls, 3);
    // 10 * tan(75) is about 37, while opposite walls are only about 19 apart, so this wall sweeps
    // past the far side before reaching the bottom.
    faces[culprit].angle = 75;
    const DraftBuild build = build_draft(decagon_prism(), faces, kTop);
    ASSERT_FALSE(build.built());
    ASSERT_EQ(build.error.kind, Kind::result_invalid) << build.error.message;
    EXPECT_EQ(build.search.status, feature::ShrinkStatus::narrowed);
    // The index is a position in the list passed in, which is how the loop set the steep angle.
    EXPECT_EQ(build.search.index, culprit);
    EXPECT_LE(build.search.trials, kDraftTrialBudget);
    EXPECT_TRUE(build.result.empty());
  }
}

TEST(DraftBuild, AFailureThatNeedsTwoFacesIsPinnedOnNone) {
  // Two opposite walls of a cube leaning inward by 30 degrees from the top cross before the bottom;
  // either alone stops short of the other.
  const kernel::Solid cube = kernel::test::wrapped(kernel::test::box_shape(10, 10, 10));
  std::vector<std::uint64_t> ends;
  for (std::uint64_t f = 0; f < cube.shape.face_count(); ++f) {
    KernelError error;
    if (std::abs(kernel::face_at(cube.shape, f, error).normal.x) > 0.5) ends.push_back(f);
  }
  ASSERT_EQ(ends.size(), 2u);
  // Alone, a wall moves 10 * tan(30), about 5.77, and leaves 4.23 of the 10 mm width. Together
  // they need 11.55, more than there is. This check proves the premise before the pair is tried.
  for (std::uint64_t alone : ends) ASSERT_TRUE(build_draft(cube, {{alone, 30}}, kTop).built());
  const DraftBuild build = build_draft(cube, leaning(ends, 30), kTop);
  ASSERT_FALSE(build.built());
  ASSERT_EQ(build.error.kind, Kind::result_invalid) << build.error.message;
  EXPECT_EQ(build.search.status, feature::ShrinkStatus::both_halves);
  // One trial for each half of the pair. Both halves build, so there is nothing smaller to blame
  // and the search stops.
  EXPECT_EQ(build.search.trials, 2u);
}

TEST(DraftBuild, AFaceTheKernelNamesIsNotSearchedFor) {
  const std::vector<std::uint64_t> walls = walls_of(decagon_prism());
  const std::uint64_t bottom = [&] {
    for (std::uint64_t f = 0; f < decagon_prism().shape.face_count(); ++f) {
      KernelError error;
      if (kernel::face_at(decagon_prism().shape, f, error).normal.z < -0.5) return f;
    }
    // The explicit type matches the other return, as the lambda's deduced return type requires.
    return std::uint64_t{0};
  }();
  // The bottom cap lies in the kGround plane itself, so it has no line to hinge on and cannot
  // taper.
  const DraftBuild build = build_draft(decagon_prism(), {{walls[0], 3}, {bottom, 3}}, kGround);
  ASSERT_FALSE(build.built());
  EXPECT_EQ(build.error.kind, Kind::face_not_tapered);
  ASSERT_TRUE(build.error.face.has_value());
  // Here the index is the body's face number, not the position in the list, which would be 1.
  EXPECT_EQ(build.error.face->index, bottom);
  EXPECT_TRUE(build.error.face->named);
  EXPECT_EQ(build.search, feature::ShrinkOutcome{});
}

TEST(DraftBuild, TheTrialRebuildsTheFacesAtThePositionsGiven) {
  const std::vector<kernel::DraftFace> faces = leaning(walls_of(decagon_prism()), 3);
  // No value means that the subset built. The positions are given out of order on purpose.
  EXPECT_EQ(draft_subset_trial(decagon_prism(), faces, kGround, {2, 0}), std::nullopt);
  std::vector<kernel::DraftFace> failing = faces;
  failing[1].angle = 75;
  // Only the steep face is rebuilt here, and the failure comes back as the error kind narrowed to
  // a byte.
  EXPECT_EQ(draft_subset_trial(decagon_prism(), failing, kTop, {1}),
            static_cast<std::uint8_t>(Kind::result_invalid));
  // Ten faces occupy positions 0 to 9, so 10 is the first one out of range.
  EXPECT_THROW(draft_subset_trial(decagon_prism(), faces, kGround, {10}), std::out_of_range);
}

}  // namespace
}  // namespace kelvo::analysis
