/*
 * Checks lofting from plane sections to solids and sheets, both freely and along a centerline.
 * Small helpers place squares on chosen planes, so that the expected volumes follow from prism and
 * frustum formulas and can be compared with the built shapes. Besides volume, the tests read the
 * face labels and the naming history, which run in the same face order and trace side faces back
 * to section curves. Tables of refusals pin the message key and its arguments. The lower-level run
 * splitting is also called directly, with sections prepared by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>

#include <cmath>
#include <limits>

#include "kernel/loft.hpp"
#include "loft/loft_runs.hpp"
#include "region/region_face.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;

// A frame lists its origin, its two in-plane axes and then its normal, so this one is the xy plane
// lifted to z with its normal up.
PlaneFrame level(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// A w x w square about the z axis at height z.
Region square_at_height(double z, double w = 10.0) {
  return test::region_on(level(z), test::rectangle_loop(-w / 2, -w / 2, w, w));
}

// A square about the point (x, y, 0) on the plane square to +x through it.
Region square_across_x(double x, double y = 0.0, double w = 2.0) {
  const PlaneFrame frame{{x, y, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  return test::region_on(frame, test::rectangle_loop(-w / 2, -w / 2, w, w));
}

// A square about the point (x, y, 0) on the plane square to +y through it.
Region square_across_y(double x, double y, double w = 2.0) {
  const PlaneFrame frame{{x, y, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  return test::region_on(frame, test::rectangle_loop(-w / 2, -w / 2, w, w));
}

// Returns the first argument of that name as text. Counts are turned into decimal digits, so the
// tables can hold section numbers and coordinates alike as strings, and a name that is not there
// gives "(none)", which matches no expected value.
std::string text_argument(const KernelError& error, std::string_view name) {
  for (const MessageArgument& argument : error.arguments) {
    if (argument.name != name) continue;
    if (const auto* text = std::get_if<std::string>(&argument.value)) return *text;
    return std::to_string(std::get<std::uint64_t>(argument.value));
  }
  return "(none)";
}

TEST(Loft, BuildsSolidsThroughSectionsWithCapsFirst) {
  struct Case {
    const char* name;
    std::vector<Region> sections;
    // In the order used by the rows: the transition, whether the loft closes on itself, an
    // optional start point and an optional end point.
    LoftOptions options;
    double volume;
    std::size_t faces;
  };
  // The pyramids hold 100 x 9 / 3 = 300 and have four sides and one cap. The narrowing loft adds a
  // frustum to the 1000 of its straight part: 10 x (100 + 16 + sqrt(100 x 16)) / 3 = 520. Ruled
  // spans keep their own faces, so two spans of four sides and two caps make 10.
  const Case cases[] = {
      {"two parallel squares", {square_at_height(0), square_at_height(10)}, {}, 1000.0, 6},
      {"one square to an end point", {square_at_height(0)}, {{}, false, {}, Vec3{0, 0, 9}},
       300.0, 5},
      {"a start point to one square", {square_at_height(0)}, {{}, false, Vec3{0, 0, -9}, {}},
       300.0, 5},
      {"ruled through a narrowing square",
       {square_at_height(0), square_at_height(10, 10), square_at_height(20, 4)},
       {LoftTransition::ruled, false, {}, {}}, 1000.0 + 10.0 * (100 + 16 + 40) / 3.0, 10},
  };
  for (const Case& c : cases) {
    KernelError error;
    NamingHistory history;
    const Solid solid = make_loft(c.sections, c.options, error, &history);
    ASSERT_FALSE(solid.empty()) << c.name << ": " << error.message;
    EXPECT_NEAR(volume_of(occt_shape(solid.shape)), c.volume, 1e-6 * c.volume) << c.name;
    EXPECT_EQ(solid.face_labels.size(), c.faces) << c.name;
  }
  KernelError error;
  NamingHistory history;
  const Solid box = make_loft({square_at_height(0), square_at_height(10)}, {}, error, &history);
  ASSERT_FALSE(box.empty());
  EXPECT_THAT(box.face_labels, ElementsAre("Start", "End", "Side", "Side", "Side", "Side"));
  EXPECT_NEAR(face_at(box.shape, 0, error).centroid[2], 0.0, 1e-9);
  EXPECT_NEAR(face_at(box.shape, 1, error).centroid[2], 10.0, 1e-9);
  // Each side face comes from one curve of each section: curve k below and k + 4 above.
  ASSERT_EQ(history.faces.size(), 6u);
  EXPECT_TRUE(history.faces[0].at_start);
  EXPECT_TRUE(history.faces[1].at_end);
  for (std::size_t f = 2; f < 6; ++f) {
    ASSERT_EQ(history.faces[f].origins.size(), 2u) << f;
    // Curves are numbered on from one section to the next, 0 to 3 for the lower square and 4 to 7
    // for the upper, hence the fixed step of 4 between the two origins of a side.
    EXPECT_EQ(history.faces[f].origins[1], history.faces[f].origins[0] + 4) << f;
  }
}

TEST(Loft, SheetLoftsAreOpenAndAClosedOneComesBackToItsStart) {
  KernelError error;
  const Solid open_sheet =
      make_loft_surface({square_at_height(0), square_at_height(10, 6)}, {}, error);
  ASSERT_FALSE(open_sheet.empty()) << error.message;
  EXPECT_TRUE(open_sheet.shape.is_sheet());
  EXPECT_EQ(open_sheet.shape.face_count(), 4u) << "no caps on a sheet";
  // Three squares stepping round: the closed sheet joins the last back to the first, so its
  // boundary has no free edges left.
  std::vector<Region> ring;
  for (int k = 0; k < 3; ++k) {
    const double angle = k * 2 * 3.141592653589793 / 3;
    // Centres lie 10 from the z axis, 120 degrees apart. The first in-plane axis points outwards,
    // the second up, and the normal along the way round, so every square stands across the path.
    const PlaneFrame frame{{10 * std::cos(angle), 10 * std::sin(angle), 0},
                           {std::cos(angle), std::sin(angle), 0},
                           {0, 0, 1},
                           {-std::sin(angle), std::cos(angle), 0}};
    ring.push_back(test::region_on(frame, test::rectangle_loop(-1, -1, 2, 2)));
  }
  const Solid closed_sheet = make_loft_surface(ring, {{}, true, {}, {}}, error);
  ASSERT_FALSE(closed_sheet.empty()) << error.message;
  for (std::uint64_t e = 0; e < closed_sheet.shape.edge_count(); ++e) {
    // An edge with a single face is a free boundary. The open sheet would have such edges at both
    // ends, and joining the last section to the first must remove them.
    EXPECT_NE(closed_sheet.shape.faces_of_edge(e), 1u) << "edge " << e << " is free";
  }
}

TEST(Loft, RefusesInTheOrderTheChecksRun) {
  // Serves as section 3 behind the section with a hole. Both are refusable, so the row shows that
  // the hole in section 2 is the one reported.
  const Region empty = test::region_on(level(20), {});
  const Region holed = test::region_on(level(10), test::rectangle_loop(-5, -5, 10, 10),
                                       {{test::circle_curve(0, 0, 1)}});
  struct Case {
    const char* name;
    std::vector<Region> sections;
    LoftOptions options;
    std::string_view key;
    std::vector<std::pair<std::string, std::string>> arguments;
  };
  // Half a micron from the plane counts as lying on it and is refused, while the 2e-6 tried after
  // the table is far enough to build.
  const Vec3 off_by_half_micron{0, 0, 5e-7};
  const Case cases[] = {
      {"two points alone", {}, {{}, false, Vec3{0, 0, 0}, Vec3{0, 0, 5}},
       "kernel.loft_needs_least_section_boundary_two", {}},
      {"one section alone", {square_at_height(0)}, {},
       "kernel.loft_needs_least_two_sections_section", {}},
      {"two sections closed", {square_at_height(0), square_at_height(10)}, {{}, true, {}, {}},
       "kernel.closed_loft_needs_least_three_sections", {}},
      {"a closed ring with a start point",
       {square_at_height(0), square_at_height(10), square_at_height(20)},
       {{}, true, Vec3{0, 0, -5}, {}}, "kernel.closed_loft_ring_no_ends_cannot", {}},
      {"a hole before an empty section", {square_at_height(0), holed, empty}, {},
       "kernel.section_hole_loft_cannot_know_hole", {{"section", "2"}}},
      {"sections 2 and 3 in one plane",
       {square_at_height(0), square_at_height(10), square_at_height(10, 4)}, {},
       "kernel.sections_lie_same_plane_no_solid", {{"first", "2"}, {"second", "3"}}},
      {"a closed ring ending on its first plane",
       {square_at_height(0), square_at_height(10), square_at_height(0, 4)}, {{}, true, {}, {}},
       "kernel.sections_1_lie_same_plane_closed", {{"last", "3"}}},
      {"a start point half a micron off the first plane",
       {square_at_height(0), square_at_height(10)}, {{}, false, off_by_half_micron, {}},
       "kernel.start_point_lies_plane_first_section", {}},
      {"an end point on the last plane", {square_at_height(0), square_at_height(10)},
       {{}, false, {}, Vec3{3, 3, 10}}, "kernel.end_point_lies_plane_last_section", {}},
      {"an end point that is not finite", {square_at_height(0)},
       {{}, false, {}, Vec3{0, 0, std::numeric_limits<double>::infinity()}},
       "kernel.loft_point_must_finite_coordinates", {}},
  };
  for (const Case& c : cases) {
    KernelError error;
    NamingHistory history;
    // One entry is put in beforehand, so a refused call that cleared the history or added to it
    // would change the count checked at the end of the loop.
    history.faces.resize(1);
    EXPECT_TRUE(make_loft(c.sections, c.options, error, &history).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    for (const auto& [name, text] : c.arguments) {
      EXPECT_EQ(text_argument(error, name), text) << c.name;
    }
    EXPECT_EQ(history.faces.size(), 1u) << c.name << ": a refusal leaves the history alone";
  }
  // Two microns off the first plane is a loft, and sections 1 and 3 may share a plane.
  KernelError error;
  EXPECT_FALSE(make_loft({square_at_height(0), square_at_height(10)},
                         {{}, false, Vec3{0, 0, 2e-6}, {}}, error, nullptr)
                   .empty())
      << error.message;
  // Only neighbouring sections must differ in plane. Here the last and first are not neighbours,
  // but in the closed row above with the same three sections they are, and that one is refused.
  EXPECT_FALSE(make_loft({square_at_height(0), square_at_height(10), square_at_height(0, 4)}, {},
                         error, nullptr)
                   .empty())
      << error.message;
}

TEST(LoftRuns, SectionsThatTurnBackAreLoftedInFusedRuns) {
  const std::vector<PlaneFrame> frames{level(0), level(10), level(5), level(8)};
  struct Case {
    const char* name;
    std::vector<Vec3> centroids;
    std::vector<std::size_t> turning;
  };
  // Results are section indices from 0. Heights 0, 10, 5, 8 step by +10, -5 and +3, so the
  // direction changes at indices 1 and 2. A sideways step of 5 within a plane makes no headway
  // along the normal, and the sections at both of its ends are reported too.
  const Case cases[] = {
      {"straight on", {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30}}, {}},
      {"back at the second", {{0, 0, 0}, {0, 0, 10}, {0, 0, 5}, {0, 0, 8}}, {1, 2}},
      {"a step along its plane", {{0, 0, 0}, {0, 0, 10}, {5, 0, 10}, {5, 0, 20}}, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_turning_sections(frames, c.centroids), c.turning) << c.name;
  }

  // Heights 0, 10, 5: up through the second, back down to the third; the runs overlap, so the
  // union is the first run.
  KernelError error;
  NamingHistory history;
  // The second run narrows from 10 to 6 wide while going down from 10 to 5, so it lies inside the
  // first. Adding the runs up instead of fusing them would give 1000 + 5 x (100 + 36 + 60) / 3,
  // about 1327.
  const Solid folded = make_loft(
      {square_at_height(0), square_at_height(10), square_at_height(5, 6)}, {}, error, &history);
  ASSERT_FALSE(folded.empty()) << error.message;
  EXPECT_NEAR(volume_of(occt_shape(folded.shape)), 1000.0, 1e-6);
  EXPECT_EQ(folded.face_labels[0], "Start");

  // A closed ring is one run through the first section again; its sections step round a circle.
  // Ruled, it is the square annulus between corners 9 and 11 from the axis, 2 tall, whichever
  // way the sections' planes face: the far half may face against the travel.
  for (const bool far_half_faces_back : {false, true}) {
    std::vector<Region> ring;
    for (int k = 0; k < 4; ++k) {
      const double angle = k * 3.141592653589793 / 2;
      // Turns the planes of sections 2 and 3 to face against the travel by negating both the
      // normal and the upward axis; the squares still cover the same places.
      const double facing = far_half_faces_back && k >= 2 ? -1.0 : 1.0;
      const PlaneFrame frame{{10 * std::cos(angle), 10 * std::sin(angle), 0},
                             {std::cos(angle), std::sin(angle), 0},
                             {0, 0, facing},
                             {-facing * std::sin(angle), facing * std::cos(angle), 0}};
      ring.push_back(test::region_on(frame, test::rectangle_loop(-1, -1, 2, 2)));
    }
    for (const LoftTransition transition : {LoftTransition::ruled, LoftTransition::smooth}) {
      SCOPED_TRACE(testing::Message() << far_half_faces_back << " " << static_cast<int>(transition));
      const Solid torus = make_loft(ring, {transition, true, {}, {}}, error, nullptr);
      ASSERT_FALSE(torus.empty()) << error.message;
      const double volume = volume_of(occt_shape(torus.shape));
      if (transition == LoftTransition::ruled) {
        // A square whose corners are r from the centre has area 2 x r x r, so the ring's area is
        // 242 - 162 = 80, and a height of 2 makes 160.
        EXPECT_NEAR(volume, (2 * 11 * 11 - 2 * 9 * 9) * 2, 1e-6);
      } else {
        // The reference is a true circular ring, the 2 x 2 section carried round a circle of
        // radius 10, about 251. A smooth loft through four sections only comes near a circle,
        // hence the tolerance of a tenth.
        EXPECT_NEAR(volume, 2 * 3.141592653589793 * 10 * 4, 2 * 3.141592653589793 * 10 * 4 * 0.1);
      }
      EXPECT_THAT(torus.face_labels, ::testing::Each("Side"));
    }
  }

  // Extra splits at the ends or repeated are ignored; a split inside lofts in two runs.
  std::vector<PreparedSection> prepared;
  for (double z : {0.0, 10.0, 20.0}) {
    KernelError unused;
    RegionWires wires;
    ASSERT_TRUE(region_wires(square_at_height(z), wires, unused));
    prepared.push_back({level(z), wires.outer, {}});
  }
  // With three sections, 0 and 2 are the ends and 7 is past them, so the first list splits
  // nothing; the second splits once at the middle. Both must give the same 10 x 10 x 20 prism.
  for (const std::vector<std::size_t>& splits :
       {std::vector<std::size_t>{0, 2, 7}, std::vector<std::size_t>{1, 1}}) {
    LoftBuild build;
    ASSERT_TRUE(loft_in_runs(prepared, {}, splits, build, error)) << error.message;
    EXPECT_NEAR(volume_of(build.shape), 2000.0, 1e-6);
  }
}

TEST(LoftAlongCenterline, PicksTheBuilderFromTheCenterlinesShape) {
  const PlaneFrame ground = level(0);
  // Along x from 0 to 20: no corner, the pipe builder.
  KernelError error;
  NamingHistory history;
  const Solid straight =
      make_loft_along_curves({square_across_x(0), square_across_x(20, 0, 4)}, {}, ground,
                             {test::line_curve(0, 0, 20, 0)}, {}, error, &history);
  ASSERT_FALSE(straight.empty()) << error.message;
  // A frustum from a 2 x 2 to a 4 x 4 square over a length of 20, where 8 is sqrt(4 x 16): about
  // 186.67.
  EXPECT_NEAR(volume_of(occt_shape(straight.shape)), 20.0 * (4 + 16 + 8) / 3.0, 1e-3);
  EXPECT_EQ(straight.face_labels[0], "Start");
  EXPECT_EQ(straight.face_labels[1], "End");

  // The same centerline as a body's edge; an index past its edges is the chain's refusal.
  const Shape rod =
      test::wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0)).Edge()).shape;
  const Solid along_edge = make_loft_along_edges({square_across_x(0), square_across_x(20, 0, 4)},
                                                 {}, rod, {0}, {}, error, nullptr);
  ASSERT_FALSE(along_edge.empty()) << error.message;
  EXPECT_NEAR(volume_of(occt_shape(along_edge.shape)), volume_of(occt_shape(straight.shape)), 1e-6);
  KernelError past_end;
  // The rod has one edge, so index 0 is its only valid one and 1 is the first past the end.
  EXPECT_TRUE(make_loft_along_edges({square_across_x(0), square_across_x(20)}, {}, rod, {1}, {},
                                    past_end, nullptr)
                  .empty());
  EXPECT_EQ(past_end.key, "kernel.that_chain_names_edge_body_has_edges");

  // An L: along x to (10, 0), then along y to (10, 10); a section on each leg.
  const std::vector<Curve2d> l_shape{test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 10, 10)};
  // Swapping the sections makes their order run against the centerline. That must still build,
  // with the same volume: from x = 2 to the corner at 10 and from there to y = 8, two legs of 8,
  // with nothing beyond the sections.
  for (const bool backwards : {false, true}) {
    std::vector<Region> sections{square_across_x(2), square_across_y(10, 8)};
    if (backwards) std::swap(sections[0], sections[1]);
    KernelError l_error;
    NamingHistory l_history;
    const Solid bent =
        make_loft_along_curves(sections, {}, ground, l_shape, {}, l_error, &l_history);
    ASSERT_FALSE(bent.empty()) << l_error.message;
    // Every side face, on either leg, traces back to the curves of the named sections.
    for (std::size_t f = 0; f < l_history.faces.size(); ++f) {
      if (bent.face_labels[f] != "Side") continue;
      EXPECT_FALSE(l_history.faces[f].origins.empty()) << "face " << f;
      // Two sections of four curves each are numbered 0 to 7, so a larger origin would point to no
      // section curve.
      for (const std::uint64_t origin : l_history.faces[f].origins) EXPECT_LT(origin, 8u);
    }
    // Two prisms of a 2 x 2 square, 8 long each, mitred at the corner.
    EXPECT_NEAR(volume_of(occt_shape(bent.shape)), 4.0 * 16.0, 1e-3) << backwards;
  }

  // A guide rail beside a straight centerline steers the pipe builder, capped on the two
  // section planes.
  KernelError railed;
  // The rail runs parallel to the centerline, 3 to its side, so it steers without changing the
  // size, and the volume must stay that of the loft without a rail.
  const Solid steered = make_loft_along_curves(
      {square_across_x(0), square_across_x(20, 0, 4)}, {}, ground, {test::line_curve(0, 0, 20, 0)},
      {ground, {test::line_curve(0, 3, 20, 3)}}, railed, nullptr);
  ASSERT_FALSE(steered.empty()) << railed.message;
  EXPECT_NEAR(volume_of(occt_shape(steered.shape)), volume_of(occt_shape(straight.shape)), 1e-3);
  EXPECT_EQ(steered.face_labels[0], "Start");
  EXPECT_EQ(steered.face_labels[1], "End");

  struct Case {
    const char* name;
    std::vector<Region> sections;
    std::vector<Curve2d> centerline;
    std::string_view key;
    std::vector<std::pair<std::string, std::string>> arguments;
  };
  // The hairpin runs to x = 10 and back to 5, and the refusal names the turning point with
  // coordinates as text to six decimals. In the other row both sections sit 2 along the
  // centerline, so neither comes first; unlike sections given backwards, these are refused.
  const Case cases[] = {
      {"a hairpin", {square_across_x(2), square_across_x(5)},
       {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 5, 0)},
       "kernel.centerline_turns_straight_back_itself_loft",
       {{"x", "10.000000"}, {"y", "0.000000"}, {"z", "0.000000"}}},
      {"two sections at one distance", {square_across_x(2), square_across_x(2, 0, 4)}, l_shape,
       "kernel.sections_sit_wrong_order_along_centerline", {{"first", "1"}, {"second", "2"}}},
  };
  for (const Case& c : cases) {
    KernelError refused;
    EXPECT_TRUE(make_loft_along_curves(c.sections, {}, ground, c.centerline, {}, refused, nullptr)
                    .empty())
        << c.name;
    EXPECT_EQ(refused.key, c.key) << c.name << ": " << refused.message;
    for (const auto& [name, text] : c.arguments) {
      EXPECT_EQ(text_argument(refused, name), text) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelvo::kernel
