/*
 * Cuts simple boxes in the section, broken, break-out and detail views and compares the curves,
 * counts and heights with values worked out by hand. Each view takes bodies and a frame and
 * returns a ViewProjection, while refusals come back through the KernelError beside an empty view.
 * Most tests are tables of cases run in one loop, with a fresh error for each case. The last two
 * tests separate a refused request from a boolean that fails on one body, which is counted as
 * skipped while the other bodies are still drawn.
 */
#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <Geom_Surface.hxx>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "kernel/hidden_lines.hpp"
#include "kernel/view_cuts.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::circle_curve;
using test::kNaN;
using test::kWorld;
using test::line_curve;
using test::same_curve_set;
using test::wrapped;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The world's XY plane lifted to the height, seen from above.
PlaneFrame top_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// A box whose booleans the geometry kernel cannot make: one of its faces has lost its surface.
Solid broken_box() {
  // The box stands at y 30 to 40, clear of the bars at y 0 to 10 it is used with, so it cannot
  // disturb their geometry.
  const TopoDS_Shape box = test::box_shape(10, 10, 10, gp_Pnt(0, 30, 0));
  TopExp_Explorer face(box, TopAbs_FACE);
  // UpdateFace changes the face data that the box shares with the explorer's current face, so the
  // box itself loses the surface and nothing has to be rebuilt.
  BRep_Builder().UpdateFace(TopoDS::Face(face.Current()), Handle(Geom_Surface)(),
                            TopLoc_Location(), 1e-7);
  return wrapped(box);
}

// Gives the uncut view to compare with. Only the three curve lists are filled in; the count and
// the other fields keep their defaults, so a caller that compares whole views has to set the count
// itself.
ViewProjection plain_projection(const std::vector<const Solid*>& bodies, const PlaneFrame& frame) {
  KernelError error;
  const ViewCurves curves = project_hidden_lines(bodies, frame, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  ViewProjection view;
  view.visible = curves.visible;
  view.hidden = curves.hidden;
  view.tangent = curves.tangent;
  return view;
}

// Where along one axis the ends of the view's lines lie, each position once.
std::set<long long> line_ends_along(const ViewProjection& view, bool along_v) {
  std::set<long long> ends;
  for (const std::vector<Curve2d>* curves : {&view.visible, &view.hidden}) {
    for (const Curve2d& curve : *curves) {
      for (const Vec2& end : {curve.start, curve.end}) {
        // Rounding to a millionth makes ends that differ only by floating-point noise fall on one
        // entry: 45 and 45.0000000001 both become 45000000.
        ends.insert(std::llround((along_v ? end.y : end.x) * 1e6));
      }
    }
  }
  return ends;
}

// Applies the same scaling and rounding as line_ends_along, so that the two sets can be compared
// exactly.
std::set<long long> positions(std::initializer_list<double> at) {
  std::set<long long> rounded;
  for (const double a : at) rounded.insert(std::llround(a * 1e6));
  return rounded;
}

// Takes the first list by value, so the caller's list stays as it was and can be used again in
// another case.
std::vector<Curve2d> joined(std::vector<Curve2d> first, const std::vector<Curve2d>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(SectionView, CutsAwayTheViewersSideAndCountsWhatIsLeft) {
  const Solid cube = test::ten_mm_cube();
  const Solid above = wrapped(test::box_shape(2, 2, 2, gp_Pnt(20, 0, 6)));
  const Solid below = wrapped(test::box_shape(2, 2, 2, gp_Pnt(20, 0, 0)));
  const std::vector<Curve2d> square = test::rectangle_loop(0, 0, 10, 10);
  struct Case {
    const char* name;
    std::vector<const Solid*> bodies;
    double height;
    std::uint64_t count;
    std::vector<Curve2d> sections;
    std::vector<Curve2d> visible;
  };
  // At height 5 the cube, z 0 to 10, is cut and shows its 10 x 10 square both as section and as
  // outline. The small box at z 6 to 8 lies wholly on the viewer's side and goes, and the null
  // entry adds nothing, so the count stays 1. At height 20 both bodies lie below the plane, so
  // there is no section and the count is 2.
  const Case cases[] = {
      {"through the cube", {&cube}, 5, 1, square, square},
      {"a cut that consumes a body drops it", {&cube, nullptr, &above}, 5, 1, square, square},
      {"nothing on the viewer's side: no cutter, every body drawn whole", {&cube, &below}, 20, 2,
       {}, joined(square, test::rectangle_loop(20, 0, 2, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ViewProjection view = section_view(c.bodies, top_at(c.height), error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(view.count, c.count);
    EXPECT_TRUE(same_curve_set(view.sections, c.sections));
    EXPECT_TRUE(same_curve_set(view.visible, c.visible));
    // A body that the cut consumes, or an absent one, is an ordinary outcome and must not be
    // counted as skipped.
    EXPECT_EQ(view.skipped, 0u);
  }
}

TEST(BrokenView, TakesTheBandOutAndClosesTheGap) {
  const Solid bar_along_x = wrapped(test::box_shape(100, 10, 10));
  const Solid bar_along_y = wrapped(test::box_shape(10, 100, 10));
  struct Case {
    const char* name;
    bool along_v;
    double from;
    double to;
    double gap;
    std::set<long long> ends;  // where the pieces' lines end along the break axis
    std::vector<BreakLine> lines;
  };
  // The far piece moves by from - to + gap. With 40, 70 and 5 that is -25, so 70 to 100 lands on
  // 45 to 75 while 0 to 40 stays. With -20, 30 and 5 it is -45, so 30 to 100 lands on -15 to 55. A
  // break line is expected only where a piece was really cut.
  const Case cases[] = {
      {"along u", false, 40, 70, 5, positions({0, 40, 45, 75}), {{40, 0, 10}, {45, 0, 10}}},
      {"along v", true, 40, 70, 5, positions({0, 40, 45, 75}), {{40, 0, 10}, {45, 0, 10}}},
      {"from below everything: the far end alone, moved back", false, -20, 30, 5,
       positions({-15, 55}), {{-15, 0, 10}}},
      {"to beyond everything: the near end alone", false, 60, 150, 5, positions({0, 60}),
       {{60, 0, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ViewProjection view =
        broken_view({c.along_v ? &bar_along_y : &bar_along_x}, kWorld, c.along_v, c.from, c.to,
                    c.gap, std::nullopt, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(view.count, 1u);
    EXPECT_EQ(view.break_lines, c.lines);
    ViewProjection with_break_lines = view;
    for (const BreakLine& line : view.break_lines) {
      // A break line holds its place on the break axis and its span across it. {40, 0, 10} becomes
      // (40, 0) to (40, 10) for a break along u, and (0, 40) to (10, 40) for one along v. Adding
      // these lines checks that they stand at the pieces' ends, since any other place would add a
      // position to the set.
      with_break_lines.visible.push_back(
          c.along_v ? line_curve(line.lo, line.at, line.hi, line.at)
                    : line_curve(line.at, line.lo, line.at, line.hi));
    }
    EXPECT_EQ(line_ends_along(with_break_lines, c.along_v), c.ends);
    EXPECT_TRUE(view.sections.empty());
  }
}

TEST(BrokenView, WithASectionPlaneCutsFirstAndSectionsEachPiece) {
  const Solid bar = wrapped(test::box_shape(100, 10, 10));
  // Square to Y at y = 5, cutting away the half towards -Y; measured along X and Z.
  const PlaneFrame section{{0, 5, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  KernelError error;
  const ViewProjection view = broken_view({&bar}, kWorld, false, 40, 70, 5, section, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(view.count, 1u);
  // The sections are measured in the section plane's own axes, X and Z, not in the view's. The far
  // piece is 30 long and starts at 45 after the move, so its section is closed up in the same way
  // as the view.
  EXPECT_TRUE(same_curve_set(view.sections, joined(test::rectangle_loop(0, 0, 40, 10),
                                                   test::rectangle_loop(45, 0, 30, 10))));
  // The lines span 5 to 10 and not 0 to 10, because the half below y = 5 was gone before the break
  // was made.
  EXPECT_EQ(view.break_lines, (std::vector<BreakLine>{{40, 5, 10}, {45, 5, 10}}));
}

// A 40 x 40 plate 10 thick, seen from above, with a window at its middle.
struct BreakOutCase {
  const char* name;
  std::vector<const Solid*> bodies;
  // Given as centre u, centre v, radius, depth and whether there is a break-out at all.
  BreakOut break_out;
  std::optional<double> floor;
  std::uint64_t count;
  std::vector<Curve2d> sections;
};

TEST(BreakOutView, CutsDownToTheFloorAndSetsTheWindowApart) {
  const Solid plate = wrapped(test::box_shape(40, 40, 10));
  const Solid stud = wrapped(test::box_shape(2, 2, 1, gp_Pnt(19, 19, 11)));
  // The floor is the highest material inside the window less the depth. The plate alone gives 10 -
  // 4 = 6, and 10 - 20 = -10 lies below its underside, so no floor is left to section. With the
  // stud, whose top is at 12, the floor is 12 - 4 = 8; the stud spans z 11 to 12, is removed whole
  // and drops out of the count.
  const BreakOutCase cases[] = {
      {"into the plate", {&plate}, {20, 20, 5, 4, true}, 6, 1, {circle_curve(20, 20, 5)}},
      {"deeper than the plate: a hole through it", {&plate}, {20, 20, 5, 20, true}, -10, 1, {}},
      {"a body inside the window above the floor is left out", {&plate, &stud},
       {20, 20, 5, 4, true}, 8, 1, {circle_curve(20, 20, 5)}},
  };
  for (const BreakOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ViewProjection view = break_out_view(c.bodies, kWorld, c.break_out, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(view.floor_height, c.floor);
    EXPECT_EQ(view.count, c.count);
    EXPECT_TRUE(same_curve_set(view.sections, c.sections));
    EXPECT_TRUE(same_curve_set(view.breakout_boundary, {circle_curve(20, 20, 5)}));
    // The window's rim is reported as the break-out boundary and must not appear again among the
    // visible lines, which stay the plate's plain outline.
    EXPECT_TRUE(same_curve_set(view.visible, test::rectangle_loop(0, 0, 40, 40)));
  }
  // A window that meets nothing leaves the view as it was.
  KernelError error;
  const ViewProjection missed =
      break_out_view({&plate, &stud}, kWorld, {80, 80, 5, 4, true}, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  ViewProjection whole = plain_projection({&plate, &stud}, kWorld);
  // The plain projection leaves the count at its default, while the view counts both bodies. The
  // comparison also requires the missed window to leave no boundary and no floor height.
  whole.count = 2;
  EXPECT_EQ(missed, whole);
}

TEST(DetailView, ShowsOnlyWhatTheWindowHoldsWithItsParentsCuts) {
  const Solid plate = wrapped(test::box_shape(40, 40, 10));
  // Square to X at x = 20, cutting away the half towards +X; measured along Y and Z.
  const PlaneFrame section{{20, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  struct Case {
    const char* name;
    double center_u;
    std::optional<PlaneFrame> section;
    BreakOut parent;
    std::uint64_t count;
    std::vector<Curve2d> visible;
    std::vector<Curve2d> sections;
    std::vector<Curve2d> boundary;
  };
  // The window is a circle of radius 5 about v = 20. The plane at x = 20 leaves its half towards
  // -X, so the cut shows from above as the line y 15 to 25 and in the section's axes as a
  // rectangle 10 wide and 10 high. The parent's break-out has radius 3 and fits inside the window,
  // so its whole circle appears both as section and as boundary.
  const Case cases[] = {
      {"a window that meets nothing", 80, std::nullopt, {}, 0, {}, {}, {}},
      // The window's wall is no edge of the plate: it leaves nothing to draw in the plate's middle.
      {"inside the plate", 20, std::nullopt, {}, 1, {}, {}, {}},
      {"only the material behind the section plane",
       20,
       section,
       {},
       1,
       {line_curve(20, 15, 20, 25)},
       test::rectangle_loop(15, 0, 10, 10),
       {}},
      {"with the parent's break-out", 20, std::nullopt, {20, 20, 3, 4, true}, 1,
       {}, {circle_curve(20, 20, 3)}, {circle_curve(20, 20, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ViewProjection view =
        detail_view({&plate}, kWorld, c.center_u, 20, 5, c.section, c.parent, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(view.count, c.count);
    EXPECT_TRUE(same_curve_set(view.visible, c.visible));
    EXPECT_TRUE(same_curve_set(view.sections, c.sections));
    EXPECT_TRUE(same_curve_set(view.breakout_boundary, c.boundary));
    // A thin circle bounds every detail, whatever it holds.
    EXPECT_TRUE(same_curve_set(view.window_boundary, {circle_curve(c.center_u, 20, 5)}));
    // The floor height stays unset even in the case where the parent's break-out is applied.
    EXPECT_FALSE(view.floor_height);
  }
}

TEST(ViewCuts, RefuseBadNumbersAndBodiesWithoutGeometryWithAnEmptyView) {
  const Solid bar = wrapped(test::box_shape(100, 10, 10));
  const Solid nothing;
  const std::vector<const Solid*> bars{&bar};
  struct Case {
    const char* name;
    std::function<ViewProjection(KernelError&)> run;
    const char* key;
  };
  const auto broken = [&](double from, double to, double gap) {
    // The numbers are copied because this inner function runs after the outer one has returned and
    // its parameters are gone. The body list lives until the end of the test, so a reference to it
    // is enough.
    return [=, &bars](KernelError& error) {
      return broken_view(bars, kWorld, false, from, to, gap, std::nullopt, error);
    };
  };
  const auto break_out = [&](double radius, double depth) {
    return [=, &bars](KernelError& error) {
      return break_out_view(bars, kWorld, {50, 5, radius, depth, true}, error);
    };
  };
  const auto detail = [&](double radius, BreakOut parent) {
    return [=, &bars](KernelError& error) {
      return detail_view(bars, kWorld, 50, 5, radius, std::nullopt, parent, error);
    };
  };
  // Some cases hold two bad numbers to fix which is reported first: 40 to 40 with gap 0 names the
  // range, and radius 0 with depth 0 names the radius. NaN and infinity must be refused under the
  // same key as an ordinary bad value.
  const Case cases[] = {
      {"from = to, before the gap", broken(40, 40, 0), "kernel.break_must_greater"},
      {"to below from", broken(70, 40, 5), "kernel.break_must_greater"},
      {"from not a number", broken(kNaN, 70, 5), "kernel.break_must_greater"},
      {"to infinite", broken(40, kInfinity, 5), "kernel.break_must_greater"},
      {"no gap", broken(40, 70, 0), "kernel.break_gap_must_greater_zero"},
      {"gap not a number", broken(40, 70, kNaN), "kernel.break_gap_must_greater_zero"},
      {"break-out radius zero, before the depth", break_out(0, 0),
       "kernel.break_out_radius_must_greater_zero"},
      {"break-out radius not a number", break_out(kNaN, 4),
       "kernel.break_out_radius_must_greater_zero"},
      {"break-out depth negative", break_out(5, -1), "kernel.break_out_depth_must_greater_zero"},
      {"break-out depth infinite", break_out(5, kInfinity),
       "kernel.break_out_depth_must_greater_zero"},
      {"detail radius zero", detail(0, {}), "kernel.detail_window_radius_must_greater_zero"},
      {"parent break-out without depth", detail(5, {50, 5, 3, 0, true}),
       "kernel.break_out_radius_depth_must_both"},
      {"a body without geometry",
       [&](KernelError& error) { return section_view({&bar, &nothing}, kWorld, error); },
       "kernel.which_body_no_solid_nothing_measure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_EQ(c.run(error), ViewProjection{});
    EXPECT_EQ(error.key, c.key);
  }
  // An absent parent break-out is not looked at; absent bodies are no refusal.
  KernelError error;
  EXPECT_EQ(detail(5, {50, 5, 0, 0, false})(error).count, 1u);
  EXPECT_EQ(section_view({nullptr}, kWorld, error), ViewProjection{});
  EXPECT_EQ(broken_view({}, kWorld, false, 40, 70, 5, std::nullopt, error), ViewProjection{});
  // An empty view is also what a refusal returns, so only the error tells a refusal from a request
  // with no bodies. One error serves all three calls above.
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(ViewCuts, ABooleanThatFailsIsCountedNotTakenForEmptySpace) {
  const Solid bar = wrapped(test::box_shape(100, 10, 10));
  const Solid broken = broken_box();
  struct Case {
    const char* name;
    std::function<ViewProjection(KernelError&)> run;
    std::uint64_t skipped;
  };
  // The number skipped counts failed booleans, not bodies: one broken box fails twice where a view
  // needs two operations on it and once where it needs one. The intact bar is drawn in each case,
  // so the count stays 1 wherever the broken box stands in the list.
  const Case cases[] = {
      {"broken view: both ends of the body",
       [&](KernelError& error) {
         return broken_view({&broken, &bar}, kWorld, false, 40, 70, 5, std::nullopt, error);
       },
       2},
      {"break-out: the window's piece and the cut",
       [&](KernelError& error) {
         return break_out_view({&bar, &broken}, kWorld, {50, 5, 3, 4, true}, error);
       },
       2},
      {"detail: the window's piece",
       [&](KernelError& error) {
         return detail_view({&bar, &broken}, kWorld, 50, 5, 3, std::nullopt, {}, error);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ViewProjection view = c.run(error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(view.count, 1u);
    EXPECT_EQ(view.skipped, c.skipped);
  }
  // Sectioning comes first there, so the same body is refused outright.
  KernelError error;
  // The plane at z = 5 passes through the broken box, which spans z 0 to 10, so the section has to
  // cut it.
  EXPECT_EQ(section_view({&bar, &broken}, top_at(5), error), ViewProjection{});
  EXPECT_TRUE(error.reports_failure());
}

}  // namespace
}  // namespace kelvo::kernel
