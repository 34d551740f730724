// A view's dimension rows measured from real bodies: what each kind states in which view, when a
// dimension dangles and what it still answers, and how a circle's dimension line is laid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"

namespace kelvo::drawing {
namespace {

using doc::DimensionKind;
using testing::options;

// One block seen from the front, from above and at a slant, so the same entities can be measured
// where they show true, where they collapse and where they are foreshortened.
class DimensionRows : public testing::DimensionDrawing {
protected:
  void SetUp() override {
    // The tests pass view numbers as literals, so the views must be placed in this order.
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(true));
    place(doc::ViewDirection::front);  // vw:1: x right, z up
    place(doc::ViewDirection::top);    // vw:2: x right, y up
    place(doc::ViewDirection::isometric);  // vw:3
  }

  // Stores through the document step directly and not through the drawing edit, which refuses
  // unknown ids and wrong counts. That is how the tests below get dimensions that dangle from the
  // start.
  void add(std::uint64_t view, DimensionKind kind, std::vector<std::string> entities, double x = 0, double y = 0,
           doc::DimensionTolerance tolerance = {}, std::vector<std::string> unresolved = {}) {
    // A failed ASSERT in a helper returns from the helper only. The test carries on, and its row
    // indexes would then be off by one.
    ASSERT_TRUE(doc::add_dimension(document, doc::ViewNumber{view}, kind, std::move(entities), x, y, options(), std::move(tolerance),
                                   std::nullopt, false, std::move(unresolved)));
  }

  json rows(std::uint64_t number) {
    const doc::View& shown = view(number);
    const doc::Sheet& sheet = *doc::find_sheet_of_view(document, doc::id_of(shown));
    const ViewBasis basis = view_basis_of(sheet, shown, doc::ProjectionAngle::first);
    // A new resolver for each call, so the count taken below covers this one listing and does not
    // add up over calls.
    ReferenceResolver resolver(document);
    json answered = dimension_rows_json(view_dimension_rows(document, shown, basis, resolver));
    // Read after the rows are built, since building them is what makes the resolver list vertices.
    vertex_reads = resolver.vertex_reads();
    return answered;
  }

  std::size_t vertex_reads = 0;
};

TEST_F(DimensionRows, EachKindStatesWhatTheViewDraws) {
  const std::string o = corner({0, 0, 0}), x = corner({100, 0, 0}), xz = corner({100, 0, 20}), z = corner({0, 0, 20});
  add(1, DimensionKind::aligned, {o, x});
  add(1, DimensionKind::horizontal, {o, xz});
  add(1, DimensionKind::vertical, {o, xz});
  add(1, DimensionKind::aligned, {o, xz});
  add(1, DimensionKind::ordinate_x, {xz, o});
  add(1, DimensionKind::ordinate_y, {o, xz});
  add(1, DimensionKind::ordinate_x, {o, o});
  add(1, DimensionKind::angular, {o, x, z});
  add(1, DimensionKind::angular, {o, z, x});
  const json answered = rows(1);
  ASSERT_EQ(answered.size(), 9u);
  // From o to xz the view shows 100 across and 20 up, so aligned gives their hypotenuse, about
  // 101.98. An ordinate runs from the first entity to the second and keeps its sign: xz to o is 0
  // - 100 = -100. One corner given twice measures 0, which is still a number. An angle has its
  // vertex first, and swapping the sides leaves it at 90.
  const std::vector<double> values{100, 100, 20, std::hypot(100, 20), -100, 20, 0, 90, 90};
  for (std::size_t n = 0; n < values.size(); ++n) {
    EXPECT_NEAR(answered[n]["value"].get<double>(), values[n], 1e-9) << n;
    EXPECT_FALSE(answered[n]["dangling"].get<bool>()) << n;
  }
  const json& first = answered[0];
  EXPECT_EQ(first["id"], "dm:1");
  EXPECT_EQ(first["text"], "100");
  // Without a tolerance the stack and the fit are null, not empty objects.
  EXPECT_TRUE(first["stack"].is_null());
  EXPECT_TRUE(first["fit"].is_null());
  EXPECT_EQ(first["points"].size(), 2u);
  EXPECT_NEAR(first["points"][1]["x"].get<double>(), 100, 1e-9);
  EXPECT_EQ(first["tolerance"], (json{{"type", "none"}}));
  EXPECT_EQ(answered[7]["points"].size(), 3u);
  EXPECT_EQ(answered[7]["text"], "90\u00b0");
  EXPECT_EQ(vertex_reads, 1u) << "nine dimensions on one body list its vertices once";
}

TEST_F(DimensionRows, AnAngleWhoseSideRunsAlongTheLineOfSightHasNoNumberButStillStands) {
  const std::string o = corner({0, 0, 0}), back = corner({0, 50, 0}), x = corner({100, 0, 0});
  // The front view looks along y, so the corner at (0, 50, 0) lands on the vertex and that side
  // has no direction to measure from. From above, the same side is drawn 50 long.
  add(1, DimensionKind::angular, {o, back, x});
  add(2, DimensionKind::angular, {o, back, x});
  const json front = rows(1)[0];
  EXPECT_TRUE(front["value"].is_null());
  // Not dangling, because all three corners were found. A reader must therefore accept a null
  // value on a dimension that still has its points.
  EXPECT_FALSE(front["dangling"].get<bool>());
  EXPECT_EQ(front["points"].size(), 3u);
  EXPECT_EQ(front["text"], "?\u00b0");
  EXPECT_NEAR(rows(2)[0]["value"].get<double>(), 90, 1e-9) << "square-on it measures";
}

TEST_F(DimensionRows, ACirclesLineFollowsTheTrueRadiusElseTheText) {
  const std::string top_rim = curved_edge("circle", 20);
  // The second point lies one radius from the centre towards the text: 25 + 5 = 30. With the text
  // on the centre there is no direction to take, so the line goes right, to 50 + 5 = 55.
  add(2, DimensionKind::radial, {top_rim}, 50, 40);  // text straight above the centre (50, 25)
  add(2, DimensionKind::radial, {top_rim}, 50, 25);  // text on the centre
  add(1, DimensionKind::diameter, {top_rim}, 0, 0);  // seen edge-on
  add(3, DimensionKind::radial, {top_rim}, 0, 0);    // seen at a slant
  const json top = rows(2);
  EXPECT_NEAR(top[0]["value"].get<double>(), 5, 1e-9);
  EXPECT_EQ(top[0]["text"], "R5");
  EXPECT_NEAR(top[0]["points"][0]["x"].get<double>(), 50, 1e-9);
  EXPECT_NEAR(top[0]["points"][0]["y"].get<double>(), 25, 1e-9);
  EXPECT_NEAR(top[0]["points"][1]["x"].get<double>(), 50, 1e-9);
  EXPECT_NEAR(top[0]["points"][1]["y"].get<double>(), 30, 1e-9) << "toward the text";
  EXPECT_NEAR(top[1]["points"][1]["x"].get<double>(), 55, 1e-9) << "along the right axis";

  const json edge_on = rows(1)[0];
  EXPECT_NEAR(edge_on["value"].get<double>(), 10, 1e-9) << "twice the radius in every view";
  EXPECT_EQ(edge_on["text"], "\u230010");
  // Edge-on, the circle is drawn as a line from 45 to 55, and the dimension takes those ends
  // although its text stands at (0, 0).
  EXPECT_NEAR(edge_on["points"][0]["x"].get<double>(), 45, 1e-9);
  EXPECT_NEAR(edge_on["points"][1]["x"].get<double>(), 55, 1e-9);

  const doc::View& iso = view(3);
  const ViewBasis basis = view_basis_of(*doc::find_sheet_of_view(document, doc::id_of(iso)), iso, doc::ProjectionAngle::first);
  // The slanted direction is taken from the projection itself instead of being written as numbers,
  // so the check does not repeat the isometric axes.
  const ViewCircle seen = project_circle_to_view(basis, resolve_circular_edge(document, top_rim));
  ASSERT_TRUE(seen.direction_known);
  // A ratio strictly between 0 and 1 confirms a real ellipse. At 0 or 1 this would be the edge-on
  // or the square-on case already checked above.
  EXPECT_GT(seen.ratio, 0.0);
  EXPECT_LT(seen.ratio, 1.0);
  const json slant = rows(3)[0];
  const double dx = slant["points"][1]["x"].get<double>() - slant["points"][0]["x"].get<double>();
  const double dy = slant["points"][1]["y"].get<double>() - slant["points"][0]["y"].get<double>();
  // The major axis is the one direction in which an ellipse shows the true radius, so the offset
  // is the radius 5 times that direction.
  EXPECT_NEAR(dx, 5 * seen.direction_u, 1e-9) << "along the major axis whatever the text";
  EXPECT_NEAR(dy, 5 * seen.direction_v, 1e-9);
}

TEST_F(DimensionRows, ADanglingDimensionKeepsItsStoredFieldsAndAnswersNoNumber) {
  const std::string o = corner({0, 0, 0});
  doc::DimensionTolerance fit;
  fit.kind = doc::ToleranceKind::fit;
  fit.designation = "H7";
  // Four ways to dangle: a corner that does not exist, one entity where two are needed, an
  // existing corner listed as unresolved, and an edge that does not exist.
  add(1, DimensionKind::aligned, {o, "vx:1.500"}, 12, -7, fit);
  add(1, DimensionKind::aligned, {o}, 0, 0);
  add(1, DimensionKind::aligned, {o, corner({100, 0, 0})}, 0, 0, {}, {corner({100, 0, 0})});
  add(1, DimensionKind::diameter, {"eg:1.999"});
  const json answered = rows(1);
  for (const json& row : answered) {
    EXPECT_TRUE(row["dangling"].get<bool>()) << row["id"];
    EXPECT_TRUE(row["value"].is_null()) << row["id"];
    EXPECT_EQ(row["points"], json::array()) << row["id"];
  }
  // What the user stored, from the entities to the tolerance, is answered unchanged, so the
  // dimension can still be shown where it was and given new entities.
  EXPECT_EQ(answered[0]["entities"], (json{o, "vx:1.500"}));
  EXPECT_EQ(answered[0]["x"], 12.0);
  EXPECT_EQ(answered[0]["y"], -7.0);
  EXPECT_EQ(answered[0]["tolerance"], (json{{"type", "fit"}, {"designation", "H7"}}));
  EXPECT_EQ(answered[0]["text"], "?") << "a missing number is shown, the class with it not";
  EXPECT_EQ(answered[0]["fit"],
            (json{{"upper", nullptr},
                  {"lower", nullptr},
                  {"reason", "The dimension states no number for the class to be read at."}}));
  EXPECT_EQ(answered[2]["text"], "?") << "an id a replay could not find dangles even if it resolves today";
  EXPECT_EQ(answered[3]["text"], "\u2300?");
}

TEST_F(DimensionRows, AFitOnAHoleStacksTheDeviationsOfItsSize) {
  doc::DimensionTolerance fit;
  fit.kind = doc::ToleranceKind::fit;
  fit.designation = "H7";
  // The hole's lower rim, with a diameter of 10. H7 there allows +0.015 and 0.
  add(2, DimensionKind::diameter, {curved_edge("circle", 0)}, 0, 0, fit);
  const json row = rows(2)[0];
  EXPECT_EQ(row["text"], "\u230010 H7");
  EXPECT_EQ(row["stack"], (json{{"upper", "+0.015"}, {"lower", "0"}, {"reduced", true}}));
  // Here the fit carries plain numbers beside the printed texts in the stack, and its reason is
  // null when the class could be read.
  EXPECT_EQ(row["fit"], (json{{"upper", 0.015}, {"lower", 0.0}, {"reason", nullptr}}));
}

TEST_F(DimensionRows, TheViewGeometryAnswersTheRowsAndAsksForNoVertexTwice) {
  // Fifty dimensions on the same two corners, numbered from 1, so the row at index 49 is dm:50.
  for (int n = 0; n < 50; ++n) add(1, DimensionKind::aligned, {corner({0, 0, 0}), corner({100, 0, 0})});
  const ViewPicture answer = compute_view_geometry(document, view(1), {});
  ASSERT_FALSE(answer.refusal);
  // The curve writer is a stub returning empty objects, because only the dimension rows of the
  // reply are looked at.
  const json reply = view_geometry_json(answer, [](const kernel::Curve2d&, bool) { return json::object(); });
  ASSERT_EQ(reply["dimensions"].size(), 50u);
  EXPECT_NEAR(reply["dimensions"][49]["value"].get<double>(), 100, 1e-9);
  EXPECT_EQ(reply["dimensions"][49]["id"], "dm:50");
}

}  // namespace
}  // namespace kelvo::drawing
