// A thread drawn by the standards from what a view already draws of its crest: which strokes, where,
// how long, dashed or not, and on which side of a break or inside which window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "drawing/thread_drawing.hpp"

namespace kelvo::drawing {
namespace {

using kernel::Curve2d;

constexpr double kPi = std::numbers::pi;

// The angles are left at their defaults; a full circle is given by its kind, centre and radius.
Curve2d circle(Vec2 centre, double radius) {
  Curve2d curve;
  curve.kind = kernel::Curve2dKind::circle;
  curve.center = centre;
  curve.radius = radius;
  return curve;
}

// One stroke in words, to the hundredth: what it is, how it is drawn, where it runs (a line from
// its lower end, whichever way it was drawn).
std::string told(const ThreadStroke& stroke) {
  // Longer text would be cut off by snprintf and not run past the buffer, which has ample room for
  // the strokes of these tests.
  char text[160];
  // The order of the questions decides what is told: the end of a thread first, then hidden, then
  // dashed. A hidden root is therefore told as "root hidden" whether or not it is dashed, and an
  // end line never mentions dashes.
  const char* how = stroke.thread_end ? (stroke.hidden ? "end hidden" : "end") : stroke.hidden ? "root hidden"
                                                                          : stroke.dashed    ? "root dashed"
                                                                                             : "root";
  const Curve2d& c = stroke.curve;
  switch (c.kind) {
    case kernel::Curve2dKind::line: {
      // The ends are ordered by x and then by y, so a line drawn from (15, 10) to (15, 2) is told
      // the same as one drawn the other way.
      const bool ordered = std::tie(c.start.x, c.start.y) <= std::tie(c.end.x, c.end.y);
      const Vec2 a = ordered ? c.start : c.end, b = ordered ? c.end : c.start;
      std::snprintf(text, sizeof text, "%s line %.2f,%.2f-%.2f,%.2f", how, a.x, a.y, b.x, b.y);
      break;
    }
    case kernel::Curve2dKind::circle:
      std::snprintf(text, sizeof text, "%s circle %.2f,%.2f r%.2f", how, c.center.x, c.center.y, c.radius);
      break;
    // Whatever is neither a line nor a circle is told as an arc, its angles turned from radians
    // into whole degrees.
    default:
      std::snprintf(text, sizeof text, "%s arc %.2f,%.2f r%.2f %.0f-%.0f", how, c.center.x, c.center.y, c.radius,
                    c.start_angle * 180 / kPi, c.end_angle * 180 / kPi);
  }
  return text;
}

// The order of the strokes is kept, so the expected lists below also fix the order in which they
// are drawn.
std::vector<std::string> told(const std::vector<ThreadStroke>& strokes) {
  std::vector<std::string> words;
  for (const ThreadStroke& stroke : strokes) words.push_back(told(stroke));
  return words;
}

// A basis lists the paper's right, the paper's up and the direction toward the viewer. Seen from
// the top, a point lands at its x and y; seen from the front, at its x and z.
const ViewBasis top{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const ViewBasis front{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// An M10 hole tapped 8 deep into the top of a plate at (10, 10), its drill 8.5, blind.
const DrawnThread tapped{{10, 10, 10}, {10, 10, 2}, 4.25, 5, true, false, true};

// The crest is given as what the view draws of it, sorted into visible, cut and hidden curves. The
// default fit has neither window nor break, so most cases can leave it empty.
struct Case {
  const char* what;
  DrawnThread thread;
  ViewBasis basis;
  std::vector<Curve2d> visible, cut, hidden;
  CalloutStyle style = CalloutStyle::iso;
  PictureFit fit;
  std::vector<std::string> strokes;
};

TEST(ThreadStrokes, AThreadIsDrawnWhereAndAsItsCrestIs) {
  // The radius of 4.25 is the crest radius of the tapped hole, and that is how the circle is known
  // for its crest; the cases with a radius of 8 or another centre draw nothing.
  const Curve2d drill = circle({10, 10}, 4.25);
  // The numbers follow from the axis at x 10: the crest shows at 10 ± 4.25, which is 5.75 and
  // 14.25, and the root at 10 ± 5, which is 5 and 15. The end line spans the wider of the two, the
  // root in a hole (5 to 15) and the crest on a shaft (44 to 56). Behind the boss the hidden crest
  // runs from 2 to 10, but the hidden root covers 2 to 6, where no visible one is drawn.
  const std::vector<Case> cases = {
      {"end-on on an ISO sheet: three quarters of the root, open at the upper right", tapped, top, {drill}, {}, {},
       CalloutStyle::iso, {}, {"root arc 10.00,10.00 r5.00 90-360"}},
      {"end-on on an ASME sheet: the root's whole circle, dashed", tapped, top, {drill}, {}, {}, CalloutStyle::asme, {},
       {"root dashed circle 10.00,10.00 r5.00"}},
      {"end-on, the crest hidden", tapped, top, {}, {}, {drill}, CalloutStyle::iso, {},
       {"root hidden arc 10.00,10.00 r5.00 90-360"}},
      {"end-on, no crest drawn: a counterbore's circle is no crest", tapped, top, {circle({10, 10}, 8)}, {}, {},
       CalloutStyle::iso, {}, {}},
      {"end-on, the crest elsewhere", tapped, top, {circle({30, 10}, 4.25)}, {}, {}, CalloutStyle::iso, {}, {}},
      {"from the side in a section: the root beside the crest and a thick line where the thread stops", tapped, front,
       {}, {line_geometry({5.75, 2}, {5.75, 10}), line_geometry({14.25, 10}, {14.25, 2})}, {}, CalloutStyle::iso, {},
       {"root line 15.00,2.00-15.00,10.00", "root line 5.00,2.00-5.00,10.00", "end line 5.00,2.00-15.00,2.00"}},
      {"from the side on an ASME sheet: the root dashed", tapped, front,
       {line_geometry({5.75, 2}, {5.75, 10}), line_geometry({14.25, 2}, {14.25, 10})}, {}, {}, CalloutStyle::asme, {},
       {"root dashed line 15.00,2.00-15.00,10.00", "root dashed line 5.00,2.00-5.00,10.00",
        "end line 5.00,2.00-15.00,2.00"}},
      {"from the side, seen only above a boss in front of its lower half", tapped, front,
       {line_geometry({5.75, 6}, {5.75, 10}), line_geometry({14.25, 6}, {14.25, 10})}, {},
       {line_geometry({5.75, 2}, {5.75, 10}), line_geometry({14.25, 2}, {14.25, 10})}, CalloutStyle::iso, {},
       {"root line 15.00,6.00-15.00,10.00", "root hidden line 15.00,2.00-15.00,6.00", "root line 5.00,6.00-5.00,10.00",
        "root hidden line 5.00,2.00-5.00,6.00", "end hidden line 5.00,2.00-15.00,2.00"}},
      {"a shaft's thread from the side, stopping at its shoulder: the root inside the crest, the end across the crest",
       {{50, 0, 0}, {50, 0, 20}, 6, 5.05, false, false, true}, front,
       {line_geometry({44, 0}, {44, 20}), line_geometry({56, 0}, {56, 20})}, {}, {}, CalloutStyle::iso, {},
       {"root line 44.95,0.00-44.95,20.00", "root line 55.05,0.00-55.05,20.00", "end line 44.00,20.00-56.00,20.00"}},
      {"at a slant", tapped, {{0.7071, 0.7071, 0}, {-0.4082, 0.4082, 0.8165}, {0.5774, -0.5774, 0.5774}}, {drill}, {}, {},
       CalloutStyle::iso, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The crest curves go in as visible, cut, hidden, in that order; swapping two of them would
    // turn hidden strokes into visible ones.
    EXPECT_EQ(told(thread_strokes({c.thread}, c.basis, c.fit, {c.visible, c.cut, c.hidden}, c.style)), c.strokes);
  }
}

// A detail shows what of the thread lies in its window; a break shows it where the break moved its
// crest.
TEST(ThreadStrokes, AWindowCutsAThreadAndABreakMovesIt) {
  PictureFit window;
  // The window's centre lies 4 from the axis, so its circle of radius 3 meets the root circle of
  // radius 5 where the cosine is (25 + 16 - 9) / 40 = 0.8, at about 37 degrees either side of
  // paper-right. The upper part falls into the gap of the ISO arc, which leaves one stroke from
  // about 323 to 360 degrees.
  window.window = doc::DetailWindow{.x = 14, .y = 10, .radius = 3};
  const std::vector<ThreadStroke> seen =
      thread_strokes({tapped}, top, window, {{circle({10, 10}, 4.25)}, {}, {}}, CalloutStyle::iso);
  // A second stroke would mean that the gap was drawn, and with none at all the next line would
  // read past the end.
  ASSERT_EQ(seen.size(), 1u);
  const Curve2d& arc = seen[0].curve;
  EXPECT_EQ(arc.kind, kernel::Curve2dKind::arc);
  EXPECT_NEAR(std::hypot(10 + 5 * std::cos(arc.start_angle) - 14, 10 + 5 * std::sin(arc.start_angle) - 10), 3, 1e-9)
      << "starts on the window's circle";
  // The window's circle meets the root above and below the axis; this picks the lower meeting
  // point, past 270 degrees.
  EXPECT_GT(arc.start_angle, 1.5 * kPi);
  EXPECT_NEAR(arc.end_angle, 2 * kPi, 1e-12) << "and runs to the gap ISO leaves, inside the window";

  // The plate drawn with 20 to 40 along x taken out and a 5 mm gap: a hole at x 50 is drawn at 35.
  PictureFit broken;
  // The break runs along x: 40 of the length goes and 5 comes back, so whatever lies past 40 moves
  // 35 to the left.
  broken.cut = doc::ViewBreak{.axis = false, .from = 20, .to = 40, .gap = 5};
  // The last flag is false here and true for the threads above that get an end line; accordingly
  // no end line is expected from the side.
  const DrawnThread far{{50, 10, 10}, {50, 10, 2}, 4.25, 5, true, false, false};
  EXPECT_EQ(told(thread_strokes({far}, top, broken, {{circle({35, 10}, 4.25)}, {}, {}}, CalloutStyle::iso)),
            (std::vector<std::string>{"root arc 35.00,10.00 r5.00 90-360"}));
  // From the front the moved axis at 35 puts the crest at 30.75 and 39.25 and the root at 30 and
  // 40. The strokes have to follow the crest as drawn, not the hole's own x of 50.
  EXPECT_EQ(told(thread_strokes({far}, front, broken,
                                {{line_geometry({30.75, 2}, {30.75, 10}), line_geometry({39.25, 2}, {39.25, 10})}, {}, {}},
                                CalloutStyle::iso)),
            (std::vector<std::string>{"root line 40.00,2.00-40.00,10.00", "root line 30.00,2.00-30.00,10.00"}));
}

}  // namespace
}  // namespace kelvo::drawing
