// Pixel findings in the canvas plane's millimetres: the mapping through placement, turn and mirror,
// the axis-aligned lines a client may constrain, and the two contour forms.
#include <gtest/gtest.h>

#include "canvas_trace_forms.hpp"

namespace kelvo::bus {
namespace {

using picture::ContourKind;
using picture::ElementKind;
using picture::PixelPoint;

// Pixel positions and contours are turned into millimetres on the canvas plane and compared with
// values worked out by hand. The helper makes a picture of 200 by 100 pixels at 0.5 mm each, so
// 100 by 50 mm, centred on its placement origin. Pixel rows run downward while the plane's second
// axis runs upward, which flips that sign. The contour tests send the same canvas through the JSON
// writers, so lengths there scale by 0.5 and areas by 0.25.
doc::Canvas canvas_of(double rotation, double origin_u, double origin_v, bool flip) {
  doc::Canvas canvas;
  canvas.width_px = 200;
  canvas.height_px = 100;
  canvas.placement.mm_per_pixel = 0.5;
  canvas.placement.rotation = rotation;
  canvas.placement.origin_u = origin_u;
  canvas.placement.origin_v = origin_v;
  canvas.placement.flip = flip;
  // A support frame of its own, so that document space differs from the plane's.
  canvas.placement.support.frame = {{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  return canvas;
}

TEST(CanvasTraceForms, PixelsMapThroughPlacementTurnAndMirror) {
  // In the turned case, pixel (150, 50) lies 50 pixels right of the centre, or (25, 0) mm. A
  // quarter turn makes that (0, 25), and the origin (10, 20) moves it to (10, 45). The mirrored
  // case negates the first coordinate of the same offset, giving (-25, 0).
  const struct {
    const char* what;
    doc::Canvas canvas;
    PixelPoint pixel;
    double u, v;
  } cases[] = {
      {"the top-left corner", canvas_of(0, 0, 0, false), {0, 0}, -50, 25},
      {"the bottom-right corner", canvas_of(0, 0, 0, false), {200, 100}, 50, -25},
      {"the centre", canvas_of(0, 0, 0, false), {100, 50}, 0, 0},
      {"turned a quarter and moved", canvas_of(90, 10, 20, false), {150, 50}, 10, 45},
      {"mirrored", canvas_of(0, 0, 0, true), {150, 50}, -25, 0},
  };
  for (const auto& c : cases) {
    const CanvasPlanePoint point = canvas_pixel_to_plane(c.canvas, c.pixel);
    EXPECT_NEAR(point.inPlane.x, c.u, 1e-12) << c.what;
    EXPECT_NEAR(point.inPlane.y, c.v, 1e-12) << c.what;
    // The support frame starts at (1, 2, 3) with its first axis along document y and its second
    // along z, so x stays 1 while u and v add to y and z.
    EXPECT_NEAR(point.inDocument.x, 1, 1e-12) << c.what;
    EXPECT_NEAR(point.inDocument.y, 2 + c.u, 1e-12) << c.what;
    EXPECT_NEAR(point.inDocument.z, 3 + c.v, 1e-12) << c.what;
  }
  EXPECT_EQ(plane_xy_json(canvas_pixel_to_plane(canvas_of(0, 0, 0, false), {0, 0})), json({-50.0, 25.0}));
}

// The kind is left at its default, which is written as a line. The residual of 0.2 pixels comes
// out as 0.1 mm.
picture::TraceElement line(PixelPoint start, PixelPoint end) {
  picture::TraceElement e;
  e.start = start;
  e.end = end;
  e.residual = 0.2;
  return e;
}

TEST(CanvasTraceForms, TracedContoursListTheirAxisLinesAndTangentJoins) {
  // At 0.5 mm a pixel, 4 pixels make 2 mm: pixel rises of 6 and 8 over 200 are 3 and 4 mm over 100.
  picture::TracedContour contour;
  contour.kind = ContourKind::traced;
  contour.area = 400;
  contour.centroid = {100, 50};
  // The slopes straddle the 2 degree limit: 6 in 200 is about 1.7 degrees and 8 in 200 about 2.3.
  // The third line is therefore in neither axis list.
  contour.elements = {line({0, 50}, {200, 44}), line({200, 44}, {200, 0}), line({200, 0}, {0, 8})};
  picture::TraceElement arc;
  arc.kind = ElementKind::arc;
  arc.start = {0, 8};
  arc.end = {0, 50};
  arc.third = {-10, 29};
  arc.center = {0, 29};
  arc.radius = 21;
  contour.elements.push_back(arc);
  contour.tangentJoins = {{3, 0}};
  contour.pieces = 7;

  const json traced = traced_contour_json(canvas_of(0, 0, 0, false), contour);
  EXPECT_EQ(traced["center"], json({0.0, 0.0}));
  // Area takes the square of the scale: 400 square pixels times 0.25 is 100.
  EXPECT_EQ(traced["area"], 100.0);
  EXPECT_EQ(traced["ink"], "dark");
  EXPECT_EQ(traced["horizontal"], json({0})) << "3 in 100 lies within 2 degrees, 4 in 100 does not";
  EXPECT_EQ(traced["vertical"], json({1}));
  EXPECT_EQ(traced["tangent"], json({{3, 0}}));
  // The contour does hold a piece count of 7, but the traced form leaves it out; the untraced form
  // below writes it.
  EXPECT_FALSE(traced.contains("pieces"));
  EXPECT_EQ(traced["elements"][0], json({{"type", "line"}, {"start", {-50.0, 0.0}}, {"end", {50.0, 3.0}}, {"residual", 0.1}}));
  EXPECT_EQ(traced["elements"][3]["type"], "arc");
  // A point is shifted as well as scaled: (-10 - 100) * 0.5 is -55 and (50 - 29) * 0.5 is 10.5.
  // The radius is scaled alone, 21 * 0.5.
  EXPECT_EQ(traced["elements"][3]["third"], json({-55.0, 10.5}));
  EXPECT_EQ(traced["elements"][3]["radius"], 10.5);

  // Turned a quarter, the horizontal line becomes the vertical one.
  const json turned = traced_contour_json(canvas_of(90, 0, 0, false), contour);
  EXPECT_EQ(turned["horizontal"], json({1}));
  EXPECT_EQ(turned["vertical"], json({0}));

  contour.kind = ContourKind::untraced;
  contour.light = true;
  // The contour still has its elements and tangent join, yet the untraced form lists none of them.
  EXPECT_EQ(untraced_contour_json(canvas_of(0, 0, 0, false), contour),
            json({{"center", {0.0, 0.0}}, {"area", 100.0}, {"ink", "light"}, {"pieces", 7}}));
}

}  // namespace
}  // namespace kelvo::bus
