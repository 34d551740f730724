// Fillet, chamfer, mirror, offset, move and pattern on the real kelvo-core over its WebSocket: the
// replies, one sketch.changed and one undo step per real call, the timeline feature the curve
// deriving edits record (a preview takes no number), and the refusals, after which the document is
// as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace derived_edits_test {

using namespace e2e;

json line(double x0, double y0, double x1, double y1) {
  return {{"type", "line"}, {"start", xy(x0, y0)}, {"end", xy(x1, y1)}};
}
json at(const std::string& curve, const std::string& point) { return {{"curve", curve}, {"point", point}}; }

void expect_xy(const json& point, double x, double y) {
  ASSERT_TRUE(point.is_object()) << point;
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-9) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-9) << point;
}
// The size is asserted first so that the loop never reads past the shorter list. Points are flat
// pairs: a line gives four numbers, a point curve two.
void expect_points(const json& points, const std::vector<double>& expected) {
  ASSERT_EQ(points.size(), expected.size()) << points;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(points[i].get<double>(), expected[i], 1e-9) << points;
}
// Drops the first three characters, which suits an id of two letters, a colon and a number. An id
// that is not a string, such as the null of a preview, is recorded as a failure and gives 0
// instead of throwing.
std::uint64_t feature_number(const json& id) {
  EXPECT_TRUE(id.is_string()) << id;
  return id.is_string() ? std::stoull(id.get<std::string>().substr(3)) : 0;
}

// Sketch1 on XY: the corner cu:1.0 (0,0)-(10,0) and cu:1.1 (10,0)-(10,10), joined by the coincident
// cn:1.0, cu:1.0 held horizontal by cn:1.1; cu:1.2 (0,5)-(10,5) parallel to cu:1.0; a circle cu:1.3
// about (50,50) of radius 5.
class SketchDerivedEdits : public CoreSession {
protected:
  // Ids follow the order of creation, so the tests count on four curves and two constraints being
  // there: the next curve is cu:1.4 and the next constraint cn:1.2. Curves come first, as the
  // constraints refer to them by id.
  void SetUp() override {
    start();
    ok("doc.new");
    ok("sketch.new", {{"plane", "XY"}});
    draw({line(0, 0, 10, 0), line(10, 0, 10, 10), line(0, 5, 10, 5),
          {{"type", "circle"}, {"center", xy(50, 50)}, {"radius", 5}}});
    ok("sketch.constrain", on({{"constraints",
                                {{{"type", "coincident"}, {"points", {at("cu:1.0", "end"), at("cu:1.1", "start")}}},
                                 {{"type", "horizontal"}, {"curves", {"cu:1.0"}}}}}}));
  }

  // Returns the new ids in the order drawn, so tests can index them instead of spelling out
  // numbers. Each call is an undo step of its own.
  json draw(const json& curves) { return result_of("sketch.draw", on({{"curves", curves}}))["curveIds"]; }
  static json on(json args) {
    args["sketchId"] = "sk:1";
    return args;
  }
  json sketch() { return result_of("query.sketch", {{"sketchId", "sk:1"}}); }
  // The list is either curves or constraints of the sketch as it stands now. The result is a copy,
  // or null when no entry has the id.
  json find(const std::string& list, const std::string& id) {
    const json described = sketch();
    for (const json& entry : described[list]) {
      if (entry["id"] == id) return entry;
    }
    return nullptr;
  }
  // A real call: one sketch.changed, and one undo step under `label` that takes all of it back.
  json real(const std::string& command, const json& args, const std::string& label) {
    // Whole descriptions are compared, so an undo that left a stray constraint, or a redo that
    // handed out other ids, would show up even if the test never looks there.
    const json was = sketch();
    const json reply = ok(command, on(args));
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"sketch.changed"}) << reply;
    // Read before the undo, after which the last step would no longer be this command's.
    EXPECT_EQ(last_step_label(), label);
    const json now = sketch();
    ok("doc.undo");
    EXPECT_EQ(sketch(), was) << command;
    ok("doc.redo");
    EXPECT_EQ(sketch(), now) << command;
    return reply["result"];
  }
  // A preview: no event, no step, the sketch untouched.
  json preview(const std::string& command, json args) {
    const json was = sketch();
    const std::size_t before = history_steps();
    args["preview"] = true;
    const json reply = ok(command, on(args));
    EXPECT_TRUE(event_types(reply).empty()) << reply;
    EXPECT_EQ(history_steps(), before);
    EXPECT_EQ(sketch(), was);
    return reply["result"];
  }
};

TEST_F(SketchDerivedEdits, FilletRoundsTheCornerAndRecordsAFeatureThatAPreviewNeverTakes) {
  // The at points pick the part of each line to keep, one for each curve in the same order. For a
  // right angle at (10,0) and radius 2, the arc touches 2 back along each line, at (8,0) and
  // (10,2), with its centre at (8,2).
  const json corner = {{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"radius", 2}};
  const json seen = preview("sketch.fillet", corner);
  for (const char* key : {"arcId", "featureId", "constraintIds", "curveCount"}) EXPECT_EQ(seen[key], nullptr) << key;
  EXPECT_EQ(seen["tolerance"], 0.01);
  // The two shortened lines come first, under their own ids, and the new arc last, without one.
  ASSERT_EQ(seen["curves"].size(), 3u);
  EXPECT_EQ(seen["curves"][0]["curveId"], "cu:1.0");
  expect_points(seen["curves"][0]["points"], {0, 0, 8, 0});
  EXPECT_EQ(seen["curves"][2]["curveId"], nullptr);
  // The lines no longer meet, so the coincident constraint on their ends cannot stay. The preview
  // already tells which constraint would go.
  EXPECT_EQ(seen["removedConstraintIds"], json({"cn:1.0"}));

  const json filleted = real("sketch.fillet", corner, "Fillet a corner in Sketch1");
  EXPECT_EQ(filleted["arcId"], "cu:1.4");
  expect_xy(filleted["center"], 8, 2);
  expect_xy(filleted["points"][0], 8, 0);
  expect_xy(filleted["points"][1], 10, 2);
  // Tells which end of each line was cut back: the end of cu:1.0 and the start of cu:1.1, the two
  // that met in the corner.
  EXPECT_EQ(filleted["ends"], json({"end", "start"}));
  EXPECT_EQ(filleted["removedConstraintIds"], json({"cn:1.0"}));
  // Numbering goes on from cn:1.1, and the number of the removed cn:1.0 is not used again. Each
  // touching point gets a coincident and a tangent constraint, the coincident pair being listed
  // first.
  EXPECT_EQ(filleted["constraintIds"], json({"cn:1.2", "cn:1.3", "cn:1.4", "cn:1.5"}));
  EXPECT_EQ(filleted["curveCount"], 5);
  EXPECT_EQ(filleted["curves"], nullptr);
  const std::vector<std::string> kinds = {"coincident", "coincident", "tangent", "tangent"};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(find("constraints", filleted["constraintIds"][i])["type"], kinds[i]);
  }
  const std::uint64_t fillet_feature = feature_number(filleted["featureId"]);

  // The next derived edit takes the very next number: the preview took none.
  const json chamfered = real("sketch.mirror", {{"curves", {"cu:1.3"}}, {"axis", "cu:1.2"}}, "Mirror 1 curve in Sketch1");
  // A mirror draws its feature number from the same series as a fillet, so a number taken by the
  // preview, or by the undo and redo inside real(), would leave a gap here.
  EXPECT_EQ(feature_number(chamfered["featureId"]), fillet_feature + 1);
  // Two undos, since real() left both edits applied: the first takes back the mirror, the second
  // the fillet.
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(find("curves", "cu:1.4"), nullptr);
  EXPECT_NE(find("constraints", "cn:1.0"), nullptr);

  // The row with cu:1.3 twice also names a circle, so it shows that the repeat is refused before
  // the kind. In the off-curve row entry 1 counts from zero and means the second point, (10,12),
  // past the line's end at y 10. cu:1.0 and cu:1.2 are 5 apart, so no arc of radius 2 touches
  // both. A radius of 12.5 would need 12.5 of each line, and they are 10 long. 9e-7 is positive
  // and gets past the schema, while 0 does not.
  expect_refusals(
      "sketch.fillet",
      {{"tolerance without preview", on({{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"radius", 2},
                                         {"tolerance", 1}}),
        "INVALID_ARGUMENT", "sketch.tolerance_given_without_preview", json::object(), nullptr,
        "sketch.tolerance_given_without_preview.hint_7"},
       {"one curve twice", on({{"curves", {"cu:1.3", "cu:1.3"}}, {"at", {xy(0, 0), xy(0, 0)}}, {"radius", 2}}),
        "INVALID_ARGUMENT", "sketch.fillet_curve_named_twice", {{"curve", "cu:1.3"}}, {"cu:1.3"}},
       {"a circle", on({{"curves", {"cu:1.0", "cu:1.3"}}, {"at", {xy(2, 0), xy(55, 50)}}, {"radius", 2}}),
        "INVALID_ARGUMENT", "sketch.fillet_needs_line_arc", {{"id", "cu:1.3"}, {"kind", "circle"}}, {"cu:1.3"}},
       {"below the smallest feature", on({{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"radius", 9e-7}}),
        "INVALID_ARGUMENT", "sketch.fillet_radius_below_feature", {{"minimum", "0.000001"}}},
       {"keep point past the end", on({{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 12)}}, {"radius", 2}}),
        "INVALID_ARGUMENT", "sketch.fillet_at_off_curve", {{"entry", 1}, {"curve", "cu:1.1"}}, {"cu:1.1"}},
       {"parallel lines", on({{"curves", {"cu:1.0", "cu:1.2"}}, {"at", {xy(2, 0), xy(2, 5)}}, {"radius", 2}}),
        "NOTHING_TO_MEET", "sketch.fillet_no_tangent_arc",
        {{"radius", "2"}, {"first", "cu:1.0"}, {"second", "cu:1.2"}}, {"cu:1.0", "cu:1.2"}},
       {"no room", on({{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"radius", 12.5}}),
        "INVALID_ARGUMENT", "sketch.fillet_radius_does_not_fit", {{"radius", "12.5"}, {"first", "cu:1.0"}, {"second", "cu:1.1"}}},
       {"no radius", on({{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"radius", 0}}),
        "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SketchDerivedEdits, ChamferCutsTheCornerAtTwoSetbacks) {
  // The distances go with the curves in order: 2 back along cu:1.0 gives (8,0), and 3 up cu:1.1
  // gives (10,3). Swapping them would cut a different corner.
  const json cut = real("sketch.chamfer",
                        {{"curves", {"cu:1.0", "cu:1.1"}}, {"at", {xy(2, 0), xy(10, 8)}}, {"distances", {2, 3}}},
                        "Chamfer a corner in Sketch1");
  EXPECT_EQ(cut["lineId"], "cu:1.4");
  expect_xy(cut["corner"], 10, 0);
  EXPECT_EQ(cut["distances"], json({2, 3}));
  EXPECT_EQ(cut["constraintIds"].size(), 2u);
  EXPECT_NE(cut["featureId"], nullptr);
  const json chamfer_line = find("curves", "cu:1.4");
  expect_xy(chamfer_line["start"], 8, 0);
  expect_xy(chamfer_line["end"], 10, 3);
  // Restores the corner and gives cu:1.4 back before more lines are drawn.
  ok("doc.undo");

  // Lines that stop short of their corner (10,0).
  const json short_of = draw({line(20, 0, 28, 0), line(30, 2, 30, 10)});
  // Two plain strings in braces become a JSON array, so this can be passed as the curves argument
  // as it stands.
  const json pair = {short_of[0], short_of[1]};
  const json kept = {xy(22, 0), xy(30, 8)};
  // The lines are carried on to (30,0), 2 beyond the near end of each. Setbacks are measured from
  // that point and not from the ends, so 3 reaches 1 into each line, to (27,0) and (30,3).
  const json reached = real("sketch.chamfer", {{"curves", pair}, {"at", kept}, {"distances", {3, 3}}},
                            "Chamfer a corner in Sketch1");
  expect_xy(reached["points"][0], 27, 0);
  expect_xy(reached["points"][1], 30, 3);
  ok("doc.undo");
  // The real chamfer was undone first, so the pair has its full length here. Setbacks of 1 would
  // land at (29,0) and (30,1), inside the gaps where neither line runs. The refusal for a tiny
  // setback counts entries from zero and names the curve that setback belongs to.
  expect_refusals(
      "sketch.chamfer",
      {{"setbacks past both ends", on({{"curves", pair}, {"at", kept}, {"distances", {1, 1}}}), "INVALID_ARGUMENT",
        "sketch.chamfer_does_not_fit", {{"near", "1"}, {"far", "1"}, {"first", pair[0]}, {"second", pair[1]}}},
       {"a setback below the smallest feature", on({{"curves", pair}, {"at", kept}, {"distances", {5e-7, 2}}}),
        "INVALID_ARGUMENT", "sketch.chamfer_distance_below_feature", {{"entry", 0}, {"minimum", "0.000001"}}, {pair[0]}},
       {"parallel lines", on({{"curves", {"cu:1.0", "cu:1.2"}}, {"at", {xy(2, 0), xy(2, 5)}}, {"distances", {1, 1}}}),
        "NOTHING_TO_MEET", "sketch.chamfer_no_corner"},
       {"tolerance without preview", on({{"curves", pair}, {"at", kept}, {"distances", {1, 1}}, {"tolerance", 1}}),
        "INVALID_ARGUMENT", "sketch.tolerance_given_without_preview", nullptr, nullptr,
        "sketch.tolerance_given_without_preview.hint_8"}});
}

TEST_F(SketchDerivedEdits, MirrorCopiesAcrossTheWholeAxisLine) {
  const json made = draw({line(0, 0, 0, 10), line(2, 1, 5, 4)});
  // The copies follow the order of the curves argument, and sourceIds tells which curve each one
  // came from. Two lines drawn above make six curves, so the copies are cu:1.6 and cu:1.7 and the
  // count is 8.
  const json mirrored = real("sketch.mirror", {{"curves", {made[1], "cu:1.3"}}, {"axis", made[0]}},
                             "Mirror 2 curves in Sketch1");
  EXPECT_EQ(mirrored["curveIds"], json({"cu:1.6", "cu:1.7"}));
  EXPECT_EQ(mirrored["sourceIds"], json({made[1], "cu:1.3"}));
  EXPECT_EQ(mirrored["curveCount"], 8);
  expect_xy(find("curves", "cu:1.6")["start"], -2, 1);
  expect_xy(find("curves", "cu:1.6")["end"], -5, 4);
  // The axis is drawn from y 0 to y 10 only, yet the circle at y 50 is mirrored too: the line
  // counts as endless.
  expect_xy(find("curves", "cu:1.7")["center"], -50, 50);

  // The axis may not be among the curves mirrored, and no curve may be named twice. Mirror has no
  // preview, so the schema refuses that key before the command looks at anything else.
  expect_refusals("sketch.mirror",
                  {{"a circle as axis", on({{"curves", {made[1]}}, {"axis", "cu:1.3"}}), "INVALID_ARGUMENT",
                    "sketch.mirror_axis_needs_line", {{"id", "cu:1.3"}, {"kind", "circle"}}, {"cu:1.3"}},
                   {"the axis among the curves", on({{"curves", {made[0]}}, {"axis", made[0]}}), "INVALID_ARGUMENT",
                    "sketch.curves_names_axis", {{"text", made[0]}}, {made[0]}},
                   {"a curve twice", on({{"curves", {made[1], made[1]}}, {"axis", made[0]}}), "INVALID_ARGUMENT",
                    "sketch.curves_names_twice", {{"text", made[1]}}, {made[1]}, "sketch.curves_names_twice.hint_sketch_3"},
                   {"no dry run", on({{"curves", {made[1]}}, {"axis", made[0]}, {"preview", true}}),
                    "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SketchDerivedEdits, OffsetChainJoinsTheCopiesOfASquare) {
  // Drawn counterclockwise, each line starting where the last one ended. The direction matters:
  // here a positive distance moves each line to its left, which is into the square.
  const json square = draw({line(20, 0, 30, 0), line(30, 0, 30, 10), line(30, 10, 20, 10), line(20, 10, 20, 0)});
  const json inside = real("sketch.offset", {{"curves", square}, {"distance", 1}, {"chain", true}},
                           "Offset 4 curves in Sketch1");
  // json::array is needed here: a braced list of pairs that begin with a string would otherwise be
  // built as an object with the key start.
  EXPECT_EQ(inside["movedEnds"], json::array({{"start", "end"}, {"start", "end"}, {"start", "end"}, {"start", "end"}}));
  EXPECT_EQ(inside["constraintIds"].size(), 4u);
  // Inwards, neighbouring copies are cut back to where they cross, so no corner has to be filled.
  EXPECT_EQ(inside["cornerIds"], json::array());
  // One row per copy, as start and end, all pulled in by 1: the side from (20,0) to (30,0) becomes
  // (21,1) to (29,1).
  const std::vector<std::vector<double>> eight = {{21, 1, 29, 1}, {29, 1, 29, 9}, {29, 9, 21, 9}, {21, 9, 21, 1}};
  for (std::size_t i = 0; i < eight.size(); ++i) {
    const json copy = find("curves", inside["curveIds"][i]);
    expect_xy(copy["start"], eight[i][0], eight[i][1]);
    expect_xy(copy["end"], eight[i][2], eight[i][3]);
  }
  // Leaves the square alone in place and frees the four copies' numbers, so the outward offset can
  // start at cu:1.8 again.
  ok("doc.undo");

  // A negative distance goes outwards. The copies then no longer meet, and round fills each gap
  // with an arc: four lines and four arcs make eight curves.
  const json seen = preview("sketch.offset", {{"curves", square}, {"distance", -1}, {"chain", true}, {"corners", "round"}});
  EXPECT_EQ(seen["curves"].size(), 8u);
  EXPECT_EQ(seen["curveIds"], nullptr);
  const json round = real("sketch.offset", {{"curves", square}, {"distance", -1}, {"chain", true}, {"corners", "round"}},
                          "Offset 4 curves in Sketch1");
  EXPECT_EQ(round["cornerIds"].size(), 4u);
  // Three constraints for each of the four rounded corners, against four in all for the inward
  // copy.
  EXPECT_EQ(round["constraintIds"].size(), 12u);
  EXPECT_EQ(round["curveIds"][0], "cu:1.8");  // the preview used no number up
  ok("doc.undo");

  // An offset of 5 would leave the circle of radius 5 with no radius. Offsetting by 6 takes 12
  // from a side of 10, which would turn the square inside out, so the message gives 4.99 as the
  // largest distance, just under half a side. A corner style only has a meaning for a chain and is
  // refused without one. 9e-7 is not zero, but it counts as zero below the minimum of 0.000001.
  expect_refusals(
      "sketch.offset",
      {{"a circle left without radius", on({{"curves", {"cu:1.3"}}, {"distance", 5}}), "INVALID_ARGUMENT",
        "sketch.offsetting_distance_would_leave", {{"text", "cu:1.3"}}, {"cu:1.3"}},
       {"corners without chain", on({{"curves", square}, {"distance", 1}, {"corners", "sharp"}}), "INVALID_ARGUMENT",
        "sketch.offset_corners_without_chain"},
       {"a chain turned inside out", on({{"curves", square}, {"distance", 6}, {"chain", true}}), "INVALID_ARGUMENT",
        "sketch.offset_chain_collapses", {{"text", square[0]}, {"largest", "4.99"}}, {square[0]}},
       {"zero", on({{"curves", square}, {"distance", 9e-7}}), "INVALID_ARGUMENT", "sketch.offset_distance_zero",
        {{"minimum", "0.000001"}}},
       {"tolerance without preview", on({{"curves", square}, {"distance", 1}, {"tolerance", 1}}), "INVALID_ARGUMENT",
        "sketch.tolerance_given_without_preview"}});
}

TEST_F(SketchDerivedEdits, MoveTurnsTheCurvesAndRewritesWhatTheMotionRespelled) {
  // A quarter turn about the origin takes the end from (10,0) to (0,10), so the line that was held
  // horizontal now stands upright.
  const json seen = preview("sketch.move", {{"curves", {"cu:1.0"}}, {"type", "rotate"}, {"center", xy(0, 0)}, {"angle", 90}});
  EXPECT_EQ(seen["curves"][0]["curveId"], "cu:1.0");
  EXPECT_EQ(seen["rewrittenConstraintIds"], json({"cn:1.1"}));

  const json turned = real("sketch.move", {{"curves", {"cu:1.0"}}, {"type", "rotate"}, {"center", xy(0, 0)}, {"angle", 90}},
                           "Rotate 1 curve in Sketch1");
  // The constraint keeps its id and changes its type from horizontal to vertical. Left as it was,
  // it would contradict the turned line. The coincident cn:1.0 is not listed, as its wording does
  // not depend on direction.
  EXPECT_EQ(turned["rewrittenConstraintIds"], json({"cn:1.1"}));
  EXPECT_EQ(turned["angle"], 90);
  EXPECT_EQ(turned["delta"], nullptr);
  // Move changes curves in place and records no timeline feature. The key is absent, not null.
  EXPECT_FALSE(turned.contains("featureId"));
  expect_xy(find("curves", "cu:1.0")["end"], 0, 10);
  EXPECT_EQ(find("constraints", "cn:1.1")["type"], "vertical");
  // One undo has to bring back both the line and the old type of its constraint.
  ok("doc.undo");
  EXPECT_EQ(find("constraints", "cn:1.1")["type"], "horizontal");

  const json slid = real("sketch.move", {{"curves", {"cu:1.3"}}, {"type", "translate"}, {"delta", xy(10, 0)}},
                         "Move 1 curve in Sketch1");
  expect_xy(find("curves", "cu:1.3")["center"], 60, 50);
  // The circle has no constraint at this point, so there is nothing to rewrite. The move is not
  // undone: the scaling below relies on the centre being at (60,50).
  EXPECT_EQ(slid["rewrittenConstraintIds"], json::array());

  // Takes cn:1.2, the first free constraint number, and gives the scaling below a dimension to
  // deal with.
  ok("sketch.constrain", on({{"constraints", {{{"type", "radius"}, {"curves", {"cu:1.3"}}, {"value", 5}}}}}));
  const json grown = real("sketch.move", {{"curves", {"cu:1.3"}}, {"type", "scale"}, {"center", xy(60, 50)}, {"factor", 2}},
                          "Scale 1 curve in Sketch1");
  // Scaling by 2 about the circle's own centre takes the radius from 5 to 10, and the constraint's
  // value is doubled along with it so that the two still agree.
  EXPECT_EQ(grown["rewrittenConstraintIds"], json({"cn:1.2"}));
  EXPECT_EQ(find("constraints", "cn:1.2")["value"], 10);
  EXPECT_EQ(find("curves", "cu:1.3")["radius"], 10);

  const json turn = {{"curves", {"cu:1.0"}}, {"type", "rotate"}, {"center", xy(0, 0)}};
  // Motions that would leave everything in place are refused instead of being recorded as empty
  // steps: a turn of 360, a factor of 1, and a delta whose parts are both 5e-7. Each type also
  // takes its own keys only, so an angle on a translate is refused and not ignored. The factor of
  // zero gets a message of its own and not the schema's.
  expect_refusals(
      "sketch.move",
      {{"a whole turn", on({{"curves", {"cu:1.0"}}, {"type", "rotate"}, {"center", xy(0, 0)}, {"angle", 360}}),
        "INVALID_ARGUMENT", "sketch.move.angle_whole_turns"},
       {"an angle on a translate", on({{"curves", {"cu:1.0"}}, {"type", "translate"}, {"delta", xy(1, 0)}, {"angle", 5}}),
        "INVALID_ARGUMENT", "sketch.move.stray_key", {{"key", "angle"}, {"kind", "translate"}}, nullptr,
        "sketch.move.stray_key.hint_translate"},
       {"a rotate without angle", on(turn), "INVALID_ARGUMENT", "sketch.move.rotate_needs_center_and_angle"},
       {"a factor of zero", on({{"curves", {"cu:1.0"}}, {"type", "scale"}, {"center", xy(0, 0)}, {"factor", 0}}),
        "INVALID_ARGUMENT", "sketch.move.factor_not_positive"},
       {"a factor of one", on({{"curves", {"cu:1.0"}}, {"type", "scale"}, {"center", xy(0, 0)}, {"factor", 1}}),
        "INVALID_ARGUMENT", "sketch.move.factor_one"},
       {"no delta", on({{"curves", {"cu:1.0"}}, {"type", "translate"}}), "INVALID_ARGUMENT",
        "sketch.move.translate_needs_delta"},
       {"a tiny delta", on({{"curves", {"cu:1.0"}}, {"type", "translate"}, {"delta", xy(5e-7, 5e-7)}}),
        "INVALID_ARGUMENT", "sketch.move.delta_zero", {{"minimum", "0.000001"}}},
       {"a curve twice", on({{"curves", {"cu:1.0", "cu:1.0"}}, {"type", "translate"}, {"delta", xy(1, 0)}}),
        "INVALID_ARGUMENT", "sketch.curves_names_twice", nullptr, {"cu:1.0"}, "sketch.curves_names_twice.hint_sketch_6"},
       {"tolerance without preview",
        on({{"curves", {"cu:1.0"}}, {"type", "translate"}, {"delta", xy(1, 0)}, {"tolerance", 1}}), "INVALID_ARGUMENT",
        "sketch.tolerance_given_without_preview", nullptr, nullptr, "sketch.tolerance_given_without_preview.hint_2"}});
}

TEST_F(SketchDerivedEdits, PatternStepsCopiesAndRefusesWhatItCannotPlace) {
  // The count includes the original, so 4 gives three copies. Direction is an angle in degrees: 90
  // steps along y.
  const json row = {{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 4}, {"spacing", 10}, {"direction", 90}};
  const json seen = preview("sketch.pattern", row);
  EXPECT_EQ(seen["featureId"], nullptr);
  const json made = real("sketch.pattern", row, "Pattern 1 curve in Sketch1");
  // Instance 0 is the original and is not listed. The three lists run in parallel: the copy at
  // each place, its source and its step.
  EXPECT_EQ(made["instances"], json({1, 2, 3}));
  EXPECT_EQ(made["sourceIds"], json({"cu:1.0", "cu:1.0", "cu:1.0"}));
  EXPECT_EQ(made["curveIds"], json({"cu:1.4", "cu:1.5", "cu:1.6"}));
  // j is the instance number and so starts at 1, while the list of new curves starts at 0. Copy j
  // lies at y 10 times j, its x unchanged.
  for (int j = 1; j <= 3; ++j) {
    const json copy = find("curves", made["curveIds"][j - 1]);
    EXPECT_NEAR(copy["start"]["y"].get<double>(), 10.0 * j, 1e-9);
    EXPECT_NEAR(copy["end"]["x"].get<double>(), 10.0, 1e-9);
  }
  ok("doc.undo");

  // A path pattern along a 100 mm line, starting at the end nearer the curve being copied.
  const json path = draw({line(0, -50, 100, -50), {{"type", "point"}, {"start", xy(-1, -45)}}, line(100, -50, 100, 0)});
  // Five instances 25 apart span 100, the full length of the path, which is still allowed. The
  // point at (-1,-45) is nearer the path's start at (0,-50), so the walk runs towards positive x
  // and the last copy lands 100 further on, at (99,-45).
  const json along = result_of("sketch.pattern", on({{"curves", {path[1]}}, {"type", "path"}, {"count", 5}, {"spacing", 25},
                                                     {"path", {path[0]}}, {"orientation", "fixed"}, {"preview", true}}));
  ASSERT_EQ(along["curves"].size(), 4u);
  expect_points(along["curves"][3]["points"], {99, -45});

  // Along a quarter circle the copy turns with the path unless it is kept fixed.
  const json quarter = draw({{{"type", "arc"}, {"center", xy(0, 0)}, {"radius", 10}, {"startAngle", 0}, {"endAngle", 90}},
                             line(10, 0, 12, 0)});
  // The spacing is the length of the quarter circle, 10 times pi over 2, so the one copy lands at
  // the arc's far end, (0,10). Turned with the path, the line from (10,0) to (12,0) ends up
  // pointing along y, from (0,10) to (0,12).
  const json arc_walk = {{"curves", {quarter[1]}}, {"type", "path"}, {"count", 2}, {"spacing", 15.707963267948966},
                         {"path", {quarter[0]}}};
  expect_points(preview("sketch.pattern", arc_walk)["curves"][0]["points"], {0, 10, 0, 12});
  // A copy with one key added, so orientation is the only difference between the two previews.
  // Kept fixed, the line still points along x and ends at (2,10).
  json kept_parallel = arc_walk;
  kept_parallel["orientation"] = "fixed";
  expect_points(preview("sketch.pattern", kept_parallel)["curves"][0]["points"], {0, 10, 2, 10});
  // The angle is the step between instances and not the whole sweep: instances 1, 2 and 3 stand at
  // 90, 180 and 270 degrees. Leaving out 2 does not close the gap, so the second copy is instance
  // 3, ending at (0,-10).
  const json turned = preview("sketch.pattern", {{"curves", {"cu:1.0"}}, {"type", "circular"}, {"count", 4},
                                                 {"center", xy(0, 0)}, {"angle", 90}, {"skipInstances", {2}}});
  EXPECT_EQ(turned["instances"], json({1, 3}));
  expect_points(turned["curves"][0]["points"], {0, 0, 0, 10});
  expect_points(turned["curves"][1]["points"], {0, 0, 0, -10});

  // 999 steps of 1e306 exceed the largest double. With a count of 5 the last instance is 4, so
  // skipping 5 is refused. In 3, 9, 3 the stray 9 is reported and not the repeated 3, since it
  // comes up first. Seven curves in 200 instances would make 1393 copies. Four spacings of 26 need
  // 104 of a path that has 100. path[0] and path[2] meet at a right angle, and cu:1.3 is a full
  // circle without an end to start from.
  expect_refusals(
      "sketch.pattern",
      {{"past every finite number", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 1000},
                                        {"spacing", 1e306}, {"direction", 0}}),
        "INVALID_ARGUMENT", "sketch.result_not_finite"},
       {"a whole turn", on({{"curves", {"cu:1.0"}}, {"type", "circular"}, {"count", 3}, {"center", xy(0, 0)}, {"angle", -360}}),
        "INVALID_ARGUMENT", "sketch.pattern.angle_whole_turns"},
       {"a skipped instance outside", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 5}, {"spacing", 1},
                                          {"direction", 0}, {"skipInstances", {2, 5}}}),
        "INVALID_ARGUMENT", "sketch.pattern_skip_instance_outside", {{"instance", 5}, {"last", "4"}, {"count", 5}}},
       {"the first bad entry decides", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 5}, {"spacing", 1},
                                           {"direction", 0}, {"skipInstances", {3, 9, 3}}}),
        "INVALID_ARGUMENT", "sketch.pattern_skip_instance_outside", {{"instance", 9}, {"last", "4"}, {"count", 5}}},
       {"an instance twice", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 5}, {"spacing", 1},
                                 {"direction", 0}, {"skipInstances", {2, 2}}}),
        "INVALID_ARGUMENT", "sketch.skipinstances_names_instance_twice", {{"instance", 2}}},
       {"every copy skipped", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 2}, {"spacing", 1},
                                  {"direction", 0}, {"skipInstances", {1}}}),
        "INVALID_ARGUMENT", "sketch.pattern_skip_every_copy", {{"count", 2}, {"last", "1"}}},
       {"too many curves", on({{"curves", {"cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3", path[0], path[1], path[2]}},
                               {"type", "rectangular"}, {"count", 200}, {"spacing", 1}, {"direction", 0}}),
        "INVALID_ARGUMENT", "sketch.pattern.too_many_curves"},
       {"a stray direction", on({{"curves", {path[1]}}, {"type", "path"}, {"count", 5}, {"spacing", 25},
                                 {"path", {path[0]}}, {"direction", 0}}),
        "INVALID_ARGUMENT", "sketch.pattern.stray_key", {{"key", "direction"}, {"kind", "path"}}, nullptr,
        "sketch.pattern.stray_key.hint_path"},
       {"a path too short", on({{"curves", {path[1]}}, {"type", "path"}, {"count", 5}, {"spacing", 26}, {"path", {path[0]}}}),
        "INVALID_ARGUMENT", "sketch.pattern_path_overrun", {{"span", "104"}, {"total", "100"}}, {path[0]}},
       {"a path with a corner", on({{"curves", {path[1]}}, {"type", "path"}, {"count", 2}, {"spacing", 1},
                                    {"path", {path[0], path[2]}}}),
        "INVALID_ARGUMENT", "sketch.pattern_path_corner", {{"first", path[0]}, {"second", path[2]}}},
       {"a ring", on({{"curves", {"cu:1.0"}}, {"type", "path"}, {"count", 2}, {"spacing", 1}, {"path", {"cu:1.3"}}}),
        "INVALID_ARGUMENT", "sketch.path_closed_free_end"},
       {"a zero spacing", on({{"curves", {"cu:1.0"}}, {"type", "rectangular"}, {"count", 2}, {"spacing", 0}, {"direction", 0}}),
        "INVALID_ARGUMENT", "sketch.pattern.spacing_zero", {{"minimum", "0.000001"}}}});
}

}  // namespace derived_edits_test
}  // namespace kelvo
