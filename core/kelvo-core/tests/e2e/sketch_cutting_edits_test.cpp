// Trim, break, extend, reattach, and the linked curves of project, section and unlink, on the real
// kelvo-core over its WebSocket: each command's reply, its one sketch.changed and undo step (none
// for a call that changes nothing, a preview included), undo, and its refusals, after which the
// document is as it was and the next curve number unused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The ASSERT returns from this helper alone, so the calling test goes on after a failure. It is
// needed because curve() yields null for an id the sketch lacks, and a null point must be reported
// before its x and y are read as numbers.
void expect_xy(const json& point, double x, double y) {
  ASSERT_TRUE(point.is_object()) << point;
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-9) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-9) << point;
}

// Sketch1 on XY: cu:1.0 (0,0)-(10,0) with a horizontal constraint cn:1.0, verticals cu:1.1 at x 3
// and cu:1.2 at x 7, cu:1.3 a vertical at x 20 (all three from y -5 to 5), cu:1.4 a lone line
// (0,20)-(10,20), cu:1.5 a circle about (50,50) of radius 5, cu:1.6 an ellipse far off.
class SketchCuttingEdits : public CoreSession {
protected:
  // The order fixes every id the tests use: curves are numbered by their place in the array, so
  // the seven here take cu:1.0 to cu:1.6 and the next one drawn is cu:1.7. Inserting a curve would
  // shift them all. The constraint comes last because it names cu:1.0.
  void SetUp() override {
    start();
    ok("doc.new");
    ok("sketch.new", {{"plane", "XY"}});
    ok("sketch.draw", {{"sketchId", "sk:1"},
                       {"curves",
                        {line(0, 0, 10, 0), line(3, -5, 3, 5), line(7, -5, 7, 5), line(20, -5, 20, 5),
                         line(0, 20, 10, 20),
                         {{"type", "circle"}, {"center", xy(50, 50)}, {"radius", 5}},
                         {{"type", "ellipse"}, {"center", xy(-100, -100)}, {"end", xy(-96, -100)}, {"minorRadius", 2}}}}});
    ok("sketch.constrain", {{"sketchId", "sk:1"}, {"constraints", {{{"type", "horizontal"}, {"curves", {"cu:1.0"}}}}}});
  }

  static json line(double x0, double y0, double x1, double y1) {
    return {{"type", "line"}, {"start", xy(x0, y0)}, {"end", xy(x1, y1)}};
  }
  // Asks the core afresh on each call, so it shows the document as it stands now and not what a
  // command's reply claimed. It returns a copy of the entry, or null when the id is gone, which
  // tests compare with nullptr to prove a removal.
  json curve(const std::string& sketch, const std::string& id) {
    // Kept in a local so that the array the loop walks stays alive until it ends.
    const json described = result_of("query.sketch", {{"sketchId", sketch}});
    for (const json& c : described["curves"]) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  // Takes the arguments by value, so a JSON object shared between calls is not altered when the
  // sketch id is added.
  static json on(json args, const std::string& sketch = "sk:1") {
    args["sketchId"] = sketch;
    return args;
  }
  // The caller must read the step count just before the command and pass it as before. Event,
  // count and label are checked together, so a command that split its work into two steps or sent
  // a second event would fail here.
  void expect_one_step(const json& reply, const std::string& label, std::size_t before,
                       const std::string& sketch = "sk:1") {
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"sketch.changed"}) << reply;
    // Guarded because the check above does not stop the test: indexing an empty event array
    // through a const reference would be undefined.
    if (!reply["events"].empty()) EXPECT_EQ(reply["events"][0]["payload"]["sketchId"], sketch);
    EXPECT_EQ(history_steps(), before + 1);
    EXPECT_EQ(last_step_label(), label);
  }
  // What a call must leave alone: no event and no step.
  void expect_no_step(const json& reply, std::size_t before) {
    EXPECT_TRUE(event_types(reply).empty()) << reply;
    EXPECT_EQ(history_steps(), before);
  }
  // The next curve the sketch gives out, by drawing one and taking it back.
  std::string next_curve(const std::string& sketch = "sk:1") {
    // The undo also hands the number back, which is what lets two calls be compared: with nothing
    // used up in between, both give the same id. Were the number lost on undo, each call would
    // move the answer on by one.
    const std::string id = result_of("sketch.draw", on({{"curves", {line(0, 90, 1, 90)}}}, sketch))["curveIds"][0];
    ok("doc.undo");
    return id;
  }
};

TEST_F(SketchCuttingEdits, TrimCutsBackToTheNearestCrossingsAndNeverKeepsTheOldId) {
  const std::size_t before = history_steps();
  // The point (5,1) lies 1 off the line and is projected onto it as (5,0). The crossings on either
  // side are at x 3 and x 7, so the stretch from 3 to 7 goes and two pieces stay.
  const json preview = ok("sketch.trim", on({{"curve", "cu:1.0"}, {"at", xy(5, 1)}, {"preview", true}}));
  expect_no_step(preview, before);
  const json& seen = preview["result"];
  // A preview still carries the keys of a real reply, holding null. Reading an absent key through
  // a const json is undefined, so these checks rely on the key being there.
  EXPECT_EQ(seen["curveIds"], nullptr);
  EXPECT_EQ(seen["curveCount"], nullptr);
  // No tolerance was sent, so this is the value a preview falls back on. A real trim reports null
  // instead.
  EXPECT_EQ(seen["tolerance"], 0.01);
  EXPECT_EQ(seen["removed"]["curveId"], nullptr);
  // Points come as one flat list of x and y in turn, so this is (3,0) to (7,0).
  EXPECT_EQ(seen["removed"]["points"], json({3, 0, 7, 0}));
  ASSERT_EQ(seen["curves"].size(), 2u);
  EXPECT_EQ(seen["curves"][0]["points"], json({0, 0, 3, 0}));
  EXPECT_EQ(seen["curves"][1]["curveId"], nullptr);

  // Same arguments without the preview flag, so before still holds. The whole reply is compared,
  // so an added or missing key fails too. The count goes from 7 to 8: one curve is removed and two
  // are added. The ellipse cu:1.6 is named as ignored, and the fields only a preview fills are
  // null.
  const json trimmed = ok("sketch.trim", on({{"curve", "cu:1.0"}, {"at", xy(5, 1)}}));
  expect_one_step(trimmed, "Trim a curve in Sketch1", before);
  // The preview used no number up.
  EXPECT_EQ(trimmed["result"], json({{"sketchId", "sk:1"},
                                     {"curveId", "cu:1.0"},
                                     {"at", xy(5, 0)},
                                     {"curveIds", {"cu:1.7", "cu:1.8"}},
                                     {"curveCount", 8},
                                     {"constraintIds", {"cn:1.0"}},
                                     {"ignoredCurveIds", {"cu:1.6"}},
                                     {"tolerance", nullptr},
                                     {"removed", nullptr},
                                     {"curves", nullptr}}));
  expect_xy(curve("sk:1", "cu:1.7")["end"], 3, 0);
  expect_xy(curve("sk:1", "cu:1.8")["start"], 7, 0);
  // The horizontal constraint named cu:1.0, which no longer exists, so it went with the curve and
  // was listed under constraintIds in the reply.
  EXPECT_EQ(result_of("query.sketch", {{"sketchId", "sk:1"}})["constraints"], json::array());
  // Repeating the call must happen before the undo below, while cu:1.0 is still gone: neither
  // piece may answer to the old id.
  EXPECT_EQ(refused_unchanged("sketch.trim", on({{"curve", "cu:1.0"}, {"at", xy(5, 1)}}))["messageId"],
            "sketch.sketch_curve");

  ok("doc.undo");
  expect_xy(curve("sk:1", "cu:1.0")["end"], 10, 0);
  // A circle crossed by nothing goes whole.
  const json whole = ok("sketch.trim", on({{"curve", "cu:1.5"}, {"at", xy(55, 50)}}));
  // An empty array, where a preview would give null: the trim was carried out and left no pieces.
  EXPECT_EQ(whole["result"]["curveIds"], json::array());
  EXPECT_EQ(curve("sk:1", "cu:1.5"), nullptr);
}

TEST_F(SketchCuttingEdits, BreakKeepsEveryPieceAtAPointACrossingOrAllOfThem) {
  // Not const, since it is read again further down, when the first break has already added a step.
  std::size_t before = history_steps();
  // With where set to point, other curves play no part: (5,21) is projected to (5,20) and the line
  // is cut there. That is why metId is null and the ellipse is not listed as ignored.
  const json halves = ok("sketch.break", on({{"curve", "cu:1.4"}, {"where", "point"}, {"at", xy(5, 21)}}));
  expect_one_step(halves, "Break a curve in Sketch1", before);
  EXPECT_EQ(halves["result"]["curveIds"], json({"cu:1.7", "cu:1.8"}));
  expect_xy(halves["result"]["point"], 5, 20);
  EXPECT_EQ(halves["result"]["metId"], nullptr);
  EXPECT_EQ(halves["result"]["ignoredCurveIds"], json::array());
  expect_xy(curve("sk:1", "cu:1.7")["end"], 5, 20);
  expect_xy(curve("sk:1", "cu:1.8")["start"], 5, 20);

  // Without a where the break falls back on the nearest crossing. The pick projects to (6,0),
  // which is 3 from the crossing at x 3 and 1 from the one at x 7, so it cuts at x 7, against
  // cu:1.2.
  const json nearest = ok("sketch.break", on({{"curve", "cu:1.0"}, {"at", xy(6, 1)}}));
  EXPECT_EQ(nearest["result"]["where"], "crossing");
  EXPECT_EQ(nearest["result"]["metId"], "cu:1.2");
  expect_xy(nearest["result"]["point"], 7, 0);
  EXPECT_EQ(nearest["result"]["constraintIds"], json({"cn:1.0"}));
  // Makes cu:1.0 whole again, with its constraint, for the break at every crossing, and gives back
  // the curve numbers this break took.
  ok("doc.undo");

  before = history_steps();
  // A tolerance is accepted here because the call is a preview, and the reply echoes it in place
  // of the usual 0.01.
  const json preview = ok("sketch.break", on({{"curve", "cu:1.0"}, {"where", "all"}, {"preview", true}, {"tolerance", 1}}));
  expect_no_step(preview, before);
  EXPECT_EQ(preview["result"]["metIds"], json({"cu:1.1", "cu:1.2"}));
  EXPECT_EQ(preview["result"]["tolerance"], 1);
  // Two crossings make three pieces, the middle one running from x 3 to x 7. The size is asserted
  // first so that index 1 is sure to exist.
  ASSERT_EQ(preview["result"]["curves"].size(), 3u);
  EXPECT_EQ(preview["result"]["curves"][1]["points"], json({3, 0, 7, 0}));
  const json all = ok("sketch.break", on({{"curve", "cu:1.0"}, {"where", "all"}}));
  // Numbering goes on from the first break, which kept cu:1.7 and cu:1.8. The undone break and the
  // preview left no gap. The ids also show that the number after the dot is a plain count, so 1.10
  // follows 1.9.
  EXPECT_EQ(all["result"]["curveIds"], json({"cu:1.9", "cu:1.10", "cu:1.11"}));
  EXPECT_EQ(all["result"]["points"].size(), 2u);
  // Cutting at every crossing takes no pick point, so none is reported.
  EXPECT_EQ(all["result"]["at"], nullptr);
}

TEST_F(SketchCuttingEdits, ExtendMovesOneEndToTheNextCurveAndKeepsTheId) {
  const std::size_t before = history_steps();
  // The pick projects to (8,0), 2 from the end and 8 from the start, so the end moves. Beyond x 10
  // the first curve met is cu:1.3 at x 20, whose span from y -5 to 5 takes in y 0. The verticals
  // at 3 and 7 lie within the line already and do not stop it.
  const json preview = ok("sketch.extend", on({{"curve", "cu:1.0"}, {"at", xy(8, 1)}, {"preview", true}}));
  expect_no_step(preview, before);
  // Even a preview can name the curve, because an extend keeps the id. The pieces of a trim have
  // none until it is carried out.
  EXPECT_EQ(preview["result"]["curves"][0]["curveId"], "cu:1.0");
  EXPECT_EQ(preview["result"]["curves"][0]["points"], json({0, 0, 20, 0}));

  const json extended = ok("sketch.extend", on({{"curve", "cu:1.0"}, {"at", xy(8, 1)}}));
  expect_one_step(extended, "Extend a curve in Sketch1", before);
  EXPECT_EQ(extended["result"], json({{"sketchId", "sk:1"},
                                      {"curveId", "cu:1.0"},
                                      {"end", "end"},
                                      {"at", xy(8, 0)},
                                      {"to", xy(20, 0)},
                                      {"metId", "cu:1.3"},
                                      {"ignoredCurveIds", {"cu:1.6"}},
                                      {"tolerance", nullptr},
                                      {"curves", nullptr}}));
  expect_xy(curve("sk:1", "cu:1.0")["end"], 20, 0);
  // The constraint survives since the id it names is unchanged and the longer line is still
  // horizontal.
  EXPECT_EQ(result_of("query.sketch", {{"sketchId", "sk:1"}})["constraints"].size(), 1u);
  ok("doc.undo");
  expect_xy(curve("sk:1", "cu:1.0")["end"], 10, 0);
}

TEST_F(SketchCuttingEdits, RefusalsLeaveTheSketchAndItsNumberingAlone) {
  // Sketch2 stays empty. It is there for the row that passes cu:2.0 to Sketch1, where the refusal
  // is about the sketch the id belongs to, although no such curve was drawn.
  ok("sketch.new", {{"plane", "XZ"}});
  const std::string next = next_curve();
  const json bad = {{"curve", "cu:9"}, {"at", xy(5, 1)}};
  // A row holds a label, the arguments, the error code and the message id, then as needed the
  // message's values, the ids it names and its hint. The first row breaks two rules at once, so it
  // pins the order: the tolerance is refused before the malformed cu:9 is looked at. The point
  // (11,0) lies past the line's end at x 10, and a circle's centre is equally far from the whole
  // rim, so neither picks a place on the curve.
  expect_refusals("sketch.trim",
                  {{"tolerance before the curve", on({{"curve", "cu:9"}, {"at", xy(5, 1)}, {"tolerance", 1}}),
                    "INVALID_ARGUMENT", "sketch.tolerance_given_without_preview", nullptr, nullptr,
                    "sketch.tolerance_given_without_preview.hint_3"},
                   {"no curve id", on(bad), "INVALID_ARGUMENT", "sketch.not_curve_id", {{"id", "cu:9"}}, {"cu:9"}},
                   {"another sketch's", on({{"curve", "cu:2.0"}, {"at", xy(0, 0)}}), "INVALID_ARGUMENT",
                    "sketch.curve_belongs_different_sketch", nullptr, {"cu:2.0", "sk:1"}},
                   {"an ellipse", on({{"curve", "cu:1.6"}, {"at", xy(0, 0)}}), "INVALID_ARGUMENT",
                    "sketch.trim_needs_line_circle_arc", {{"id", "cu:1.6"}, {"kind", "ellipse"}}, {"cu:1.6"}},
                   {"past the end", on({{"curve", "cu:1.0"}, {"at", xy(11, 0)}}), "INVALID_ARGUMENT",
                    "sketch.lie_alongside", {{"curve", "cu:1.0"}}, {"cu:1.0"}},
                   {"at a circle's centre", on({{"curve", "cu:1.5"}, {"at", xy(50, 50)}}), "INVALID_ARGUMENT",
                    "sketch.lie_alongside"},
                   {"too fine", on({{"curve", "cu:1.0"}, {"at", xy(5, 1)}, {"preview", true}, {"tolerance", 0.0005}}),
                    "SCHEMA_VALIDATION_FAILED"},
                   {"no such sketch", on({{"curve", "cu:1.0"}, {"at", xy(5, 1)}}, "sk:9"), "UNKNOWN_ENTITY",
                    "entity.unknown_sketch"}});
  // The first row is wrong twice as well: the kind of curve is refused before the clash of a point
  // with where all. cu:1.4 lies at y 20, above the verticals that stop at y 5, so nothing crosses
  // it, and the ellipse that was passed over is named too. The pick (10,21) projects onto the end
  // itself, where a cut would leave an empty piece, while (-1,20) falls outside the line
  // altogether.
  expect_refusals(
      "sketch.break",
      {{"a circle before where", on({{"curve", "cu:1.5"}, {"where", "all"}, {"at", xy(0, 0)}}), "INVALID_ARGUMENT",
        "sketch.break_needs_line_arc", {{"id", "cu:1.5"}, {"kind", "circle"}}, {"cu:1.5"}},
       {"an ellipse", on({{"curve", "cu:1.6"}}), "INVALID_ARGUMENT", "sketch.break_needs_line_arc", nullptr, nullptr,
        "sketch.break_needs_line_arc.hint_2"},
       {"no point", on({{"curve", "cu:1.0"}}), "INVALID_ARGUMENT", "sketch.missing", json::object(), {"cu:1.0"}},
       {"a point with all", on({{"curve", "cu:1.4"}, {"where", "all"}, {"at", xy(5, 20)}}), "INVALID_ARGUMENT",
        "sketch.given_where_all"},
       {"nothing crosses", on({{"curve", "cu:1.4"}, {"at", xy(5, 20)}}), "NOTHING_TO_MEET",
        "sketch.break_nothing_crosses", {{"curve", "cu:1.4"}}, {"cu:1.4", "cu:1.6"}},
       {"nothing crosses at all", on({{"curve", "cu:1.4"}, {"where", "all"}}), "NOTHING_TO_MEET",
        "sketch.break_nothing_crosses"},
       {"the very end", on({{"curve", "cu:1.4"}, {"where", "point"}, {"at", xy(10, 21)}}), "INVALID_ARGUMENT",
        "sketch.projects_onto_very_end", {{"curve", "cu:1.4"}}, {"cu:1.4"}},
       {"off the line", on({{"curve", "cu:1.4"}, {"where", "point"}, {"at", xy(-1, 20)}}), "INVALID_ARGUMENT",
        "sketch.lie_alongside", nullptr, nullptr, "sketch.lie_alongside.hint_3"},
       {"tolerance", on({{"curve", "cu:1.4"}, {"tolerance", 1}}), "INVALID_ARGUMENT",
        "sketch.tolerance_given_without_preview", nullptr, nullptr, "sketch.tolerance_given_without_preview.hint_6"}});
  // The pick (2,1) is nearer the start at x 0, so the line would have to grow towards negative x,
  // where no curve crosses y 0.
  expect_refusals(
      "sketch.extend",
      {{"nothing before the start", on({{"curve", "cu:1.0"}, {"at", xy(2, 1)}}), "NOTHING_TO_MEET",
        "sketch.extend_nothing_crosses", {{"curve", "cu:1.0"}, {"side", "start"}}, {"cu:1.0", "cu:1.6"}},
       {"a circle", on({{"curve", "cu:1.5"}, {"at", xy(0, 0)}}), "INVALID_ARGUMENT", "sketch.extend_needs_line_arc",
        {{"id", "cu:1.5"}, {"kind", "circle"}}, {"cu:1.5"}},
       {"off the line", on({{"curve", "cu:1.0"}, {"at", xy(12, 0)}}), "INVALID_ARGUMENT", "sketch.lie_alongside",
        nullptr, nullptr, "sketch.lie_alongside.hint_2"},
       {"tolerance", on({{"curve", "cu:1.0"}, {"at", xy(8, 1)}, {"tolerance", 1}}), "INVALID_ARGUMENT",
        "sketch.tolerance_given_without_preview", nullptr, nullptr, "sketch.tolerance_given_without_preview.hint_4"}});
  // One check after all three tables: a single refused call that used a number up would shift this
  // id.
  EXPECT_EQ(next_curve(), next);
}

// A 10 x 20 x 30 box bd:1 and a shaft bd:2 standing on XY, and Sketch2 on XY for their projections.
TEST_F(SketchCuttingEdits, ProjectedCurvesAreLinkedUntilUnlinked) {
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  ok("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", xyz(50, 0, 0)}});
  ok("sketch.new", {{"plane", "XY"}});
  const std::string face = "fc:1.5";  // an end face, a 10 x 20 rectangle seen along z
  const std::size_t before = history_steps();
  // A face projects as its boundary, here four lines from one reference. sourceIds runs parallel
  // to curveIds, so the same face is listed four times while the step label counts one reference.
  const json projected = ok("sketch.project", {{"sketchId", "sk:2"}, {"entities", {face}}});
  expect_one_step(projected, "Project 1 reference into Sketch2", before, "sk:2");
  const json curve_ids = projected["result"]["curveIds"];
  EXPECT_EQ(curve_ids, json({"cu:2.0", "cu:2.1", "cu:2.2", "cu:2.3"}));
  EXPECT_EQ(projected["result"]["sourceIds"], json({face, face, face, face}));
  EXPECT_EQ(projected["result"]["curveCount"], 4);
  for (const json& id : curve_ids) EXPECT_EQ(curve("sk:2", id)["projectedFrom"], face);

  expect_refusals("sketch.extend", {{"a linked line", on({{"curve", "cu:2.0"}, {"at", xy(1, 1)}}, "sk:2"),
                                     "INVALID_ARGUMENT", "sketch.curve_projected_from_model"}});
  std::string upright;
  const json edges = result_of("query.edges", {{"bodyId", "bd:1"}})["edges"];
  for (const json& edge : edges) {
    const std::vector<double> p = edge["points"];
    // A straight edge is described by six numbers, two points in space. Equal x and y at both
    // ends, as in (10,0,0) to (10,0,30), mean that it runs along z and would shrink to a single
    // point on XY. A box has four such edges and the last one found is used.
    if (p.size() == 6 && p[0] == p[3] && p[1] == p[4]) upright = edge["id"];
  }
  // An empty id would be refused as well, but for another reason than the row below is after.
  ASSERT_FALSE(upright.empty()) << edges;
  // A list is taken whole or not at all: the face and cu:1.0 are good references, yet the missing
  // fc:1.99 at the end refuses the call. With two bad entries, box and bd:7, the refusal names the
  // first. In the last row bd:1 passes and bd:2, seen along its axis, is the one reported.
  expect_refusals(
      "sketch.project",
      {{"an upright edge", {{"sketchId", "sk:2"}, {"entities", {upright}}},
        "INVALID_ARGUMENT", "sketch.project_unprojectable"},
       {"its own curve", {{"sketchId", "sk:2"}, {"entities", {"cu:2.0"}}}, "INVALID_ARGUMENT",
        "sketch.project_onto_own_sketch", {{"curve", "cu:2.0"}, {"sketch", "Sketch2"}}, {"cu:2.0", "sk:2"}},
       {"a word first", {{"sketchId", "sk:2"}, {"entities", {"box", "bd:7"}}}, "INVALID_ARGUMENT",
        "sketch.something_kelvo_project", {{"text", "box"}}, json::array()},
       {"the last fails", {{"sketchId", "sk:2"}, {"entities", {face, "cu:1.0", "fc:1.99"}}}, "UNKNOWN_ENTITY",
        "project_pick.body_lacks_element", {{"kind", "face"}, {"body", "bd:1"}, {"id", "fc:1.99"}}},
       {"one face twice", {{"sketchId", "sk:2"}, {"entities", {face, face}}}, "INVALID_ARGUMENT",
        "sketch.project_named_twice"},
       {"a shaft seen down its axis", {{"sketchId", "sk:2"}, {"entities", {"bd:1", "bd:2"}}}, "INVALID_ARGUMENT",
        "sketch.project_no_outline", {{"source", "bd:2"}, {"sketch", "Sketch2"}}, {"bd:2", "sk:2"}}});

  const std::size_t linked = history_steps();
  const json unlinked =
      ok("sketch.unlink", {{"sketchId", "sk:2"}, {"curves", {"cu:2.0", "cu:2.1", "cu:2.2", "cu:2.3"}}});
  expect_one_step(unlinked, "Unlink 4 curves in Sketch2", linked, "sk:2");
  EXPECT_EQ(unlinked["result"]["changed"], curve_ids);
  EXPECT_EQ(curve("sk:2", "cu:2.0")["projectedFrom"], nullptr);
  // Curves that are already unlinked are no error. The reply lists nothing as changed and no step
  // is added, so the count stays at linked + 1.
  const json again = ok("sketch.unlink", {{"sketchId", "sk:2"}, {"curves", {"cu:2.0", "cu:2.1", "cu:2.2", "cu:2.3"}}});
  EXPECT_EQ(again["result"]["changed"], json::array());
  expect_no_step(again, linked + 1);
  expect_refusals("sketch.unlink", {{"a curve twice", {{"sketchId", "sk:2"}, {"curves", {"cu:2.0", "cu:2.0"}}},
                                     "INVALID_ARGUMENT", "sketch.curves_names_twice", {{"text", "cu:2.0"}}, {"cu:2.0"},
                                     "sketch.curves_names_twice.hint_sketch"}});
  // One undo reaches the real unlink, as the repeated call and the refused one left no step in
  // between.
  ok("doc.undo");
  EXPECT_EQ(curve("sk:2", "cu:2.0")["projectedFrom"], face);
  // No refused projection used a number up.
  EXPECT_EQ(result_of("sketch.project", {{"sketchId", "sk:2"}, {"entities", {face}}})["curveIds"][0], "cu:2.4");
}

TEST_F(SketchCuttingEdits, SectionOutlinesTheMaterialWhereTheSketchPlaneCuts) {
  // A 40 x 20 block with a bore of radius 3, extruded from z -10 to 10: XY cuts it at mid height.
  ok("sketch.new", {{"plane", "XY"}});
  // The circle lies inside the rectangle, so the profile extruded next is the rectangle with a
  // hole in it.
  ok("sketch.draw", {{"sketchId", "sk:2"},
                     {"curves",
                      {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(40, 20)}},
                       {{"type", "circle"}, {"center", xy(20, 10)}, {"radius", 3}}}}});
  ok("feature.extrude", {{"profiles", {"pr:2.0"}}, {"extent", {{"start", {{"type", "distance"}, {"distance", -10}}}, {"end", {{"type", "distance"}, {"distance", 10}}}}}});
  // The second body starts at z 50, well clear of the XY plane. It serves the refusal for a plane
  // that misses.
  ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(0, 0, 50)}});
  // A fresh sketch, so that every curve found in it later came from the section.
  ok("sketch.new", {{"plane", "XY"}});

  const std::size_t before = history_steps();
  const json cut = ok("sketch.section", {{"sketchId", "sk:3"}, {"bodies", {"bd:1"}}});
  expect_one_step(cut, "Section 1 body into Sketch3", before, "sk:3");
  // Four sides of the block and one circle for the bore.
  EXPECT_EQ(cut["result"]["curveCount"], 5);
  EXPECT_EQ(cut["result"]["sourceIds"], json({"bd:1", "bd:1", "bd:1", "bd:1", "bd:1"}));
  std::vector<std::string> kinds;
  const json section = result_of("query.sketch", {{"sketchId", "sk:3"}});
  for (const json& c : section["curves"]) {
    kinds.push_back(c["type"]);
    EXPECT_EQ(c["projectedFrom"], "bd:1");
  }
  // Sorted because the test is about which kinds of curve arise, not the order in which the
  // section lists them.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"circle", "line", "line", "line", "line"}));

  const std::string next = next_curve("sk:3");
  // In the first row bd:1 could be cut and bd:2 could not. The whole call is refused, and the next
  // curve id read afterwards shows that the outline of bd:1 used no numbers either.
  expect_refusals("sketch.section",
                  {{"a plane that misses", {{"sketchId", "sk:3"}, {"bodies", {"bd:1", "bd:2"}}}, "NOTHING_TO_MEET",
                    "section_pick.plane_misses_body", {{"sketch", "Sketch3"}, {"body", "bd:2"}}, {"bd:2", "sk:3"}},
                   {"a face", {{"sketchId", "sk:3"}, {"bodies", {"fc:1.2"}}}, "INVALID_ARGUMENT", "id_text.not_body",
                    {{"text", "fc:1.2"}}, {"fc:1.2"}, "id_text.not_body.hint_sketch_3"},
                   {"a body twice", {{"sketchId", "sk:3"}, {"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
                    "sketch.bodies_names_twice"},
                   {"no such body", {{"sketchId", "sk:3"}, {"bodies", {"bd:9"}}}, "UNKNOWN_ENTITY",
                    "entity.unknown_body"},
                   {"nothing named", {{"sketchId", "sk:3"}, {"bodies", json::array()}}, "SCHEMA_VALIDATION_FAILED"}});
  EXPECT_EQ(next_curve("sk:3"), next);
}

TEST_F(SketchCuttingEdits, ReattachCarriesTheDrawingToAnotherPlaneOnce) {
  const std::size_t before = history_steps();
  const json moved = ok("sketch.reattach", {{"sketchId", "sk:1"}, {"plane", "XZ"}});
  expect_one_step(moved, "Reattach Sketch1 to plane XZ", before);
  EXPECT_EQ(moved["result"]["plane"], "XZ");
  EXPECT_EQ(moved["result"]["name"], "Sketch1");
  // Asks for the key itself, since here a healthy support leaves it out instead of setting it to
  // null.
  EXPECT_FALSE(moved["result"].contains("supportIssue"));
  EXPECT_EQ(moved["result"]["frame"]["normal"], xyz(0, -1, 0));
  // Curves are held in the sketch's own x and y, so a new plane changes the frame but not these
  // coordinates.
  expect_xy(curve("sk:1", "cu:1.0")["end"], 10, 0);

  const json again = ok("sketch.reattach", {{"sketchId", "sk:1"}, {"plane", "XZ"}});
  // Reattaching to the plane the sketch already lies on gives the same reply but adds no step, so
  // the single undo below brings back XY.
  expect_no_step(again, before + 1);
  EXPECT_EQ(again["result"], moved["result"]);
  ok("doc.undo");
  EXPECT_EQ(result_of("query.sketch", {{"sketchId", "sk:1"}})["plane"], "XY");
  expect_refusals("sketch.reattach",
                  {{"two supports", {{"sketchId", "sk:1"}, {"plane", "XZ"}, {"face", "fc:1.0"}}, "INVALID_ARGUMENT",
                    "sketch.support_more_than_one", nullptr, nullptr, "sketch.support_exactly_one.hint"},
                   {"no support", {{"sketchId", "sk:1"}}, "INVALID_ARGUMENT", "sketch.support_none_given", nullptr,
                    nullptr, "sketch.support_exactly_one.hint"},
                   {"a plane it does not know", {{"sketchId", "sk:1"}, {"plane", "XW"}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SketchCuttingEdits, TheSchemasCloseTheirArgumentsAndOnlyBreakHasADefault) {
  const json listed = result_of("query.commands", {{"filter", "sketch."}, {"limit", 200}});
  // Asserted because a cut-off list could lack some of the seven commands, and what follows would
  // then judge an incomplete page.
  ASSERT_EQ(listed["truncated"], false) << "the family outgrew one page";
  std::vector<std::string> seen;
  for (const json& command : listed["commands"]) {
    const std::string name = command["name"];
    for (const char* mine : {"sketch.trim", "sketch.break", "sketch.extend", "sketch.project", "sketch.section",
                             "sketch.unlink", "sketch.reattach"}) {
      if (name != mine) continue;
      seen.push_back(name);
      const json& schema = command["schema"];
      EXPECT_EQ(schema["additionalProperties"], false) << name;
      EXPECT_TRUE(schema["properties"].contains("expressions")) << name;
      for (const auto& [property, fragment] : schema["properties"].items()) {
        if (property == "group" || property == "expressions") continue;  // every recorded command's
        // Compares two truths, so it works both ways: the where of sketch.break must have a
        // default, and every other property looked at must have none.
        EXPECT_EQ(fragment.contains("default"), name == "sketch.break" && property == "where") << name << " " << property;
      }
    }
  }
  // A command missing from the list would skip its checks without a failure, so the number found
  // is checked as well.
  EXPECT_EQ(seen.size(), 7u) << listed;
}

}  // namespace
}  // namespace kelvo
