// The SVG text as a browser takes it: page size and view box from the drawing's box, one element per
// curve in its layer group, exact Bezier pieces of a spline, and the refusals that keep an
// approximation out of the file.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plot/svg_writer.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::plot {
namespace svg_writing {

// Feeds hand-built curves to the SVG writer and compares the text it returns, from single numbers
// up to whole pages. The builders make one valid curve of each kind, write() fails a test if the
// writer refuses, and attribute() picks a value out of the markup. Splines are checked twice,
// first as the Bezier pieces that spline_bezier_segments returns and then as the path commands
// written from them. The last test goes the other way and expects an empty string with a reason
// for each curve that has no exact form.
constexpr double kPi = std::numbers::pi;

// Leaves the kind at its default, which the writer draws as a dot at the start point. The other
// fields stay at their defaults as well.
Curve point_at(double x, double y) {
  Curve curve;
  curve.number = 1;
  curve.start = {x, y};
  return curve;
}

Curve line(double x1, double y1, double x2, double y2) {
  Curve curve = point_at(x1, y1);
  curve.kind = CurveKind::line;
  curve.end = {x2, y2};
  return curve;
}

// With both angles left at 0, an arc means a full turn and not an empty one; the element table
// below relies on this.
Curve round(CurveKind kind, Vec2 center, double radius, double start_angle = 0.0, double end_angle = 0.0) {
  Curve curve;
  curve.number = 1;
  curve.kind = kind;
  curve.center = center;
  curve.radius = radius;
  curve.start_angle = start_angle;
  curve.end_angle = end_angle;
  return curve;
}

// The axis gives only a direction. Its length is ignored, so {3, 0} with a major radius of 5 is
// written with rx 5.
Curve ellipse(Vec2 major_axis, double major, double minor) {
  Curve curve = round(CurveKind::ellipse, {0, 0}, major);
  curve.major_axis = major_axis;
  curve.minor_radius = minor;
  return curve;
}

// The distinct knots of an open spline each repeated by its multiplicity.
Curve spline_of(int degree, const std::vector<Vec2>& poles, const std::vector<double>& knots,
                const std::vector<std::int32_t>& multiplicities, std::vector<double> weights = {}) {
  Curve curve;
  // A number of its own lets the refusal tests see that the message names this curve and not a
  // fixed 1.
  curve.number = 7;
  curve.kind = CurveKind::spline;
  Spline& spline = curve.spline.emplace();
  spline.degree = degree;
  spline.poles = poles;
  // No weights given means all ones, one per pole, which the writer accepts as a plain
  // non-rational spline.
  spline.weights = weights.empty() ? std::vector<double>(poles.size(), 1.0) : std::move(weights);
  // Knots {0, 1} with multiplicities {4, 4} become 0 0 0 0 1 1 1 1. Both lists must have the same
  // length, because the loop indexes the multiplicities by knot.
  for (std::size_t i = 0; i < knots.size(); ++i) spline.knots.insert(spline.knots.end(), multiplicities[i], knots[i]);
  return curve;
}

std::string attribute(const std::string& text, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one: "width" would otherwise
  // also fit stroke-width, and "d" would fit id. The first match wins, so for page attributes it
  // is the one on the svg element.
  const std::string key = " " + name + "=\"";
  const std::size_t at = text.find(key);
  // A visible marker makes a failed comparison say that the attribute is absent, where an empty
  // string could also be an empty value.
  if (at == std::string::npos) return "<none>";
  const std::size_t from = at + key.size();
  return text.substr(from, text.find('"', from) - from);
}

std::string write(const std::vector<Curve>& curves) {
  SvgFailure failure;
  std::string text = write_curves_svg(curves, failure);
  // A refusal fails the test with its reason but doesn't stop it, so the caller goes on with
  // whatever text came back.
  EXPECT_TRUE(failure.reason.empty()) << failure.reason.text;
  return text;
}

TEST(SvgNumber, ShortestRoundTripInFixedUnlessTheExponentIsShorter) {
  // Equal lengths go to the fixed form: 0.001 and 1e-03 both take five characters, as do 10000 and
  // 1e+04. One more zero tips the balance, so 0.0001 becomes 1e-04 and 100000 becomes 1e+05, while
  // 120000 stays because 1.2e+05 is longer. Negative zero loses its sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0, "0"},        {-0.0, "0"},         {0.1, "0.1"},         {210.1, "210.1"},
               {0.001, "0.001"},  {0.0001, "1e-04"},   {10000, "10000"},     {100000, "1e+05"},
               {120000, "120000"}, {-2.5, "-2.5"},     {1.0 / 3.0, "0.3333333333333333"}};
  for (const auto& c : cases) EXPECT_EQ(svg_number(c.value), c.text) << c.value;
  // Here only the value counts: parsing the text must give back the same double bit for bit, also
  // for very small and very large numbers.
  for (const double value : {kPi, 1e-300, 123456.789, -7.25e17}) {
    const std::string text = svg_number(value);
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

TEST(SvgWriter, PageAndViewBoxComeFromTheDrawingsBox) {
  // A single point has a box of no size, so the page is just the stroke width of 0.1 around it.
  // The left edge is 3 - 0.05 = 2.95. SVG's y runs down, so the top edge is the negated upper
  // bound, -(4 + 0.05) = -4.05.
  const std::string dot = write({point_at(3, 4)});
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(dot.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(attribute(dot, "width"), "0.1mm");
  EXPECT_EQ(attribute(dot, "height"), "0.1mm");
  EXPECT_EQ(attribute(dot, "viewBox"), "2.95 -4.05 0.1 0.1");
  // The path has no length, and the round cap is what makes a browser paint it as a dot. Its
  // coordinates stay unflipped, since the group around the layers applies scale(1,-1).
  EXPECT_NE(dot.find("<g id=\"layer-0\">\n<path stroke-linecap=\"round\" d=\"M 3 4 L 3 4\"/>\n</g>\n"), std::string::npos);
  EXPECT_NE(dot.find("<g transform=\"scale(1,-1)\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.1\">\n"),
            std::string::npos);
  EXPECT_TRUE(dot.ends_with("</g>\n</svg>\n"));

  // Half the stroke is added on every side: 10 + 0.1 wide, 5 + 0.1 high, and a top edge at -(5 +
  // 0.05) = -5.05.
  const std::string one = write({line(0, 0, 10, 5)});
  EXPECT_EQ(attribute(one, "width"), "10.1mm");
  EXPECT_EQ(attribute(one, "height"), "5.1mm");
  EXPECT_EQ(attribute(one, "viewBox"), "-0.05 -5.05 10.1 5.1");
  EXPECT_NE(one.find("<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"5\"/>"), std::string::npos);
}

TEST(SvgWriter, EachKindIsOneExactElement) {
  // Arcs are written as two halves that meet at their middle angle. A full turn needs this,
  // because SVG draws nothing for an arc command whose two ends coincide. Expected coordinates go
  // through the same cosine and sine as the writer, since 2 cos(pi/2) isn't exactly 0 in floating
  // point and its tiny remainder appears in the text.
  const struct {
    const char* what;
    Curve curve;
    std::string element;
  } cases[] = {
      {"circle", round(CurveKind::circle, {1, 2}, 3), "<circle cx=\"1\" cy=\"2\" r=\"3\"/>"},
      {"quarter arc, middle at pi/4", round(CurveKind::arc, {0, 0}, 2, 0, kPi / 2),
       "<path d=\"M 2 0 A 2 2 0 0 1 " + svg_number(2 * std::cos(kPi / 4)) + " " + svg_number(2 * std::sin(kPi / 4)) +
           " A 2 2 0 0 1 " + svg_number(2 * std::cos(kPi / 2)) + " 2\"/>"},
      {"equal angles make a full turn", round(CurveKind::arc, {0, 0}, 1),
       "<path d=\"M 1 0 A 1 1 0 0 1 -1 " + svg_number(std::sin(kPi)) + " A 1 1 0 0 1 1 " +
           svg_number(std::sin(2 * kPi)) + "\"/>"},
      {"axis-aligned ellipse", ellipse({3, 0}, 5, 4), "<ellipse cx=\"0\" cy=\"0\" rx=\"5\" ry=\"4\"/>"},
      {"an axis has no sense", ellipse({-3, 0}, 5, 4), "<ellipse cx=\"0\" cy=\"0\" rx=\"5\" ry=\"4\"/>"},
      {"turned ellipse", ellipse({1, 1}, 5, 4), "rx=\"5\" ry=\"4\" transform=\"rotate(45 0 0)\"/>"},
  };
  // Looks for the element as a part of the page, which is why the turned ellipse can list only the
  // end of its tag.
  for (const auto& c : cases) EXPECT_NE(write({c.curve}).find(c.element), std::string::npos) << c.what << "\n"
                                                                                                  << write({c.curve});
}

TEST(SvgWriter, GuidesGoInTheirOwnGroupsAndEmptyGroupsAreLeftOut) {
  Curve construction = line(0, 0, 1, 0);
  construction.pen = Pen::construction;
  Curve axis = line(0, 0, 0, 1);
  axis.pen = Pen::centerline;
  // The axis is passed first, yet the construction group must come first in the text: groups
  // follow a fixed layer order and not the order of the curves.
  const std::string guides = write({axis, construction});
  // No curve here uses the default pen, so its group must not appear even as an empty element.
  EXPECT_EQ(guides.find("layer-0"), std::string::npos);
  const std::size_t construction_group = guides.find("<g id=\"layer-CONSTRUCTION\">\n<line x1=\"0\" y1=\"0\" x2=\"1\"");
  const std::size_t centerline_group = guides.find("<g id=\"layer-CENTERLINE\">\n<line x1=\"0\" y1=\"0\" x2=\"0\"");
  ASSERT_NE(construction_group, std::string::npos);
  ASSERT_NE(centerline_group, std::string::npos);
  EXPECT_LT(construction_group, centerline_group);
  // Path data goes through the same number rules as everything else, so the negative zero and the
  // exponent form show up here too.
  EXPECT_EQ(attribute(write({point_at(-0.0, 100000)}), "d"), "M 0 1e+05 L 0 1e+05");
}

// The pieces of a spline, checked against the spline itself: each segment's ends lie on the curve
// and there are as many as it has knot spans.
TEST(SvgWriter, SplinesBecomeOneBezierPiecePerSpan) {
  const std::vector<Vec2> four = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const std::vector<Vec2> eight = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 0}, {5, 2}, {6, 3}, {7, 0}};
  // The number of segments is the number of knot spans inside the domain. In the unclamped case, 8
  // poles of degree 3 need 8 + 3 + 1 = 12 knots and the domain runs only from the fourth knot to
  // the ninth, 3 to 8, which gives 5 spans and not 11. The command letter follows the degree: L, Q
  // or C.
  const struct {
    const char* what;
    Curve curve;
    std::size_t segments;
    const char* command;
  } cases[] = {
      {"clamped cubic, no interior knot", spline_of(3, four, {0, 1}, {4, 4}), 1, " C "},
      {"clamped cubic, four single interior knots", spline_of(3, eight, {0, 0.2, 0.4, 0.6, 0.8, 1}, {4, 1, 1, 1, 1, 4}),
       5, " C "},
      {"quadratic", spline_of(2, {{0, 0}, {1, 1}, {2, 0}}, {0, 1}, {3, 3}), 1, " Q "},
      {"polyline", spline_of(1, {{0, 0}, {1, 1}, {2, 0}}, {0, 0.5, 1}, {2, 1, 2}), 2, " L "},
      {"unclamped cubic is clamped first", spline_of(3, eight, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, std::vector<std::int32_t>(12, 1)),
       5, " C "},
  };
  for (const auto& c : cases) {
    const auto segments = spline_bezier_segments(*c.curve.spline);
    ASSERT_EQ(segments.size(), c.segments) << c.what;
    // Neighbours must share their joint exactly, because a rounding difference would leave a gap
    // in the path. Writing the bound as k + 1 < size also holds for an empty list, where size - 1
    // would wrap around.
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
      EXPECT_EQ(segments[k].back().x, segments[k + 1].front().x) << c.what;
      EXPECT_EQ(segments[k].back().y, segments[k + 1].front().y) << c.what;
    }
    const std::string text = write({c.curve});
    EXPECT_NE(text.find(c.command), std::string::npos) << c.what;
    // These splines are all open, and closing the path would draw an extra line back to the start.
    EXPECT_EQ(text.find(" Z\""), std::string::npos) << c.what;
  }
  // Clamped ends are the end poles; a single interior knot of a clamped cubic lands on the curve at
  // the known blend of its neighbours.
  const auto one = spline_bezier_segments(*spline_of(3, four, {0, 1}, {4, 4}).spline);
  EXPECT_EQ(one.front().front().x, 0.0);
  EXPECT_EQ(one.front().back().x, 4.0);

  // A closed cubic, its knots 0 .. 4 run a period further at each end: one piece per span of its
  // period, each starting where the uniform cubic is at that knot, (P[k] + 4 P[k+1] + P[k+2]) / 6.
  Curve closed = spline_of(3, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7},
                           std::vector<std::int32_t>(11, 1));
  closed.spline->periodic = true;
  const std::vector<Vec2>& p = closed.spline->poles;
  const auto loop = spline_bezier_segments(*closed.spline);
  // Four poles of a periodic cubic carry 4 + 2 * 3 + 1 = 11 knots, but just the spans from 0 to 4
  // belong to one period. The three on each side repeat it and must not produce pieces.
  ASSERT_EQ(loop.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    // The pole index wraps, so the last pieces blend in the first poles again. For k = 0 the poles
    // (0, 0), (2, 0) and (2, 2) give x = (0 + 8 + 2) / 6 = 1.667 and y = (0 + 0 + 2) / 6 = 0.333.
    const Vec2 a = p[k], b = p[(k + 1) % 4], c = p[(k + 2) % 4];
    EXPECT_NEAR(loop[k].front().x, (a.x + 4 * b.x + c.x) / 6, 1e-9) << k;
    EXPECT_NEAR(loop[k].front().y, (a.y + 4 * b.y + c.y) / 6, 1e-9) << k;
  }
  EXPECT_NEAR(loop.back().back().x, loop.front().front().x, 1e-9);
  const std::string text = write({closed});
  // Only a periodic spline ends its path with Z, which joins the last piece to the first as a
  // proper corner instead of two loose caps.
  EXPECT_NE(text.find(" Z\"/>"), std::string::npos) << text;
}

TEST(SvgWriter, RefusesWhatItCannotWriteExactly) {
  const std::vector<Vec2> six = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 0}, {5, 2}};
  // Still marked as a spline after its data is removed, which is the state under test. The poles
  // and knots passed here are gone before the writer sees them.
  Curve no_data = spline_of(3, {{0, 0}, {1, 1}}, {0, 1}, {2, 2});
  no_data.number = 4;
  no_data.spline.reset();
  Curve quintic = spline_of(5, six, {0, 1}, {6, 6});
  // A weight off by one part in ten million is already refused, so the check has no tolerance of
  // that size.
  Curve rational = spline_of(3, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {0, 1}, {4, 4}, {1, 1.0000001, 1, 1});
  // NaN compares false with everything, so a test of the form "difference greater than a limit"
  // would let it through. It has to count as not being one.
  Curve nan_weight = spline_of(3, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {0, 1}, {4, 4}, {1, std::nan(""), 1, 1});
  Curve nothing = spline_of(3, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {0, 0}, {4, 4});  // a domain of no length
  // In the last row the line alone could be written, but the result is still empty: a refusal
  // leaves no partial drawing. The quintic stands before the rational spline, so its reason is the
  // one reported.
  const struct {
    const char* what;
    std::vector<Curve> curves;
    const char* key;
    bool names_curve;
    json args;
  } cases[] = {
      {"empty", {}, "svg.sketch_has_no_curves", false, json::object()},
      {"no data", {no_data}, "svg.spline_without_data", true, {{"curve", 4}}},
      {"degree 5", {quintic}, "svg.spline_degree_above_cubic", true, {{"curve", 7}, {"degree", 5}}},
      {"a weight off one", {rational}, "svg.spline_rational", true, {{"curve", 7}}},
      {"a weight that is no number", {nan_weight}, "svg.spline_rational", true, {{"curve", 7}}},
      {"knots describe nothing", {nothing}, "svg.spline_knots_describe_nothing", true, {{"curve", 7}}},
      {"the first refusal ends it", {line(0, 0, 1, 1), quintic, rational},
       "svg.spline_degree_above_cubic", true, {{"curve", 7}, {"degree", 5}}},
  };
  for (const auto& c : cases) {
    // A new failure for each case, so a reason left by the case before can't make this one pass.
    SvgFailure failure;
    EXPECT_EQ(write_curves_svg(c.curves, failure), "") << c.what;
    EXPECT_EQ(failure.reason.key, c.key) << c.what;
    EXPECT_EQ(failure.names_curve, c.names_curve) << c.what;
    EXPECT_EQ(message_arguments_json(failure.reason.args), c.args) << c.what;
  }
  SvgFailure failure;
  // The JSON checks above cover the key and arguments; this one covers the sentence a person
  // reads, again as a prefix match.
  write_curves_svg({quintic}, failure);
  EXPECT_EQ(failure.reason.text.rfind("curve 7 is a degree-5 spline", 0), 0u) << failure.reason.text;
}

}  // namespace svg_writing
}  // namespace kelvo::plot
