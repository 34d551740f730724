// Canvas tracing against the real core: pictures drawn in the test, imported at 0.1 mm a pixel on
// XY, their circles and outlines read back in the canvas plane's millimetres, placement followed,
// and the refusals - none of which, like the answers, changes the document.
#include <cmath>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// The tests draw simple shapes whose sizes are known in pixels, import them at one fixed scale and
// compare the traced geometry with sizes worked out by hand. Queries go through query(), so
// reading a canvas is also checked to leave the document alone.
class CanvasTracing : public CoreSession {
protected:
  // Imports on XY without an origin, which puts the picture's centre at the plane's zero. With the
  // fixed scale, 10 pixels are 1 mm, and an expected coordinate is the pixel distance from the
  // centre times 0.1.
  std::string import(const std::string& png) {
    return result_of("import.png", {{"content", base64url_encode(png)}, {"support", {{"plane", "XY"}}}, {"mmPerPixel", 0.1}})
        ["canvasId"];
  }
  // A query answers with no events, and leaves the revision and the history as they were.
  json query(const std::string& command, const json& args) { return unchanged_result(command, args); }
};

TEST_F(CanvasTracing, CirclesOfEitherInkAreFoundAndPlacedOnTheCanvasPlane) {
  start();
  EXPECT_EQ(error_of("query.canvas_circles", {{"canvas", "cv:1"}})["messageId"], "doc.none_open.short");
  EXPECT_EQ(error_of("query.canvas_outline", {{"canvas", "cv:1"}})["hintId"], "doc.none_open.hint");
  ok("doc.new");
  // Shapes paint over earlier ones, so the order counts. The third disc argument is the diameter:
  // the white disc of 94 on the black one of 100 leaves a ring 3 pixels wide, whose two edges are
  // a dark and a light circle. The box is ink that is no circle.
  const std::string canvas = import(test::GreyDrawing(400, 300)
                                        .disc(60, 60, 30)
                                        .disc(200, 150, 100)
                                        .disc(200, 150, 94, 255)
                                        .box(300, 30, 340, 70)
                                        .png());

  const json found = query("query.canvas_circles", {{"canvas", canvas}});
  EXPECT_EQ(found["canvasId"], canvas);
  EXPECT_EQ(found["calibration"], "sent");
  EXPECT_EQ(found["mmPerPixel"], 0.1);
  // No threshold was sent, so the core took one from the picture and says so.
  EXPECT_EQ(found["thresholdFrom"], "picture");
  const json& circles = found["circles"];
  ASSERT_EQ(circles.size(), 3u) << found;
  EXPECT_EQ(found["circlesFound"], 3);
  const struct {
    double diameter;
    const char* ink;
  } expected[] = {{10.0, "dark"}, {9.4, "light"}, {3.0, "dark"}};
  // Circles are expected largest first, and the checks below use index 2 for the small disc. The
  // allowance of 0.1 mm is one pixel.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(circles[i]["diameter"].get<double>(), expected[i].diameter, 0.1) << i;
    EXPECT_EQ(circles[i]["ink"], expected[i].ink) << i;
    EXPECT_LT(circles[i]["residual"].get<double>(), 0.15) << i;
  }
  // The disc's centre, pixel (60, 60), 14 mm left of the picture's centre and 9 mm above it.
  EXPECT_NEAR(circles[2]["center"][0].get<double>(), -14, 1e-9);
  // Rows count downwards in a picture while y points up on the plane: 150 - 60 = 90 rows above the
  // centre give plus 9 mm.
  EXPECT_NEAR(circles[2]["center"][1].get<double>(), 9, 1e-9);
  // The point is given in three coordinates. On XY with the canvas at the origin, its x and y
  // equal the centre's, and z is zero.
  EXPECT_NEAR(circles[2]["point"]["x"].get<double>(), -14, 1e-9);
  EXPECT_NEAR(circles[2]["point"]["y"].get<double>(), 9, 1e-9);
  EXPECT_EQ(circles[2]["point"]["z"], 0.0);
  // The numbers are positions in the circles list: 0 and 1 are the outer and inner edge of the
  // ring. No two diameters match, so the list of equal circles is empty.
  EXPECT_EQ(found["concentric"], json({{0, 1}}));
  EXPECT_EQ(found["equal"], json::array());
  ASSERT_EQ(found["untraced"].size(), 1u);
  // The box is 40 x 40 pixels, or 4 x 4 mm, which makes 16 square millimetres. Its centre, pixel
  // (320, 50), is 120 pixels right of and 100 above the picture's centre, giving (12, 10).
  EXPECT_NEAR(found["untraced"][0]["area"].get<double>(), 16, 1e-9);
  EXPECT_EQ(found["untraced"][0]["ink"], "dark");
  EXPECT_EQ(found["untraced"][0]["center"], json({12.0, 10.0}));
  EXPECT_EQ(found["untracedFound"], 1);
  EXPECT_EQ(query("query.canvas_circles", {{"canvas", canvas}}), found) << "the same answer again";

  // A smallest diameter of 5 drops the 3 mm disc. A 5 mm circle covers about 19.6 square
  // millimetres, more than the box's 16, so the box goes too. A threshold of 0 is a real value,
  // not a missing one, and still counts pure black as ink.
  const json sized = query("query.canvas_circles", {{"canvas", canvas}, {"minDiameter", 5}, {"threshold", 0}});
  EXPECT_EQ(sized["circles"].size(), 2u);
  EXPECT_EQ(sized["untraced"].size(), 0u) << "a region under the smallest area is passed over";
  EXPECT_EQ(sized["threshold"], 0);
  EXPECT_EQ(sized["thresholdFrom"], "sent");
  EXPECT_EQ(query("query.canvas_circles", {{"canvas", canvas}, {"maxDiameter", 5}})["circles"].size(), 1u);
  // Equal limits are a valid range. No circle measures 12.25 mm, so the answer is an empty list
  // and not a refusal.
  EXPECT_EQ(query("query.canvas_circles", {{"canvas", canvas}, {"minDiameter", 12.25}, {"maxDiameter", 12.25}})["circles"],
            json::array());

  // Turned and moved, the canvas answers with the same sizes at the new places.
  ok("doc.set_canvas_frame", {{"canvas", canvas}, {"rotation", 90}, {"origin", {10, 20}}});
  const json turned = query("query.canvas_circles", {{"canvas", canvas}});
  // Compared exactly, since turning and moving the canvas must not touch a measured size.
  EXPECT_EQ(turned["circles"][2]["diameter"], circles[2]["diameter"]);
  EXPECT_NEAR(turned["circles"][2]["center"][0].get<double>(), 10 - 9, 1e-9);
  EXPECT_NEAR(turned["circles"][2]["center"][1].get<double>(), 20 - 14, 1e-9);
}

TEST_F(CanvasTracing, OutlinesComeBackAsLinesArcsAndCirclesWithTheirHoles) {
  start();
  ok("doc.new");
  // The box is 100 pixels wide and centred, so its corners lie 5 mm from zero on both axes.
  const std::string square = import(test::GreyDrawing(200, 200).box(50, 50, 150, 150).png());
  const json traced = query("query.canvas_outline", {{"canvas", square}});
  EXPECT_EQ(traced["thresholdFrom"], "picture");
  // No tolerance was sent; the default comes out here as 0.15 mm, one and a half pixels at this
  // scale.
  EXPECT_NEAR(traced["tolerance"].get<double>(), 0.15, 1e-12);
  EXPECT_EQ(traced["untraced"], nullptr);
  EXPECT_EQ(traced["holes"], json::array());
  EXPECT_EQ(traced["holesFound"], 0);
  EXPECT_EQ(traced["untracedHoles"], json::array());
  const json& outline = traced["outline"];
  ASSERT_TRUE(outline.is_object()) << traced;
  ASSERT_EQ(outline["elements"].size(), 4u);
  // Only absolute values are compared, so the outline may begin at any corner and run either way
  // round. The allowance of 0.08 mm stays under one pixel.
  for (const json& element : outline["elements"]) {
    EXPECT_EQ(element["type"], "line");
    for (const char* end : {"start", "end"}) {
      EXPECT_NEAR(std::abs(element[end][0].get<double>()), 5, 0.08) << element;
      EXPECT_NEAR(std::abs(element[end][1].get<double>()), 5, 0.08) << element;
    }
  }
  EXPECT_EQ(outline["horizontal"].size(), 2u);
  EXPECT_EQ(outline["vertical"].size(), 2u);
  EXPECT_EQ(outline["tangent"], json::array());
  EXPECT_EQ(outline["ink"], "dark");
  EXPECT_NEAR(outline["area"].get<double>(), 100, 0.01);
  // The count of pieces belongs to an outline left untraced; the jagged picture further down has
  // it in place of elements.
  EXPECT_FALSE(outline.contains("pieces"));
  // Below a pixel, the tolerance is taken as one pixel.
  EXPECT_NEAR(query("query.canvas_outline", {{"canvas", square}, {"tolerance", 0.01}})["tolerance"].get<double>(), 0.1,
              1e-12);

  // A disc is one circle.
  const json disc = query("query.canvas_outline", {{"canvas", import(test::GreyDrawing(100, 100).disc(50, 50, 40).png())}});
  ASSERT_EQ(disc["outline"]["elements"].size(), 1u) << disc;
  const json& rim = disc["outline"]["elements"][0];
  EXPECT_EQ(rim["type"], "circle");
  EXPECT_NEAR(rim["radius"].get<double>(), 2, 0.05);
  EXPECT_NEAR(rim["center"][0].get<double>(), 0, 1e-3);
  EXPECT_NEAR(rim["center"][1].get<double>(), 0, 1e-3);

  // A plate with a rounded slot: the slot a hole of two lines and two arcs, all joins tangent.
  const std::string plate = import(test::GreyDrawing(200, 100).box(5, 5, 195, 95).rounded_box(20, 30, 180, 70, 20, 255).png());
  const json holed = query("query.canvas_outline", {{"canvas", plate}});
  EXPECT_EQ(holed["outline"]["elements"].size(), 4u) << holed;
  ASSERT_EQ(holed["holes"].size(), 1u) << holed;
  EXPECT_EQ(holed["holesFound"], 1);
  const json& slot = holed["holes"][0];
  EXPECT_EQ(slot["ink"], "light");
  std::map<std::string, int> kinds;
  // Elements are counted by type because the trace may start at any of them.
  for (const json& element : slot["elements"]) ++kinds[element["type"]];
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"arc", 2}, {"line", 2}})) << slot;
  EXPECT_EQ(slot["tangent"].size(), 4u);
  EXPECT_EQ(slot["horizontal"].size(), 2u);
  for (const json& element : slot["elements"]) {
    if (element["type"] != "arc") continue;
    EXPECT_NEAR(element["radius"].get<double>(), 2, 0.05);
    EXPECT_NEAR(std::abs(element["third"][0].get<double>()), 8, 0.05) << "the arc's middle, at the slot's end";
  }

  // A jagged edge is left untraced, with the pieces it would take; an empty picture has no part.
  test::GreyDrawing saw(900, 120);
  saw.box(20, 40, 880, 100);
  // Teeth one pixel wide and ten high stand three pixels apart along the top edge, 286 of them
  // from x = 21 to 876. Ten pixels is far beyond the tolerance, so they cannot be smoothed into a
  // straight line.
  for (int x = 21; x < 879; x += 3) saw.box(x, 30, x + 1, 40);
  const json jagged = query("query.canvas_outline", {{"canvas", import(saw.png())}});
  EXPECT_EQ(jagged["outline"], nullptr);
  EXPECT_EQ(jagged["untraced"]["pieces"], 241);
  EXPECT_EQ(jagged["untraced"]["ink"], "dark");
  EXPECT_FALSE(jagged["untraced"].contains("elements"));
  // With no ink there is nothing to trace and nothing that failed to trace, so outline and
  // untraced are both null. In the jagged case only the outline is.
  const json empty = query("query.canvas_outline", {{"canvas", import(test::GreyDrawing(50, 40).png())}});
  EXPECT_EQ(empty["outline"], nullptr);
  EXPECT_EQ(empty["untraced"], nullptr);
  EXPECT_EQ(empty["holesFound"], 0);
  EXPECT_EQ(empty["untracedHolesFound"], 0);
}

TEST_F(CanvasTracing, RefusalsComeInOrderAndBeforeAnythingIsDecoded) {
  start();
  ok("doc.new");
  const std::string fine = import(test::GreyDrawing(40, 40).disc(20, 20, 20).png());
  // 10000 x 5001 is 50,010,000 pixels, just over the limit. The import still accepts it, so the
  // limit belongs to the tracing queries.
  const std::string huge = import(test::blank_png(10000, 5001));

  const json too_large = {{"canvas", huge}, {"width", 10000}, {"height", 5001}, {"limit", 50}};
  // The limits appear as text because they are written into the message, while the picture's size
  // is given in numbers.
  const json max_below_min = {{"maximum", "5"}, {"minimum", "10"}};
  // Rows with two faults fix the order of the checks. An unknown canvas wins over a reversed
  // range, and a reversed range wins over a picture that is too large.
  expect_refusals("query.canvas_circles",
                  {
                      {"an unknown canvas, first", {{"canvas", "cv:99"}, {"minDiameter", 10}, {"maxDiameter", 5}},
                       "UNKNOWN_ENTITY", "entity.unknown_canvas", {{"id", "cv:99"}}, {"cv:99"}},
                      {"a largest circle below the smallest", {{"canvas", fine}, {"minDiameter", 10}, {"maxDiameter", 5}},
                       "INVALID_ARGUMENT", "canvas.circles_max_below_min", max_below_min, json::array()},
                      {"before the picture's size", {{"canvas", huge}, {"minDiameter", 10}, {"maxDiameter", 5}},
                       "INVALID_ARGUMENT", "canvas.circles_max_below_min", max_below_min},
                      {"over 50 million pixels", {{"canvas", huge}}, "INVALID_ARGUMENT",
                       "canvas.circles_picture_too_large", too_large, {huge}},
                      {"a threshold past white", {{"canvas", fine}, {"threshold", 256}}, "SCHEMA_VALIDATION_FAILED"},
                      {"a diameter of nothing", {{"canvas", fine}, {"minDiameter", 0}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  expect_refusals("query.canvas_outline",
                  {
                      {"an unknown canvas", {{"canvas", "cv:99"}}, "UNKNOWN_ENTITY", "entity.unknown_canvas",
                       {{"id", "cv:99"}}, {"cv:99"}},
                      {"over 50 million pixels", {{"canvas", huge}}, "INVALID_ARGUMENT", "canvas.trace_picture_too_large",
                       too_large, {huge}},
                      {"a tolerance of nothing", {{"canvas", fine}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"a negative threshold", {{"canvas", fine}, {"threshold", -1}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  // The finished sentence names the canvas by its id, and the limit value 50 reads as 50 million.
  const json size_message = error_of("query.canvas_outline", {{"canvas", huge}});
  EXPECT_EQ(size_message["message"],
            huge + "'s picture is 10000 x 5001 pixels, more than the 50 million this tracer looks at.");
  EXPECT_EQ(error_of("query.canvas_circles", {{"canvas", fine}, {"minDiameter", 10}, {"maxDiameter", 5}})["message"],
            "maxDiameter (5 mm) is smaller than minDiameter (10 mm), so no circle could be reported.");

  // A picture that does not decode never becomes a canvas to be refused here: its import refuses it.
  std::string damaged = test::GreyDrawing(40, 40).disc(20, 20, 20).png();
  // Skipping the four letters of the chunk type lands on the first byte of compressed data. The
  // signature and the header stay whole, so the picture is recognised as a PNG and fails only when
  // its pixels are unpacked.
  const std::size_t data = damaged.find("IDAT") + 4;
  for (std::size_t i = data; i < data + 12 && i < damaged.size(); ++i) damaged[i] = '\xff';
  // The second picture claims exactly 50 million pixels, which is not over the tracing limit. Both
  // must fail for the same reason, that they do not decode.
  for (const std::string& picture : {damaged, test::header_only_png(10000, 5000)}) {
    const json error = refused_unchanged("import.png", {{"content", base64url_encode(picture)}, {"support", {{"plane", "XY"}}}});
    EXPECT_EQ(error["messageId"], "image.undecodable") << error;
  }
}

}  // namespace
}  // namespace kelvo::e2e
