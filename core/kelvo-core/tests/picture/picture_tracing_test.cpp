// Tracing on pictures drawn in the test: the threshold, the regions and their boundaries, the fits a
// boundary is cut into, whole outlines with their holes, and the circles of a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "contour_fits.hpp"
#include "picture/picture_tracing.hpp"
#include "picture_files.hpp"
#include "region_labelling.hpp"

namespace kelvo::picture {
namespace {

using Drawing = test::GreyDrawing;

DecodedPicture pixels(const Drawing& drawing) {
  return {static_cast<std::uint32_t>(drawing.width), static_cast<std::uint32_t>(drawing.height), drawing.grey};
}

// The boundary of the drawing's first dark region.
BoundaryWalk first_boundary(const Drawing& drawing) {
  // Finds the topmost dark pixel, and the leftmost in its row; the index splits into column and
  // row by the width. The drawing must contain a pixel of value 0, or the start would lie below
  // the last row.
  const auto first = std::find(drawing.grey.begin(), drawing.grey.end(), 0) - drawing.grey.begin();
  return follow_boundary(pixels(drawing), 127, static_cast<std::uint32_t>(first % drawing.width),
                         static_cast<std::uint32_t>(first / drawing.width), true);
}

std::vector<PixelPoint> as_pixels(const BoundaryWalk& boundary) {
  std::vector<PixelPoint> points;
  BoundaryWalk::Reader reader(boundary, 0);
  // Reads exactly size() points; one more would return the first point again, since a reader goes
  // on round the end.
  for (std::size_t k = 0; k < boundary.size(); ++k) points.push_back(reader.next());
  return points;
}

std::size_t count_kind(const TracedContour& contour, ElementKind kind) {
  return static_cast<std::size_t>(std::count_if(contour.elements.begin(), contour.elements.end(),
                                                [&](const TraceElement& e) { return e.kind == kind; }));
}

TEST(PictureThreshold, OtsuSplitsAtTheBestSeparatedLevel) {
  // Sixty pixels of 0 and forty of 255. Each level from 0 to 254 separates them equally well, and
  // the expected answer is the lowest.
  Drawing two_levels(10, 10, 0);
  two_levels.box(0, 0, 10, 4, 255);
  const struct {
    const char* what;
    DecodedPicture picture;
    std::int32_t threshold;
  } cases[] = {
      {"only 0 and 255: the 255 pixels are light", pixels(two_levels), 0},
      {"one grey value: that value", pixels(Drawing(6, 4, 200)), 200},
      {"no pixels", DecodedPicture{}, 127},
  };
  for (const auto& c : cases) EXPECT_EQ(otsu_threshold(c.picture), c.threshold) << c.what;
}

TEST(RegionLabelling, BoundariesRunClockwiseAlongPixelEdgeMidpoints) {
  Drawing picture(6, 5);
  picture.box(2, 1, 3, 2);
  // A single pixel has four edges, and the walk gives their midpoints in the order top, right,
  // bottom, left.
  EXPECT_EQ(as_pixels(follow_boundary(pixels(picture), 127, 2, 1, true)),
            (std::vector<PixelPoint>{{2.5, 1}, {3, 1.5}, {2.5, 2}, {2, 1.5}}));

  // Pixels meeting only at a corner are apart; a 3 x 2 block walks its ten edges once.
  Drawing block(8, 8);
  block.box(2, 2, 5, 4);
  // This pixel touches the block only at the point (5, 4). Were corners to connect, the walk would
  // take in its four edges too and be longer than ten.
  block.box(5, 4, 6, 5);
  const std::vector<PixelPoint> walked = as_pixels(follow_boundary(pixels(block), 127, 2, 2, true));
  ASSERT_EQ(walked.size(), 10u);
  double twice = 0;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const PixelPoint p = walked[i], q = walked[(i + 1) % walked.size()];
    // Sums twice the enclosed area by the shoelace rule, taking the last point back to the first.
    // The midpoints cut the block's 6 pixels to 5.5, so the sum is 11.
    twice += p.x * q.y - q.x * p.y;
  }
  EXPECT_GT(twice, 0.0) << "positive in y-down coordinates";

  // A long walk keeps a few of its corners: any point is found again from them, and a read from
  // anywhere goes on round the end.
  Drawing round(120, 120);
  // The third argument of disc is the diameter, so this disc reaches 50 pixels from its centre.
  round.disc(60, 60, 100);
  const BoundaryWalk disc = first_boundary(round);
  const std::vector<PixelPoint> in_order = as_pixels(disc);
  ASSERT_GT(in_order.size(), 300u);
  for (std::size_t k = 0; k < in_order.size(); ++k) {
    // Compares access by index with the sequential read; both must rebuild the same point exactly.
    ASSERT_EQ(disc[k], in_order[k]) << k;
    const PixelPoint p = in_order[k], q = in_order[(k + 1) % in_order.size()];
    // Along a straight side the next midpoint is 1 away on one axis; round a corner it is half a
    // pixel away on both, which also sums to 1.
    ASSERT_EQ(std::abs(q.x - p.x) + std::abs(q.y - p.y), 1.0) << "from one edge to the next at " << k;
  }
  for (const std::size_t from : {std::size_t{0}, std::size_t{63}, std::size_t{64}, in_order.size() - 1, in_order.size()}) {
    BoundaryWalk::Reader reader(disc, from);
    // Runs 70 points beyond a full round, so each start crosses the end of the list. Starting at
    // size() must behave like starting at 0.
    for (std::size_t k = from; k < from + in_order.size() + 70; ++k) {
      ASSERT_EQ(reader.next(), in_order[k % in_order.size()]) << "read from " << from;
    }
  }
}

TEST(RegionLabelling, AFillMarksItsWholeRegionAndRecordsExtentsOnlyAwayFromTheBorder) {
  Drawing picture(20, 20);
  // An L: rows 3..9 of column 4, and row 9 from column 4 to 12; a ring of 0 pixels around white.
  picture.box(4, 3, 5, 10);
  picture.box(4, 9, 13, 10);
  picture.box(0, 15, 3, 17);  // touches the left edge
  const DecodedPicture grey = pixels(picture);
  RegionLabeller labeller(grey, 127);
  const RegionFill& l = labeller.fill_region(4, 3);
  EXPECT_FALSE(l.touchesBorder);
  EXPECT_FALSE(l.light);
  EXPECT_EQ(l.firstRow, 3u);
  // Extents are indexed from the region's first row and column. Rows 3 to 9 give seven entries, so
  // entry 6 is row 9, which spans columns 4 to 12.
  ASSERT_EQ(l.rowExtents.size(), 7u);
  EXPECT_EQ(l.rowExtents[6].lo, 4u);
  EXPECT_EQ(l.rowExtents[6].hi, 12u);
  EXPECT_EQ(l.firstColumn, 4u);
  ASSERT_EQ(l.columnExtents.size(), 9u);
  EXPECT_EQ(l.columnExtents[0].lo, 3u);
  EXPECT_EQ(l.columnExtents[8].lo, 9u);
  // Six rows of one pixel and one row of nine, 15 in all.
  EXPECT_EQ(l.area(), 6 + 9);
  for (std::uint32_t column = 4; column <= 12; ++column) EXPECT_TRUE(labeller.visited(column, 9));
  // This pixel lies in the angle of the L: inside its bounding box but not part of it, so the fill
  // must leave it unvisited.
  EXPECT_FALSE(labeller.visited(5, 8));

  const RegionFill& edge = labeller.fill_region(1, 16);
  EXPECT_TRUE(edge.touchesBorder);
  EXPECT_TRUE(edge.rowExtents.empty());
  // A region at the border gets no extents, but its pixels are still marked, so a scan that skips
  // visited pixels will not fill it again.
  EXPECT_TRUE(labeller.visited(0, 15) && labeller.visited(2, 16));
  // The scratch extents a fill used are clean for the next one.
  const RegionFill& white = labeller.fill_region(10, 2);
  EXPECT_TRUE(white.light);
  EXPECT_TRUE(white.touchesBorder);

  Drawing ring(40, 40);
  ring.disc(20, 20, 30);
  ring.disc(20, 20, 24, 255);
  const DecodedPicture ring_grey = pixels(ring);
  RegionLabeller rings(ring_grey, 127);
  // The pixel's centre is about 14.6 from the ring's centre, between the inner radius 12 and the
  // outer 15, so the fill starts on the ring itself.
  const RegionFill& outer = rings.fill_region(18, 5);
  double whole = 0;
  for (std::uint32_t row = 0; row < 40; ++row) {
    for (std::uint32_t column = 0; column < 40; ++column) {
      // Counts the pixels whose centres lie within the outer radius, white interior included,
      // independently of the labeller.
      if (std::hypot(column + 0.5 - 20, row + 0.5 - 20) <= 15) ++whole;
    }
  }
  EXPECT_EQ(outer.area(), whole) << "a ring counts the disc it bounds";
}

TEST(ContourFits, LinesAndCirclesFitTheirRunsAndRefuseWhatTheyCannotFit) {
  std::vector<PixelPoint> round;
  for (int i = 0; i < 36; ++i) {
    const double a = i * std::numbers::pi / 18;
    round.push_back({3 + 10 * std::cos(a), 4 + 10 * std::sin(a)});
  }
  // Indices run past the 36 points: 30 to 35 and then 0 to 4, eleven points over 100 degrees of
  // the circle.
  const CircleFit fit = fit_circle(round, 30, 40);  // across the list's end
  ASSERT_TRUE(fit.valid);
  EXPECT_NEAR(fit.center.x, 3, 1e-9);
  EXPECT_NEAR(fit.center.y, 4, 1e-9);
  EXPECT_NEAR(fit.radius, 10, 1e-9);
  EXPECT_LT(fit.maxDeviation, 1e-9);
  EXPECT_EQ(arc_winding(round, 0, 10, fit.center), 1) << "increasing angle runs clockwise on screen";
  const std::vector<PixelPoint> backwards(round.rbegin(), round.rend());
  EXPECT_EQ(arc_winding(backwards, 0, 10, fit.center), -1);

  EXPECT_FALSE(fit_circle(round, 0, 1).valid) << "two points";
  const std::vector<PixelPoint> straight{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  const CircleFit flat = fit_circle(straight, 0, 4);
  // Points on a line have no finite circle. Rounding decides whether the fit fails or returns an
  // enormous radius, so both outcomes are accepted.
  EXPECT_TRUE(!flat.valid || flat.radius > 1e6);

  const LineFit line = fit_line(straight, 4, 8);  // 4, 0, 1, 2, 3: ends at (3, 3) from (4, 4)
  EXPECT_NEAR(line.direction.x, -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(line.direction.y, -std::sqrt(0.5), 1e-12);
  // The ends coincide, so there is no vector from first to last to orient the line. The fit runs
  // along y = 0, and the points at y = 1 and y = -1 lie 1 away.
  const std::vector<PixelPoint> closed{{0, 0}, {4, 1}, {8, 0}, {4, -1}, {0, 0}};
  const LineFit loop = fit_line(closed, 0, 4);
  EXPECT_EQ(loop.direction, (PixelPoint{1, 0})) << "first and last the same point: the fit's own direction";
  EXPECT_NEAR(loop.maxDeviation, 1, 1e-12);

  EXPECT_TRUE(split_polyline(straight, 0, 4, 0.1).empty());
  const std::vector<PixelPoint> bend{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
  // The corner (3, 0) is 3 / √2, about 2.12, from the chord between the ends. Both halves are then
  // straight, so index 3 is the single breakpoint.
  EXPECT_EQ(split_polyline(bend, 0, 6, 0.5), std::vector<PointIndex>{3});
  const std::vector<PixelPoint> roof{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  // Points 1 and 2 are both 1 above the chord, and the earlier one wins. From there to the end,
  // point 2 is only about 0.45 off the new chord, under the tolerance, so no second breakpoint
  // follows.
  EXPECT_EQ(split_polyline(roof, 0, 3, 0.5), std::vector<PointIndex>{1}) << "the first of equally distant points";
  std::vector<PixelPoint> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({double(i), double(i % 2) * 5});
  EXPECT_EQ(split_polyline(zigzag, 0, 99, 0.5, 7).size(), 7u) << "stops at the limit";
}

// The split as a walk over every point of every stretch: what the searched split must give exactly.
std::vector<PointIndex> split_by_walking(std::span<const PixelPoint> points, PointIndex a, PointIndex b,
                                         double tolerance, std::size_t limit) {
  // Wraps round the list, so a stretch may end beyond the last index and even cover more than one
  // round.
  const auto at = [&](PointIndex i) { return points[static_cast<std::size_t>(i % std::ssize(points))]; };
  std::vector<PointIndex> found;
  std::vector<std::pair<PointIndex, PointIndex>> stack{{a, b}};
  while (!stack.empty() && found.size() < limit) {
    // The later half is pushed last and so split first. Under a limit this order decides which
    // breakpoints are found, so the searched split has to follow it as well.
    const auto [s, e] = stack.back();
    stack.pop_back();
    // Neighbouring indices have no point between them, so there is nothing to break at.
    if (e - s < 2) continue;
    const PixelPoint ps = at(s);
    const PixelPoint chord{at(e).x - ps.x, at(e).y - ps.y};
    const double length = std::hypot(chord.x, chord.y);
    double largest = -1.0;
    PointIndex c = s + 1;
    for (PointIndex i = s + 1; i < e; ++i) {
      const PixelPoint d{at(i).x - ps.x, at(i).y - ps.y};
      // A stretch that ends where it began has no chord, so its points are measured from the start
      // point instead.
      const double away = length > 0.0 ? std::abs(chord.x * d.y - chord.y * d.x) / length : std::hypot(d.x, d.y);
      // The strict comparison keeps the first of equally distant points; with >= the last would
      // win and the breakpoints would differ.
      if (away > largest) {
        largest = away;
        c = i;
      }
    }
    if (largest > tolerance) {
      found.push_back(c);
      stack.emplace_back(s, c);
      stack.emplace_back(c, e);
    }
  }
  // Breakpoints are found in the order the stretches are split, not along the list, so they are
  // sorted before being compared.
  std::sort(found.begin(), found.end());
  return found;
}

// Each point the mean of itself and its neighbours.
std::vector<PixelPoint> smoothed(const std::vector<PixelPoint>& p) {
  std::vector<PixelPoint> smooth(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Neighbours wrap round, so the list is treated as closed: the first point is averaged with
    // the last. Adding the size before subtracting 1 keeps the unsigned index from going below
    // zero.
    const PixelPoint a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
    // Multiplying by 1.0 / 3.0 can round differently from dividing by 3. The comparisons built on
    // this helper demand identical breakpoints, and a last-bit difference could turn a tie.
    smooth[i] = {(a.x + b.x + c.x) * (1.0 / 3.0), (a.y + b.y + c.y) * (1.0 / 3.0)};
  }
  return smooth;
}

TEST(ContourFits, TheSplitsFindExactlyTheBreakpointsOfAWalkOverEveryPoint) {
  std::vector<PixelPoint> polygon;  // twelve corners, each stretch between two of them equally bent
  for (int i = 0; i < 1200; ++i) {
    // Integer division picks one of the twelve sides, and the remainder gives the position along
    // it in hundredths.
    const double a = (i / 100) * std::numbers::pi / 6, t = (i % 100) / 100.0;
    const PixelPoint from{50 * std::cos(a), 50 * std::sin(a)}, to{50 * std::cos(a + std::numbers::pi / 6),
                                                                  50 * std::sin(a + std::numbers::pi / 6)};
    polygon.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
  }
  std::vector<PixelPoint> zigzag, folded, spiral;
  for (int i = 0; i < 5000; ++i) zigzag.push_back({double(i), double(i % 2) * 5});
  // Along one line and back: every point on the chord, and a closed stretch has no chord at all.
  for (int i = 0; i <= 40; ++i) folded.push_back({double(i < 20 ? i : 40 - i) * 0.5, 3.0});
  // Twenty thousand steps of 0.01 radian make almost 32 turns, while the radius grows from 10 to
  // about 210.
  for (int i = 0; i < 20000; ++i) {
    const double a = i * 0.01;
    spiral.push_back({(10 + a) * std::cos(a), (10 + a) * std::sin(a)});
  }
  Drawing square(60, 60), comb(700, 420), rounded(240, 180), disc(300, 300);
  square.box(10, 10, 50, 50);
  comb.box(2, 2, 698, 10);
  // Teeth one pixel wide with one-pixel gaps, 348 of them and 408 tall, give a very long walk from
  // a modest picture.
  for (int x = 2; x < 698; x += 2) comb.box(x, 10, x + 1, 418);
  rounded.rounded_box(30, 30, 210, 150, 25);
  disc.disc(150, 150, 250);
  // The walks keep names of their own because the table below stores their addresses.
  const BoundaryWalk square_walk = first_boundary(square), comb_walk = first_boundary(comb),
                     rounded_walk = first_boundary(rounded), disc_walk = first_boundary(disc);
  const std::vector<PixelPoint> squared = as_pixels(square_walk), combed = as_pixels(comb_walk),
                                roundly = as_pixels(rounded_walk), round = as_pixels(disc_walk);
  // Gives the size as a signed number, to match the signed indices of the table.
  const auto n = [](const std::vector<PixelPoint>& p) { return std::ssize(p); };
  const std::vector<PixelPoint> single{{1, 1}}, two{{0, 0}, {3, 4}}, roof{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  const struct {
    const char* what;
    // A reference, so each vector listed below must be a named local that outlives the table.
    const std::vector<PixelPoint>& points;
    PointIndex a, b;
    double tolerance;
    std::size_t limit;
    const BoundaryWalk* walked = nullptr;  // the same points as the boundary walk gives them
  } cases[] = {
      {"one point", single, 0, 0, 0.5, SIZE_MAX},
      {"two points", two, 0, 1, 0.5, SIZE_MAX},
      {"two points round to the first again", two, 0, 2, 0.5, SIZE_MAX},
      {"no room for a breakpoint", roof, 0, 3, 0.5, 0},
      {"a roof of two equally far points", roof, 0, 3, 0.5, SIZE_MAX},
      {"a closed roof", roof, 0, 4, 0.1, SIZE_MAX},
      {"a polygon of equal sides, closed", polygon, 0, n(polygon), 0.5, SIZE_MAX},
      {"a polygon from a corner to the opposite one", polygon, 0, 600, 0.5, SIZE_MAX},
      {"a polygon across the list's end", polygon, 1150, 1850, 0.5, SIZE_MAX},
      {"a polygon round more than once", polygon, 1070, 1070 + 1900, 1.0, SIZE_MAX},
      {"a polygon split at no tolerance", polygon, 0, n(polygon), 0.0, SIZE_MAX},
      {"a zigzag of equal teeth", zigzag, 0, n(zigzag) - 1, 0.5, SIZE_MAX},
      {"a zigzag up to the limit", zigzag, 0, n(zigzag) - 1, 0.5, 239},
      {"a zigzag stopped at the first", zigzag, 0, n(zigzag) - 1, 0.5, 1},
      {"a line folded back, open", folded, 0, 30, 0.25, SIZE_MAX},
      {"a line folded back, closed", folded, 0, n(folded) - 1, 0.25, SIZE_MAX},
      {"a spiral", spiral, 0, n(spiral) - 1, 0.5, SIZE_MAX},
      {"a square's staircase, closed", squared, 0, n(squared), 1.5, SIZE_MAX, &square_walk},
      {"a rounded rectangle, closed", roundly, 0, n(roundly), 1.0, SIZE_MAX, &rounded_walk},
      {"a rounded rectangle across the end", roundly, n(roundly) / 2, n(roundly) + 100, 1.5, SIZE_MAX, &rounded_walk},
      {"a disc, closed", round, 0, n(round), 0.5, SIZE_MAX, &disc_walk},
      {"a comb, half of it", combed, 0, n(combed) / 2, 1.5, SIZE_MAX, &comb_walk},
      {"a comb up to the limit", combed, 0, n(combed), 1.5, 239, &comb_walk},
      {"a comb, the rest after the limit", combed, n(combed) / 3, n(combed), 1.5, 17, &comb_walk},
  };
  for (const auto& c : cases) {
    // Equality is exact, with no tolerance on the indices: the fast split must make the same
    // choices as the plain walk, ties and limits included.
    EXPECT_EQ(split_polyline(c.points, c.a, c.b, c.tolerance, c.limit),
              split_by_walking(c.points, c.a, c.b, c.tolerance, c.limit))
        << c.what;
    EXPECT_EQ(split_smoothed_polyline(c.points, c.a, c.b, c.tolerance, c.limit),
              split_by_walking(smoothed(c.points), c.a, c.b, c.tolerance, c.limit))
        << c.what << ", smoothed";
    // Just the cases that come from a drawing have a boundary walk to repeat the smoothed split
    // on.
    if (c.walked == nullptr) continue;
    EXPECT_EQ(split_smoothed_polyline(*c.walked, c.a, c.b, c.tolerance, c.limit),
              split_by_walking(smoothed(c.points), c.a, c.b, c.tolerance, c.limit))
        << c.what << ", smoothed from the walk";
  }

  // Walks on a coarse grid: equally far points and collinear runs everywhere, stretches of any length
  // from anywhere, round the list's end and back to their start.
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::vector<PixelPoint> walk{{0, 0}};
    // Each fourth round may have up to 3000 points and the others up to 60, with at least one, so
    // very short lists are covered too.
    const auto count = 1 + random() % (round % 4 == 0 ? 3000 : 60);
    for (std::size_t i = 1; i < count; ++i) {
      const PixelPoint last = walk.back();
      // Each coordinate moves by -1, 0 or 1, so a step may stay in place and leave two equal
      // points in a row.
      walk.push_back({last.x + double(random() % 3) - 1.0, last.y + double(random() % 3) - 1.0});
    }
    const auto a = static_cast<PointIndex>(random() % count);
    // The stretch may be empty or run to almost two full rounds of the list.
    const PointIndex b = a + static_cast<PointIndex>(random() % (2 * count));
    // Tolerances are 0, 0.5, 1 or 1.5. With points on whole coordinates, distances can equal these
    // exactly, which tests the strict comparison.
    const double tolerance = (random() % 4) * 0.5;
    // Half of the rounds are unlimited; the others stop after 0 to 19 breakpoints.
    const std::size_t limit = random() % 2 ? SIZE_MAX : random() % 20;
    ASSERT_EQ(split_polyline(walk, a, b, tolerance, limit), split_by_walking(walk, a, b, tolerance, limit))
        << "walk " << round << ": " << count << " points, " << a << " .. " << b << " within " << tolerance;
    ASSERT_EQ(split_smoothed_polyline(walk, a, b, tolerance, limit),
              split_by_walking(smoothed(walk), a, b, tolerance, limit))
        << "smoothed walk " << round;
  }
}

ContourPiece line_piece(PixelPoint point, PixelPoint direction) {
  ContourPiece piece;
  piece.line.point = point;
  piece.line.direction = direction;
  return piece;
}

ContourPiece arc_piece(PixelPoint center, double radius) {
  ContourPiece piece;
  piece.isArc = true;
  piece.circle = {center, radius, 0, 0, true};
  return piece;
}

TEST(ContourFits, CornersWhereTwoPiecesMeet) {
  const double shallow = 5 * std::numbers::pi / 180;
  // Nearly parallel lines: the midpoint of the feet of (10, 1) on y = 0 and on the tilted line.
  const PixelPoint tilt{std::cos(shallow), std::sin(shallow)};
  // Length of the step from (0, 2) to (10, 1), which is (10, -1), projected onto the tilted line.
  // Going that far from (0, 2) gives the foot; the foot on y = 0 is (10, 0). The lines really
  // cross near x = -22.9, far from the join.
  const double along = 10 * tilt.x - 1 * tilt.y;
  const PixelPoint between{(10 + tilt.x * along) / 2, (2 + tilt.y * along) / 2};
  // The joins choose between candidates. The line meets the circle at x = 5 and x = 15, and (6, 1)
  // selects 5. The crossing circles meet at (3, 4) and (3, -4), and (3, -5) selects the second.
  const struct {
    const char* what;
    ContourPiece before, after;
    PixelPoint near;
    bool tangent;
    PixelPoint corner;
  } cases[] = {
      {"lines across: their intersection", line_piece({0, 0}, {1, 0}), line_piece({5, 5}, {0, 1}), {4, 1}, false, {5, 0}},
      {"lines under 10 degrees: between the feet, not far away", line_piece({0, 0}, {1, 0}),
       line_piece({0, 2}, tilt), {10, 1}, false, between},
      {"a line through a circle: the crossing nearer the join", line_piece({0, 0}, {1, 0}), arc_piece({10, 0}, 5),
       {6, 1}, false, {5, 0}},
      {"a line touching a circle: the foot", line_piece({0, 0}, {1, 0}), arc_piece({10, 5}, 5), {9, 0}, true, {10, 0}},
      {"tangent circles: between their touching points", arc_piece({0, 0}, 5), arc_piece({10, 0}, 5), {5, 1}, true,
       {5, 0}},
      {"crossing circles: the crossing nearer the join", arc_piece({0, 0}, 5), arc_piece({6, 0}, 5), {3, -5}, false,
       {3, -4}},
  };
  for (const auto& c : cases) {
    const PixelPoint got = corner_point(c.before, c.after, c.near, c.tangent);
    EXPECT_NEAR(got.x, c.corner.x, 1e-9) << c.what;
    EXPECT_NEAR(got.y, c.corner.y, 1e-9) << c.what;
  }
}

TEST(ContourFits, AFilletIsMovedOntoTheBisectorOnlyWhenItStillFollowsItsPoints) {
  // A quarter circle of radius 10 touching y = 0 and x = 20, its points as sampled.
  std::vector<PixelPoint> points;
  // Twenty-one points from -90 to 0 degrees, running from (10, 0) on the first line to (20, 10) on
  // the second.
  for (int i = 0; i <= 20; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 40;
    points.push_back({10 + 10 * std::cos(a), 10 + 10 * std::sin(a)});
  }
  const ContourPiece before = line_piece({0, 0}, {1, 0}), after = line_piece({20, 0}, {0, 1});
  // Starts slightly off the true circle, so the refit has something to correct: the centre by 0.2
  // and 0.1, the radius by 0.1.
  ContourPiece arc = arc_piece({10.2, 9.9}, 10.1);
  arc.first = 0;
  arc.last = 20;
  refit_fillet(points, before, arc, after, 1.0);
  EXPECT_NEAR(arc.circle.center.x, 10, 1e-6);
  EXPECT_NEAR(arc.circle.center.y, 10, 1e-6);
  EXPECT_NEAR(arc.circle.radius, 10, 1e-6);

  // 0.05 radian is about 2.9 degrees. Lines this close to parallel hardly fix a fillet between
  // them, so the arc must stay as it was.
  const ContourPiece nearly = line_piece({0, 0}, {std::cos(0.05), std::sin(0.05)});
  ContourPiece kept = arc_piece({10.2, 9.9}, 10.1);
  kept.last = 20;
  refit_fillet(points, before, kept, nearly, 1.0);
  EXPECT_EQ(kept.circle.center, (PixelPoint{10.2, 9.9})) << "lines under 5 degrees apart";
  // With the second line moved to x = 21, a circle touching both lines cannot stay within 0.1 of
  // points that end at x = 20, so the earlier circle is kept.
  refit_fillet(points, before, kept, line_piece({21, 0}, {0, 1}), 0.1);
  EXPECT_EQ(kept.circle.radius, 10.1) << "a fillet that strays beyond the tolerance";
}

struct TracedShape {
  const char* what;
  Drawing picture;
  // Expected numbers of each element kind, and of the joins where neighbours meet smoothly. A
  // rounded rectangle has two such joins per corner arc, eight in all.
  std::size_t lines, arcs, circles, tangent;
};

TEST(OutlineTracing, ShapesComeBackAsTheChainsAPersonWouldDraw) {
  Drawing square(200, 200);
  square.box(50, 50, 150, 150);
  Drawing round(100, 100);
  round.disc(50, 50, 40);
  Drawing rounded(240, 180);
  rounded.rounded_box(30, 30, 210, 150, 25);
  Drawing slot(200, 100);
  // The slot is 40 high with corners of radius 20, so its short sides vanish and each end becomes
  // a single half circle.
  slot.rounded_box(20, 30, 180, 70, 20);
  const TracedShape shapes[] = {
      {"a square", square, 4, 0, 0, 0},
      {"a disc", round, 0, 0, 1, 0},
      {"a rounded rectangle", rounded, 4, 4, 0, 8},
      {"a slot", slot, 2, 2, 0, 4},
  };
  for (const TracedShape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const OutlineTrace trace = trace_outline(pixels(shape.picture), {});
    const TracedContour& outline = trace.outline;
    ASSERT_EQ(outline.kind, ContourKind::traced) << outline.pieces;
    EXPECT_FALSE(trace.thresholdSent);
    EXPECT_EQ(count_kind(outline, ElementKind::line), shape.lines);
    EXPECT_EQ(count_kind(outline, ElementKind::arc), shape.arcs);
    EXPECT_EQ(count_kind(outline, ElementKind::circle), shape.circles);
    EXPECT_EQ(outline.tangentJoins.size(), shape.tangent);
    for (std::size_t i = 0; i < outline.elements.size(); ++i) {
      const TraceElement& e = outline.elements[i];
      // The chain must close exactly, not just within a tolerance. Adding the size first avoids an
      // unsigned underflow at i = 0, and a lone circle is compared with itself.
      EXPECT_EQ(e.start, outline.elements[(i + outline.elements.size() - 1) % outline.elements.size()].end);
      EXPECT_LE(e.maxDeviation, 3.0);
    }
  }

  const TracedContour square_outline = trace_outline(pixels(square), {}).outline;
  std::vector<PixelPoint> corners;
  for (const TraceElement& e : square_outline.elements) corners.push_back(e.start);
  // Sorts by y and then x, so the check does not depend on which corner the chain starts from.
  std::sort(corners.begin(), corners.end(), [](PixelPoint a, PixelPoint b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  const PixelPoint expected[] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i].x, 0.75);
    EXPECT_NEAR(corners[i].y, expected[i].y, 0.75);
  }
  // Each of the four corners loses a triangle with legs of half a pixel, 1/8 each, which makes the
  // 0.5.
  EXPECT_NEAR(square_outline.area, 100 * 100 - 0.5, 1e-9) << "the edge midpoints cut each corner";
  EXPECT_NEAR(square_outline.centroid.x, 100, 1e-9);
  EXPECT_NEAR(square_outline.centroid.y, 100, 1e-9);

  const TraceElement circle = trace_outline(pixels(round), {}).outline.elements.at(0);
  EXPECT_NEAR(circle.radius, 20, 0.5);
  // A full circle has no separate ends, so its three points are one and the same.
  EXPECT_EQ(circle.start, circle.end);
  EXPECT_EQ(circle.start, circle.third);

  // A fine saw-tooth edge needs hundreds of pieces: the split gives up once there are too many.
  Drawing saw(900, 120);
  saw.box(20, 40, 880, 100);
  // One-pixel teeth every three pixels, 286 in total, far more than the split will follow.
  for (int x = 21; x < 879; x += 3) saw.box(x, 30, x + 1, 40);
  const OutlineTrace jagged = trace_outline(pixels(saw), {});
  EXPECT_EQ(jagged.outline.kind, ContourKind::untraced);
  // The reported count is where the split stopped, not the number of pieces the edge would need,
  // and no partial outline is returned.
  EXPECT_EQ(jagged.outline.pieces, 241u);
  EXPECT_TRUE(jagged.outline.elements.empty());
}

TEST(OutlineTracing, ThePartIsTheLargestRegionClearOfTheEdgesAndItsHolesOpenUnderIt) {
  // Specks: a region of 51 pixels is a part, one of 50 is not.
  for (const int area : {50, 51}) {
    Drawing picture(40, 40);
    picture.box(10, 10, 17, 17);  // 49
    // Adds one or two pixels beside the block's top row, joined along an edge, to bring the area
    // to 50 or 51.
    picture.box(17, 10, 17 + area - 49, 11);
    EXPECT_EQ(trace_outline(pixels(picture), {}).outline.kind == ContourKind::none, area == 50) << area;
  }

  // A light square in a dark frame running along the picture's edges.
  Drawing framed(100, 100, 0);
  // The dark frame touches the picture's edge and so cannot be the part, which leaves the light
  // square as the largest candidate.
  framed.box(30, 30, 70, 70, 255);
  const OutlineTrace light = trace_outline(pixels(framed), {});
  EXPECT_TRUE(light.outline.light);
  EXPECT_EQ(light.outline.elements.size(), 4u);

  // A ring: the ring is the part, its inside a hole; an island in the hole is neither.
  Drawing ring(120, 120);
  ring.disc(60, 60, 100);
  ring.disc(60, 60, 60, 255);
  ring.disc(60, 60, 20);
  const OutlineTrace ringed = trace_outline(pixels(ring), {});
  EXPECT_FALSE(ringed.outline.light);
  EXPECT_NEAR(ringed.outline.elements.at(0).radius, 50, 0.5);
  // The hole has radius 30. The island of radius 10 inside it must neither be listed nor add to
  // the number found.
  ASSERT_EQ(ringed.holes.size(), 1u);
  EXPECT_TRUE(ringed.holes[0].light);
  EXPECT_NEAR(ringed.holes[0].elements.at(0).radius, 30, 0.5);
  EXPECT_EQ(ringed.holesFound, 1u);

  // Two parts of one area: the first in row order wins.
  Drawing twins(100, 60);
  twins.box(60, 10, 80, 30);
  twins.box(10, 20, 30, 40);
  // Both squares cover 400 pixels. The one that starts on row 10 has its centre at x = 70; picking
  // the other would give 20.
  EXPECT_NEAR(trace_outline(pixels(twins), {}).outline.centroid.x, 70, 1e-9);

  // Sent levels beyond the picture's make it all one ink.
  for (const std::int32_t level : {255, -1}) {
    const OutlineTrace all = trace_outline(pixels(ring), {.threshold = level});
    EXPECT_TRUE(all.thresholdSent);
    EXPECT_EQ(all.threshold, level);
    EXPECT_EQ(all.outline.kind, ContourKind::none);
    EXPECT_TRUE(all.holes.empty() && all.untracedHoles.empty());
  }

  // Sixty round holes of growing size: fifty listed, largest first.
  Drawing plate(460, 400);
  plate.box(10, 10, 450, 390);
  // Diameters rise from 12 to 29.7, and centres 42 apart across and 60 down keep the holes from
  // merging.
  for (int i = 0; i < 60; ++i) plate.disc(40 + (i % 10) * 42, 40 + (i / 10) * 60, 12 + i * 0.3, 255);
  const OutlineTrace holes = trace_outline(pixels(plate), {});
  // The number found counts the holes that the list of fifty leaves out.
  EXPECT_EQ(holes.holesFound, 60u);
  ASSERT_EQ(holes.holes.size(), 50u);
  for (std::size_t i = 1; i < holes.holes.size(); ++i) EXPECT_GE(holes.holes[i - 1].area, holes.holes[i].area);
  EXPECT_EQ(holes.holes[0].elements.at(0).kind, ElementKind::circle);
  EXPECT_EQ(holes.untracedHolesFound, 0u);
}

TEST(CircleFinding, RoundRegionsOfEitherInkAndTheRestUntraced) {
  Drawing picture(400, 300);
  picture.disc(60, 60, 30);
  picture.disc(200, 150, 100);
  // White over the inside of the black disc leaves a ring 3 pixels wide, so one centre yields a
  // dark circle of 100 and a light one of 94.
  picture.disc(200, 150, 94, 255);
  picture.box(300, 30, 340, 70);
  picture.disc(60, 250, 7);
  const CircleSearch search = find_circles(pixels(picture), {});
  ASSERT_EQ(search.circles.size(), 3u);
  EXPECT_NEAR(search.circles[0].diameter, 100, 1.0);
  EXPECT_FALSE(search.circles[0].light);
  EXPECT_NEAR(search.circles[1].diameter, 94, 1.0);
  EXPECT_TRUE(search.circles[1].light);
  EXPECT_NEAR(search.circles[2].diameter, 30, 0.5);
  EXPECT_NEAR(search.circles[2].center.x, 60, 1e-9);
  EXPECT_NEAR(search.circles[2].center.y, 60, 1e-9);
  EXPECT_LT(search.circles[2].residual, 0.6);
  // Groups hold indices into the circle list, which runs from the largest down, so 0 and 1 are the
  // ring's two edges.
  EXPECT_EQ(search.concentric, (std::vector<std::vector<std::uint64_t>>{{0, 1}}));
  ASSERT_EQ(search.untraced.size(), 1u);
  // The 40 by 40 square is not round, so it is reported with its area of 1600 pixels instead of a
  // diameter.
  EXPECT_EQ(search.untraced[0].area, 1600);
  EXPECT_EQ(search.untraced[0].centroid, (PixelPoint{320, 50}));
  EXPECT_EQ(search.circlesFound, 3u) << "a disc 7 pixels across is never reported";

  const struct {
    const char* what;
    CircleOptions options;
    std::size_t circles, untraced;
  } limits[] = {
      {"a 7-pixel floor a smaller minimum cannot lower", {.minDiameterPx = 1}, 3, 1},
      {"regions under the smallest area passed over", {.minDiameterPx = 50}, 2, 0},
      {"circles above the largest in neither list", {.maxDiameterPx = 50}, 1, 1},
  };
  for (const auto& c : limits) {
    const CircleSearch limited = find_circles(pixels(picture), c.options);
    EXPECT_EQ(limited.circles.size(), c.circles) << c.what;
    EXPECT_EQ(limited.untraced.size(), c.untraced) << c.what;
  }
}

TEST(CircleFinding, CirclesOfOneSizeGroupAndTheListIsCut) {
  Drawing sizes(420, 120);
  const double diameters[] = {30, 60, 30, 59.6, 59.3};
  for (int i = 0; i < 5; ++i) sizes.disc(45 + i * 80, 60, diameters[i]);
  const CircleSearch grouped = find_circles(pixels(sizes), {});
  ASSERT_EQ(grouped.circles.size(), 5u);
  // From the largest down the sizes are 60, 59.6, 59.3, 30, 30. The first three are close enough
  // to count as one size, and the two discs of 30 form the second group.
  EXPECT_EQ(grouped.equal, (std::vector<std::vector<std::uint64_t>>{{0, 1, 2}, {3, 4}}));
  EXPECT_LT(grouped.circles[3].center.x, grouped.circles[4].center.x) << "equal sizes by y, then x";
  EXPECT_TRUE(grouped.concentric.empty());

  Drawing many(16 * 14 + 4, 16 * 14 + 4);
  // Sixteen discs to a row at a spacing of 14 leave gaps of 4 pixels, so the 250 discs stay
  // separate regions.
  for (int i = 0; i < 250; ++i) many.disc(9 + (i % 16) * 14, 9 + (i / 16) * 14, 10);
  const CircleSearch cut = find_circles(pixels(many), {});
  EXPECT_EQ(cut.circlesFound, 250u);
  // The list stops at 200 circles while the count above still reports all 250, so a caller can
  // tell that it was cut.
  EXPECT_EQ(cut.circles.size(), 200u);
}

}  // namespace
}  // namespace kelvo::picture
