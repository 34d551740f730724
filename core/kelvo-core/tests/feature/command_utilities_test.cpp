// The small functions the geometry commands share: message words, line intervals, names carried
// through a boolean, chain order, support equality and frame arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "feature/curve_chain.hpp"
#include "feature/history_names.hpp"
#include "feature/line_intervals.hpp"
#include "feature/message_words.hpp"
#include "feature/support_equality.hpp"
#include "feature/vectors.hpp"
#include "kelvo/messages.hpp"
#include "sketch/curve_evaluation.hpp"

namespace kelvo::feature {
namespace {

constexpr double kUtilityNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUtilityInf = std::numeric_limits<double>::infinity();

TEST(MessageNumbers, MeasuredNumbersAreRoundedToSixDecimals) {
  struct Case {
    double value;
    std::string text;
  };
  // For example, 1.23456749 scaled by a million is 1234567.49, which rounds to 1234567 and reads
  // "1.234567". Trailing zeros are dropped, so 2.0000004 reads "2". NaN and the infinities read as
  // format_number writes them.
  const Case cases[] = {
      {1.23456749, "1.234567"},
      {1.3180194846605362, "1.318019"},
      {2.0000004, "2"},
      {-0.0000004, "0"},  // rounds to zero: never "-0"
      {-0.0, "0"},
      {0.0000005, format_number(0.000001)},  // a half goes away from zero
      {-0.0000005, format_number(-0.000001)},
      {-2.5, "-2.5"},
      {123456789.1234567, "123456789.123457"},
      {kUtilityNaN, format_number(kUtilityNaN)},
      {kUtilityInf, format_number(kUtilityInf)},
      {-kUtilityInf, format_number(-kUtilityInf)},
      // Too large to carry decimals: written as it is, not turned into infinity by the scaling.
      {1e300, format_number(1e300)},
      {-1e20, format_number(-1e20)},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number_6dp(c.value), c.text) << c.value;
}

TEST(MessageWords, HundredthsAndTenthsDown) {
  struct Case {
    double value;
    const char* hundredths;
    const char* tenths_down;
  };
  // The first text rounds to the nearest hundredth and the second goes down to a tenth, so 2.3456
  // gives 2.35 and 2.3. Down means towards minus infinity: -0.001 becomes -0.1, while its
  // hundredths round to "0" without a sign.
  const Case cases[] = {
      {2.3456, "2.35", "2.3"},
      {3.69, "3.69", "3.6"},
      {2.3, "2.3", "2.3"},  // 2.3 x 10 falls just short of 23: still 2.3, not 2.2
      {0.57, "0.57", "0.5"},
      {-0.001, "0", "-0.1"},
      {5, "5", "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_number_2dp(c.value), c.hundredths) << c.value;
    EXPECT_EQ(format_number_floor_1dp(c.value), c.tenths_down) << c.value;
  }
}

TEST(MessageWords, SpacesBecomeUnderscores) {
  EXPECT_EQ(spaces_to_underscores("guide rail"), "guide_rail");
  // Each space is replaced one for one, so double and trailing spaces keep the length of the text.
  EXPECT_EQ(spaces_to_underscores("a  b c "), "a__b_c_");
  EXPECT_EQ(spaces_to_underscores("sweep"), "sweep");
  EXPECT_EQ(spaces_to_underscores(""), "");
}

TEST(LineIntervals, MergeWithinAMillionthAndKeepOrder) {
  using L = LineInterval;
  // An interval is its start, its end, a flag for the start and a flag for the end. Merging has to
  // carry the flags along with the numbers they belong to.
  struct Case {
    const char* what;
    std::vector<L> given;
    std::vector<L> merged;
  };
  // Two examples: starts at 0 and 0.0000001 count as equal, so the start flag is true and false =
  // false, while the end 1 with its flag comes from the longer interval. In the chain, sorting
  // gives 0 to 2.5, 2 to 4 and 3.9 to 7, and each one overlaps what has been merged so far,
  // leaving 0 to 7. An infinite end drops its interval just as NaN does.
  const Case cases[] = {
      {"ends meeting within 1e-6 join", {{0, 1, true, true}, {1.0000005, 2, false, false}}, {{0, 2, true, false}}},
      {"a gap over 1e-6 keeps both", {{0, 1, true, true}, {1.00001, 2, false, true}},
       {{0, 1, true, true}, {1.00001, 2, false, true}}},
      {"equal starts keep a start flag only when both have it", {{0, 1, true, true}, {0.0000001, 0.5, false, true}},
       {{0, 1, false, true}}},
      {"equal ends keep an end flag only when both have it", {{0, 2, true, true}, {1, 2.0000001, true, false}},
       {{0, 2, true, false}}},
      {"a longer overlap takes the new end and its flag", {{0, 1, true, false}, {0.5, 3, false, true}},
       {{0, 3, true, true}}},
      {"an interval inside another changes nothing", {{0, 3, true, true}, {1, 2, false, false}}, {{0, 3, true, true}}},
      {"unsorted input comes out sorted", {{5, 6, true, true}, {0, 1, false, false}, {2, 3, true, false}},
       {{0, 1, false, false}, {2, 3, true, false}, {5, 6, true, true}}},
      {"a chain of overlaps folds into one", {{2, 4, true, true}, {0, 2.5, true, true}, {3.9, 7, true, true}},
       {{0, 7, true, true}}},
      {"ends that are not numbers are dropped", {{kUtilityNaN, 1, true, true}, {0, kUtilityInf, true, true}, {2, 3, true, true}},
       {{2, 3, true, true}}},
      {"nothing gives nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_line_intervals(c.given), c.merged) << c.what;
}

TEST(HistoryNames, ResultElementsCollectTheirOperandsNames) {
  // A body with four faces and two edges, a tool with two faces and one edge.
  const ElementNameLists body{{{"fc:1.0"}, {"fc:1.1"}, {"fc:1.2"}, {"fc:1.3"}}, {{"eg:1.0"}, {"eg:1.1"}}};
  const ElementNameLists tool{{{"unbend:opening"}, {"cap:start", "fc:1.3"}}, {{"unbend:edge"}}};
  kernel::CombineHistory history;
  // Each entry is one result face, with the body's face indices first and the tool's second; they
  // index the name lists above.
  history.faces = {
      {{3}, {0}},     // from body face 3 and the tool's first face
      {{3}, {1}},     // a name both operands give appears once
      {{2, 99}, {}},  // an index past the body's faces adds nothing
      {{}, {}},       // a face from nowhere has no names
  };
  history.edges = {
      {{1}, {}},
      {{}, {0}},
      {{0}, {0}},
  };
  // Only the second edge was made where faces met; the list stops there.
  history.edges_from_faces = {{{}, {}}, {{3}, {0}}};

  const ElementNameLists names = map_history_names(body, tool, history);
  using Names = std::vector<std::string>;
  // Stops the test on a wrong count, since the checks below index into the list.
  ASSERT_EQ(names.faces.size(), 4u);
  EXPECT_EQ(names.faces[0], (Names{"fc:1.3", "unbend:opening"}));
  // Body face 3 gives fc:1.3 and tool face 1 gives cap:start and fc:1.3. The result is sorted with
  // repeats removed, so the order of the operands does not show.
  EXPECT_EQ(names.faces[1], (Names{"cap:start", "fc:1.3"}));
  EXPECT_EQ(names.faces[2], (Names{"fc:1.2"}));
  EXPECT_EQ(names.faces[3], Names{});
  ASSERT_EQ(names.edges.size(), 3u);
  EXPECT_EQ(names.edges[0], (Names{"eg:1.1"}));
  // Takes unbend:edge from the tool's edge 0, and fc:1.3 and unbend:opening from the faces that
  // met there. The faces' list runs parallel to the edges, so the third edge, past its end, gets
  // names from its own edges only.
  EXPECT_EQ(names.edges[1], (Names{"fc:1.3", "unbend:edge", "unbend:opening"}));
  EXPECT_EQ(names.edges[2], (Names{"eg:1.0", "unbend:edge"}));
}

TEST(CurveChains, RefsFollowTravelOrder) {
  CurveChain chain;
  for (const std::uint64_t id : {7u, 3u, 5u}) chain.members.push_back(ChainMember{.id = id});
  EXPECT_EQ(chain_curve_refs(chain), std::vector<std::uint64_t>{});  // not ordered yet
  // The order holds positions in members, not ids: positions 2, 0, 1 pick the ids 5, 7, 3.
  chain.order = {2, 0, 1};
  EXPECT_EQ(chain_curve_refs(chain), (std::vector<std::uint64_t>{5, 7, 3}));
}

TEST(CurveChains, BoxWidthIsZeroForAnEmptyBox) {
  // An empty box keeps whatever corners it was given; only the flag says it holds nothing.
  EXPECT_EQ(box_width(sketch::Bounds2{-2.0, 1.0, 5.5, 4.0, true}), 7.5);
  // The last flag is true when the box holds something, the opposite sense of the empty flag in
  // doc::Bounds2. With it set, the width is 5.5 - (-2) = 7.5.
  EXPECT_EQ(box_width(sketch::Bounds2{-2.0, 1.0, 5.5, 4.0, false}), 0.0);
}

// Kind 0 rests on a base plane, 1 on a face and 2 on a construction plane. Equality reads only the
// reference its kind uses, plus the frame, so the tests can change the other fields without
// effect.
sketch::Support base_support() {
  sketch::Support support;
  support.kind = 0;
  support.plane = sketch::Plane::xz;
  support.frame = {{1, 2, 3}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  return support;
}

TEST(SupportEquality, SameKindSameReferenceAndExactlyTheSameFrame) {
  struct Case {
    const char* what;
    void (*change)(sketch::Support&);
    bool equal;
  };
  // The frame is compared without a tolerance, so even 1e-12 counts as a change. Each case alters
  // one thing on a fresh copy of base_support.
  const Case cases[] = {
      {"an identical copy", [](sketch::Support&) {}, true},
      {"a frame number off by 1e-12", [](sketch::Support& s) { s.frame.origin.y += 1e-12; }, false},
      {"a normal off by 1e-12", [](sketch::Support& s) { s.frame.normal.z = 1e-12; }, false},
      {"another base plane", [](sketch::Support& s) { s.plane = sketch::Plane::yz; }, false},
      {"another kind", [](sketch::Support& s) { s.kind = 2; }, false},
      {"a face text a base plane does not read", [](sketch::Support& s) { s.face = "fc:1.2"; }, true},
      {"a NaN in the frame", [](sketch::Support& s) { s.frame.x_axis.x = kUtilityNaN; }, false},
  };
  for (const Case& c : cases) {
    sketch::Support changed = base_support();
    c.change(changed);
    EXPECT_EQ(support_equal(base_support(), changed), c.equal) << c.what;
    // Compared both ways round, so that equality cannot depend on which support comes first.
    EXPECT_EQ(support_equal(changed, base_support()), c.equal) << c.what;
  }
  sketch::Support nan_frame = base_support();
  nan_frame.frame.origin.x = kUtilityNaN;
  // Passing the same object twice means a shortcut on identity would wrongly answer true here.
  EXPECT_FALSE(support_equal(nan_frame, nan_frame)) << "a NaN frame is not equal even to itself";
}

TEST(SupportEquality, FacesAndConstructionPlanesCompareTheirOwnReference) {
  sketch::Support face = base_support();
  face.kind = 1;
  face.face = "fc:1.2";
  face.plane = sketch::Plane::xy;
  sketch::Support other_face = face;
  other_face.face = "fc:1.3";
  EXPECT_FALSE(support_equal(face, other_face));
  other_face.face = "fc:1.2";
  other_face.plane = sketch::Plane::yz;  // a face support does not read the base plane
  EXPECT_TRUE(support_equal(face, other_face));

  sketch::Support plane = base_support();
  plane.kind = 2;
  plane.construction_plane = "pl:1";
  // Copied before the change, so the two supports differ only in the construction plane they name.
  sketch::Support other_plane = plane;
  other_plane.construction_plane = "pl:2";
  EXPECT_FALSE(support_equal(plane, other_plane));
  other_plane.construction_plane = "pl:1";
  other_plane.face = "fc:9.9";
  EXPECT_TRUE(support_equal(plane, other_plane));
}

TEST(FrameVectors, CrossProductsAndPointsOfAFrame) {
  EXPECT_EQ(cross3({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
  EXPECT_EQ(cross3({0, 1, 0}, {1, 0, 0}), (Vec3{0, 0, -1}));
  // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. The result is not scaled to
  // unit length, and parallel vectors give zero.
  EXPECT_EQ(cross3({1, 2, 3}, {4, 5, 6}), (Vec3{-3, 6, -3}));
  EXPECT_EQ(cross3({2, 4, 6}, {1, 2, 3}), (Vec3{0, 0, 0}));

  // Sums the two scaled axes only, 2 * x - 3 * z; no origin is added, unlike plane_point below.
  EXPECT_EQ(point_in_frame({1, 0, 0}, 2, {0, 0, 1}, -3), (Vec3{2, 0, -3}));
  EXPECT_EQ(point_in_frame({0, 1, 0}, 0, {0, 0, 1}, 0), (Vec3{0, 0, 0}));

  const PlaneFrame tilted{{10, 20, 30}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  EXPECT_EQ(plane_point(tilted, 0, 0), (Vec3{10, 20, 30}));
  // The origin plus 2 along the x axis (0, 1, 0) and -5 along the y axis (0, 0, 1) gives (10, 20 +
  // 2, 30 - 5). The normal plays no part.
  EXPECT_EQ(plane_point(tilted, 2, -5), (Vec3{10, 22, 25}));
}

}  // namespace
}  // namespace kelvo::feature
