// The pieces of the sketch description: paging, the reported form of each curve kind, and the
// first feature built from a sketch, read from a slot's recorded operations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sketch_description.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

// Tests the helpers behind the sketch description one at a time, without going through the query
// command. Paging works on plain integers, the curve forms on sketches built in memory, and the
// search for sketch references on bare JSON. The consumer tests then combine that kind of
// reference with a made-up timeline: the records are only read and never run, so they can name
// sketches and features that do not exist. Order within that timeline decides both the first
// consumer and whether an edit came after it.
TEST(SketchPages, APageStopsAtItsLimitAndSaysWhereToResume) {
  struct Case {
    std::size_t size;
    PageRequest request;
    std::size_t first, count;
    std::optional<std::uint64_t> resume;
  };
  // A resume index is given only when items remain: 250 items read from 0 resume at 200, but
  // exactly 200 items do not resume. From 1 with a limit of 2 the page holds items 1 and 2 and
  // resumes at 3. A start past the end gives an empty page, not an error.
  const std::vector<Case> cases = {
      {250, {0, 200}, 0, 200, 200}, {250, {200, 200}, 200, 50, std::nullopt}, {10, {0, 200}, 0, 10, std::nullopt},
      {200, {0, 200}, 0, 200, std::nullopt}, {5, {1000, 200}, 0, 0, std::nullopt}, {5, {1, 2}, 1, 2, 3},
  };
  for (const Case& c : cases) {
    std::vector<int> list(c.size);
    // Each item equals its own index, so the first value on a page shows where the page began.
    for (std::size_t i = 0; i < c.size; ++i) list[i] = static_cast<int>(i);
    // Starts at a value no case expects, so fill_page has to clear it when there is nothing left
    // and cannot simply leave it alone.
    std::optional<std::uint64_t> resume = 77;
    const json page = fill_page(list, c.request, [](int item) { return item; }, resume);
    SCOPED_TRACE(std::to_string(c.size) + " from " + std::to_string(c.request.start));
    ASSERT_EQ(page.size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(page[0], c.first);
    }
    EXPECT_EQ(resume, c.resume);
  }
}

TEST(SketchCurveForms, EachKindReportsItsDefiningGeometry) {
  doc::Document document("Part", "mm");
  sketch::Sketch sketch(2, "Sketch2", {});
  // A quarter circle of radius 5 around (1, 2). The end angle of pi/2 is reported as 90 degrees
  // and the end point as (1, 2 + 5), or (1, 7).
  const std::uint64_t arc = sketch.add_arc(1, 2, 5, 0, 1.5707963267948966, false);
  // The focus is 3 below the centre and the minor radius is 4, so the major radius is the root of
  // 9 + 16, which is 5. The axis points down, at -90 degrees, but is reported as 90, the same
  // axis.
  const std::uint64_t below = sketch.add_ellipse(0, 0, 0, -3, 4, false);
  // With the focus on the centre the axis has no direction. Rotation must then be 0 and both radii
  // equal.
  const std::uint64_t round = sketch.add_ellipse(0, 0, 0, 0, 4, true);
  const std::uint64_t line = sketch.add_line(0, 0, 3, 4, false);

  const json arc_form = curve_to_json(document, sketch, *sketch.find_curve(arc));
  EXPECT_EQ(arc_form["id"], "cu:2.0");
  EXPECT_EQ(arc_form["type"], "arc");
  EXPECT_EQ(arc_form["startAngle"], 0.0);
  EXPECT_EQ(arc_form["endAngle"], 90.0);
  EXPECT_EQ(arc_form["radius"], 5.0);
  EXPECT_NEAR(arc_form["end"]["x"].get<double>(), 1.0, 1e-12);
  EXPECT_NEAR(arc_form["end"]["y"].get<double>(), 7.0, 1e-12);
  // Null means that no solve is held. After record_solve below, the same field turns into true or
  // false for each curve.
  EXPECT_EQ(arc_form["fullyConstrained"], nullptr);
  EXPECT_EQ(arc_form["projectedFrom"], nullptr);
  EXPECT_EQ(arc_form["projectedFromIssue"], nullptr);

  const json below_form = curve_to_json(document, sketch, *sketch.find_curve(below));
  EXPECT_EQ(below_form["rotation"], 90.0);
  EXPECT_EQ(below_form["majorRadius"], 5.0);
  EXPECT_EQ(below_form["minorRadius"], 4.0);
  const json round_form = curve_to_json(document, sketch, *sketch.find_curve(round));
  EXPECT_EQ(round_form["rotation"], 0.0);
  EXPECT_EQ(round_form["majorRadius"], round_form["minorRadius"]);
  EXPECT_EQ(round_form["construction"], true);

  sketch.record_solve(2, {line});
  EXPECT_EQ(curve_to_json(document, sketch, *sketch.find_curve(line))["fullyConstrained"], true);
  EXPECT_EQ(curve_to_json(document, sketch, *sketch.find_curve(arc))["fullyConstrained"], false);
}

TEST(SketchCurveForms, SplinesReportPolesKnotsAndFitData) {
  doc::Document document("Part", "mm");
  sketch::Sketch sketch(1, "Sketch1", {});
  // Four poles of degree 3 with each end knot repeated 4 times: the multiplicities add up to 4 + 3
  // + 1 = 8. The curve is therefore clamped and starts and ends on its first and last poles, which
  // the start and end checks rely on.
  const std::uint64_t open = sketch.add_spline({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3,
                                               false, false, {}, {}, {});
  const json form = curve_to_json(document, sketch, *sketch.find_curve(open));
  EXPECT_EQ(form["controlPoints"].size(), 4u);
  EXPECT_EQ(form["controlPoints"][1], json({{"x", 1.0}, {"y", 2.0}}));
  EXPECT_EQ(form["weights"], json::array({1.0, 1.0, 1.0, 1.0}));
  EXPECT_EQ(form["knots"], json::array({0.0, 1.0}));
  EXPECT_EQ(form["multiplicities"], json::array({4, 4}));
  EXPECT_EQ(form["degree"], 3);
  EXPECT_EQ(form["closed"], false);
  EXPECT_EQ(form["fitPoints"], json::array());
  EXPECT_EQ(form["fitTangents"], json::array());
  EXPECT_EQ(form["start"], json({{"x", 0.0}, {"y", 0.0}}));
  EXPECT_EQ(form["end"], json({{"x", 4.0}, {"y", 0.0}}));

  // The form is built from the curve passed in, so an altered copy is enough and the sketch keeps
  // its open spline.
  sketch::SketchCurve closed = *sketch.find_curve(open);
  closed.spline->periodic = true;
  const json closed_form = curve_to_json(document, sketch, closed);
  EXPECT_EQ(closed_form["start"], nullptr);
  EXPECT_EQ(closed_form["end"], nullptr);

  sketch::SketchCurve bare = closed;
  // A spline curve without its data must still give a complete form, with empty lists, degree 3
  // and closed false, rather than dereference an empty optional. It reads as open although it was
  // copied from the closed one.
  bare.spline.reset();
  const json bare_form = curve_to_json(document, sketch, bare);
  EXPECT_EQ(bare_form["controlPoints"], json::array());
  EXPECT_EQ(bare_form["degree"], 3);
  EXPECT_EQ(bare_form["closed"], false);
}

TEST(SketchConsumers, ASketchIsNamedByItsIdItsCurvesAndItsProfiles) {
  // The references sit at different depths and use different prefixes: a profile of sketch 3 in an
  // array and a curve of sketch 31 in a nested object.
  const json args = {{"profiles", {"pr:3.0"}}, {"extent", {{"to", "cu:31.2"}}}};
  EXPECT_TRUE(mentions_sketch(args, "3"));
  EXPECT_TRUE(mentions_sketch(args, "31"));
  // The whole number up to the dot has to match; a prefix match would find sketch 1 in cu:31.2.
  EXPECT_FALSE(mentions_sketch(args, "1"));
  EXPECT_TRUE(mentions_sketch(json::array({1, json::array({"sk:7"})}), "7"));
  EXPECT_FALSE(mentions_sketch("sk:70", "7"));
  // Only values are searched, not object keys.
  EXPECT_FALSE(mentions_sketch(json({{"sk:7", 1}}), "7"));
  // A curve id needs the part after the dot; without it the number is not taken for a sketch.
  EXPECT_FALSE(mentions_sketch("cu:7", "7"));
}

struct SketchConsumerRecords : test::GeometryFamily {
  // Replaces the slot's timeline with the given records and asks for the consumers of one sketch.
  // The commands are never carried out, so only their names, arguments and feature numbers matter.
  json consumers(std::vector<std::tuple<std::string, json, std::uint64_t>> records, const std::string& sketch_id) {
    std::vector<journal::Record> list;
    for (auto& [command, args, feature] : records) {
      journal::Record record;
      record.command = command;
      record.args = args;
      record.feature = feature;
      list.push_back(std::move(record));
    }
    slot().timeline = shared_records(std::move(list));
    Context context;
    context.session = &session;
    context.connection = &client;
    json out = json::object();
    add_sketch_consumers(out, context, sketch_id);
    return out;
  }
};

TEST_F(SketchConsumerRecords, TheFirstFeatureFromASketchAndAnEditAfterIt) {
  // For sketch 3 the fillet made feature 5 but is an edit of the sketch, so the first consumer is
  // the later extrude, ft:6. The draw at the end then counts as an edit after it. The extrude of
  // pr:31.0 must not be taken for one of sketch 3.
  const std::vector<std::tuple<std::string, json, std::uint64_t>> records = {
      {"sketch.new", {{"plane", "XY"}}, 0},
      {"doc.rename", {{"entity", "sk:3"}, {"name", "A"}}, 0},
      {"feature.extrude", {{"profiles", {"pr:31.0"}}}, 4},
      {"sketch.fillet", {{"sketchId", "sk:3"}}, 5},
      {"feature.extrude", {{"profiles", {"pr:3.0"}}}, 6},
      {"sketch.draw", {{"sketchId", "sk:31"}}, 0},
      {"sketch.draw", {{"sketchId", "sk:3"}}, 0},
  };
  EXPECT_EQ(consumers(records, "sk:3"), json({{"firstConsumer", "ft:6"}, {"editedAfterConsumer", true}}));
  EXPECT_EQ(consumers(records, "sk:31"), json({{"firstConsumer", "ft:4"}, {"editedAfterConsumer", true}}));
  // Stops at the extrude that made feature 6. The rename and the fillet on sketch 3 come before
  // it, so nothing counts as a later edit.
  EXPECT_EQ(consumers({records.begin(), records.begin() + 5}, "sk:3"),
            json({{"firstConsumer", "ft:6"}, {"editedAfterConsumer", false}}));
  EXPECT_EQ(consumers(records, "sk:9"), json({{"firstConsumer", nullptr}, {"editedAfterConsumer", false}}));
  // An id of another type gives the empty answer even though its number, 3, is that of a sketch in
  // the records.
  EXPECT_EQ(consumers(records, "pl:3"), json({{"firstConsumer", nullptr}, {"editedAfterConsumer", false}}));
}

}  // namespace
}  // namespace kelvo::bus
