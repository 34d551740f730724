// Drawing dimensions driven over the real kelvo-core's WebSocket: put on a view, measured afresh by
// query.view_geometry, changed field by field and taken off, each one undo step with its
// drawing.changed event; refused in their own words with nothing changed; left dangling by an edit
// that removes what they measure; stored unresolved by a replay that cannot find a corner; and read
// by query.tolerance_stack.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core_runner.hpp"
#include "journal_edits.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// These two are the codes the refusal tables below compare with: the first for a request the
// command will not accept, the second for an id that names nothing in the document.
constexpr const char* kInvalid = "INVALID_ARGUMENT";
constexpr const char* kUnknown = "UNKNOWN_ENTITY";
// A raw literal assigned to json makes a JSON string, not a parsed array. The expected message
// arguments therefore hold the example as text, brackets and quotes included; parsing it here
// would make the comparisons fail.
const json kLinearExample = R"(["vx:1.0", "vx:1.4"])";
const json kAngularExample = R"(["vx:1.0", "vx:1.1", "vx:1.4"])";

// The tests write bd:1, dw:1, sh:1 and vw:1 as literals, which holds because build() makes one
// box, one drawing, one sheet and one view in a new document. An extra body or view made there
// would shift the numbers the tests expect next, such as bd:2 for the first cylinder.
class DrawingDimensions : public CoreSession {
protected:
  // The Core object is made here, so it is already in place when SetUp calls launch().
  DrawingDimensions() { core = std::make_unique<Core>(); }

  // A 100 x 50 x 20 box from the origin, seen from the front in vw:1 on sh:1 of dw:1.
  void SetUp() override {
    launch();
    build();
  }
  // With no argument it builds over the fixture's own client. The replay test passes another
  // core's client to get the same model there. It returns void because ASSERT_EQ can only be used
  // in a function that does.
  void build(test::WsClient* on = nullptr) {
    test::WsClient& to = on ? *on : *client;
    ok(to, "doc.new");
    ASSERT_EQ(ok(to, "body.box", {{"width", 100}, {"depth", 50}, {"height", 20}, {"origin", xyz(0, 0, 0)}})["result"]
                  ["bodyId"],
              "bd:1");
    ok(to, "drawing.create");
    ok(to, "drawing.add_sheet", {{"drawing", "dw:1"}});
    ok(to, "drawing.place_view", {{"sheet", "sh:1"}});
  }

  // The view is queried afresh on each call, so a test sees the measurements as they stand after
  // its last command.
  json geometry(const std::string& view = "vw:1") { return result_of("query.view_geometry", {{"view", view}}); }
  // The id of the nearest corner the view draws at (x, y).
  std::string corner_at(double x, double y, const std::string& view = "vw:1") {
    // The front view looks along the box's 50 mm depth, so a front and a back corner are drawn at
    // the same point; the nearest is the one taken. Picture coordinates here are width by height:
    // (100, 20) is the upper right corner.
    return corner_drawn_at(geometry(view), x, y);
  }
  // The id of the nearest straight edge the view draws from (x1, y1) to (x2, y2), either way round.
  std::string edge_at(double x1, double y1, double x2, double y2, const std::string& view = "vw:1") {
    // The coordinates are computed doubles, so they are matched within 1e-6 instead of exactly.
    const auto at = [](const json& row, const char* x, const char* y, double u, double v) {
      return std::abs(row[x].get<double>() - u) < 1e-6 && std::abs(row[y].get<double>() - v) < 1e-6;
    };
    std::string found;
    // Starts above any real depth, so the first matching row is taken and later ones replace it
    // only when strictly nearer. The box's front and back bottom edges are both drawn from (0, 0)
    // to (100, 0), and the smaller depth settles which one is meant.
    double nearest = 1e300;
    // The answer is kept in a local because the loop walks a reference into it; looping straight
    // over geometry(view)["edges"] could leave that reference pointing into a destroyed temporary.
    const json picture = geometry(view);
    for (const json& row : picture["edges"]) {
      const bool forward = at(row, "x1", "y1", x1, y1) && at(row, "x2", "y2", x2, y2);
      const bool backward = at(row, "x1", "y1", x2, y2) && at(row, "x2", "y2", x1, y1);
      if ((forward || backward) && row["depth"].get<double>() < nearest) {
        nearest = row["depth"].get<double>();
        found = row["id"].get<std::string>();
      }
    }
    // A miss is recorded as a failure but the test goes on, with an empty id handed back.
    EXPECT_FALSE(found.empty()) << "no edge there";
    return found;
  }
  // The first circular edge of the body the view draws.
  std::string circle_of(const std::string& body, const std::string& view = "vw:1") {
    const json picture = geometry(view);
    for (const json& row : picture["circles"]) {
      if (row["body"] == body) return row["id"].get<std::string>();
    }
    ADD_FAILURE() << "no circle of " << body;
    return "";
  }
  // The command's result, after checking it sent the one drawing.changed event naming dw:1.
  json changed(const std::string& command, json args) {
    // The event list is compared whole, so a command that sends a second event, or none, fails
    // here as well as one that sends the wrong type.
    const json reply = ok(command, std::move(args));
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    // Guarded because the check above does not stop the function, and indexing an empty array of a
    // const json is undefined.
    if (!reply["events"].empty()) {
      EXPECT_EQ(reply["events"][0]["payload"]["drawingId"], "dw:1") << reply;
    }
    return reply["result"];
  }
  // Reads the measured side of a dimension: value, points, text, stack and fit as the view works
  // them out. stored() reads the side kept in the document, so the tests use the two together to
  // tell a changed measurement from a changed record.
  json row_of(const std::string& id, const std::string& view = "vw:1") {
    const json picture = geometry(view);
    for (const json& row : picture["dimensions"]) {
      if (row["id"] == id) return row;
    }
    ADD_FAILURE() << "no row " << id;
    return json();
  }
  // Looks only at the first view of the first sheet, which is vw:1. The rows are in the order the
  // dimensions were added, so stored()[1] is the second one still present.
  json stored() { return result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["dimensions"]; }
};

TEST_F(DrawingDimensions, ADimensionStoresWhatItMeasuresAndTheViewMeasuresIt) {
  const std::string a = corner_at(0, 0), b = corner_at(100, 0);
  // Placed where it reads: its line the first line's distance under the lower edge it measures, its
  // number in the middle.
  const json made = changed("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b}}});
  // No kind, place, tolerance or precision was sent, so this pins the defaults. The corners are at
  // x 0 and 100, which puts the number at x 50, and the line lies 10 below the edge at y 0.
  EXPECT_EQ(made, (json{{"id", "dm:1"},
                        {"kind", "aligned"},
                        {"entities", {a, b}},
                        {"x", 50.0},
                        {"y", -10.0},
                        {"tolerance", {{"type", "none"}}},
                        {"precision", nullptr},
                        {"dualUnits", false},
                        {"view", "vw:1"},
                        {"sheet", "sh:1"},
                        {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Add dimension");

  // With no tolerance sent there is nothing to stack and no fit to derive, so both are null and
  // the text is the plain size.
  const json row = row_of("dm:1");
  EXPECT_NEAR(row["value"].get<double>(), 100, 1e-9);
  EXPECT_FALSE(row["dangling"].get<bool>());
  EXPECT_EQ(row["points"].size(), 2u);
  EXPECT_EQ(row["text"], "100");
  EXPECT_TRUE(row["stack"].is_null());
  EXPECT_TRUE(row["fit"].is_null());

  // The command's reply also says where the dimension sits; in query.drawings it is nested under
  // its sheet and view, so those three keys are dropped before comparing.
  json listed = made;
  for (const char* key : {"view", "sheet", "drawing"}) listed.erase(key);
  EXPECT_EQ(stored(), json::array({listed})) << "query.drawings prints the stored form";

  // One straight edge stands for its two ends; two edges meeting at a corner for the apex first.
  const std::string bottom = edge_at(0, 0, 100, 0), left = edge_at(0, 0, 0, 20);
  // Compared as sets because only which two corners the edge stands for is being checked, not
  // their order.
  const json along = changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "horizontal"}, {"entities", {bottom}}});
  EXPECT_EQ(std::set<std::string>(along["entities"].begin(), along["entities"].end()), (std::set<std::string>{a, b}));
  // The bottom edge runs from a to b and the left edge from a to (0, 20), so the shared corner a
  // comes first, then the far end of each edge in the order sent. This is the third dimension
  // added, hence dm:3 below.
  const json angle = changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "angular"}, {"entities", {bottom, left}}});
  EXPECT_EQ(angle["entities"], (json{a, b, corner_at(0, 20)}));
  EXPECT_NEAR(row_of("dm:3")["value"].get<double>(), 90, 1e-9);
  EXPECT_EQ(row_of("dm:3")["text"], "90\u00b0");
}

TEST_F(DrawingDimensions, WhatADimensionMeasuresIsRefusedInItsOwnWordsWithNothingChanged) {
  // The four corners of the front outline, counter-clockwise from the lower left.
  const std::string a = corner_at(0, 0), b = corner_at(100, 0), c = corner_at(100, 20), d = corner_at(0, 20);
  const std::string bottom = edge_at(0, 0, 100, 0);
  const json four_message_args = {
      {"count", 4}, {"wanted", "two"}, {"family", "linear"}, {"kind", "aligned"}, {"example", kLinearExample}};
  // Each row gives a label, the arguments sent and the expected error code, then as far as the row
  // goes the message id, its arguments, the ids concerned and the hint id. Schema refusals stop at
  // the code.
  expect_refusals(
      "drawing.add_dimension",
      {{"four corners", {{"view", "vw:1"}, {"entities", {a, b, c, d}}}, kInvalid, "drawing_dimension.entities_count_wrong",
        four_message_args, json::array()},
       {"a radius on a line", {{"view", "vw:1"}, {"kind", "radial"}, {"entities", {bottom}}}, kInvalid,
        "drawing_dimension.radius_edge_not_circular", {{"id", bottom}, {"curve", "straight"}, {"kind", "radial"}},
        {bottom}},
       {"a corner of no body", {{"view", "vw:1"}, {"entities", {a, "vx:9.0"}}}, kUnknown, "entity.unknown_corner",
        {{"id", "vx:9.0"}}, {"vx:9.0"}, "entity.unknown_corner.hint_2"},
       {"an edge on an ordinate", {{"view", "vw:1"}, {"kind", "ordinate_y"}, {"entities", {bottom}}}, kInvalid,
        "drawing_dimension.ordinate_dimension_takes_two", json::object(), {bottom}},
       {"an edge beside a corner", {{"view", "vw:1"}, {"entities", {a, bottom}}}, kInvalid,
        "drawing_dimension.operand_wrong_prefix", {{"id", bottom}, {"family", "linear"}}, {bottom}},
       {"an apex named twice", {{"view", "vw:1"}, {"kind", "angular"}, {"entities", {a, a, b}}}, kInvalid,
        "drawing_dimension.angle_corner_named_twice", {{"id", a}, {"example", kAngularExample}}, {a}},
       {"no entities", {{"view", "vw:1"}, {"kind", "radial"}}, "SCHEMA_VALIDATION_FAILED"},
       {"a kind spelled in capitals", {{"view", "vw:1"}, {"kind", "Aligned"}, {"entities", {a, b}}},
        "SCHEMA_VALIDATION_FAILED"},
       {"a view that is not there", {{"view", "vw:9"}, {"entities", {a, b}}}, kUnknown, "entity.unknown_view",
        {{"id", "vw:9"}}, {"vw:9"}},
       {"dual units on an angle",
        {{"view", "vw:1"}, {"kind", "angular"}, {"entities", {a, b, d}}, {"dualUnits", true}}, kInvalid,
        "drawing_dimension.angular_dimension_states_degrees", json::object()}});
  // The table checks message ids and arguments; these calls are repeated to check the finished
  // sentences a caller reads. The count is printed as a numeral and the wanted number as a word.
  const json four = error_of("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b, c, d}}});
  EXPECT_EQ(four["message"], "`entities` names 4 things, not two.");
  const json nowhere = error_of("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, "vx:9.0"}}});
  EXPECT_EQ(nowhere["message"], "No corner vx:9.0 exists in this document.");
  EXPECT_EQ(nowhere["hint"],
            "Name a corner of a body this document holds. A dimension whose corner is removed LATER is kept and "
            "marked dangling; one that never existed is a typo.");
  // Checked once after all the refusals, so a dimension left behind by any one of them would show
  // here.
  EXPECT_EQ(stored(), json::array());
}

TEST_F(DrawingDimensions, AFlatPatternViewCarriesNoDimensionWhateverItWouldMeasure) {
  // The rectangle is drawn at y 200 to 230, well away from the box, whose depth ends at 50.
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 200}}}, {"end", {{"x", 60}, {"y", 230}}}}}}});
  const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  // substr(3) drops the three-character prefix of the sketch id, so sketch number 1 gives the
  // profile id pr:1.0.
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  ok("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", plate}, {"x", 150}});
  // The corners named do not exist either, yet the expected refusal is about the view and its code
  // is kInvalid, not kUnknown. That pins the order: the kind of view is judged before the entities
  // are looked up.
  expect_refusals("drawing.add_dimension",
                  {{"a corner that is not there, on a flat pattern", {{"view", "vw:2"}, {"entities", {"vx:9.0", "vx:9.1"}}},
                    kInvalid, "drawing_flat_view.carries_no", {{"name", "View2"}, {"id", "vw:2"}, {"what", "dimension"}},
                    {"vw:2"}}});
}

TEST_F(DrawingDimensions, TolerancesAreReadBackAsSentAndAFitIsDerivedFromTheMeasuredSize) {
  // Placed at x 200, clear of the box that ends at 100. The id is asserted because circle_of()
  // below finds the circle by that body.
  ASSERT_EQ(result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(200, 0, 0)}})["bodyId"], "bd:2");
  const std::string hole = circle_of("bd:2");
  const std::string a = corner_at(0, 0), b = corner_at(100, 0);
  // The same hole and the same H7 are refused on a radius here and accepted on a diameter further
  // down, so it is the kind that decides. The zero cases are refused because a symmetric 0, or two
  // deviations of 0, would state no tolerance at all.
  expect_refusals(
      "drawing.add_dimension",
      {{"a grade the tables lack", {{"view", "vw:1"}, {"kind", "diameter"}, {"entities", {hole}},
                                    {"tolerance", {{"type", "fit"}, {"designation", "H07"}}}},
        kInvalid, "fits.no_such_grade"},
       {"a fit on a radius", {{"view", "vw:1"}, {"kind", "radial"}, {"entities", {hole}},
                              {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}},
        kInvalid, "drawing_dimension.fit_not_on_size", {{"kind", "radial"}, {"ordinate", "no"}}},
       {"a symmetric zero", {{"view", "vw:1"}, {"entities", {a, b}}, {"tolerance", {{"type", "symmetric"}, {"value", 0}}}},
        kInvalid, "drawing_dimension.tolerance_value_positive_number", {{"example", "{type: \"none\"}"}}},
       {"a class on no fit", {{"view", "vw:1"}, {"entities", {a, b}},
                              {"tolerance", {{"type", "none"}, {"designation", "H7"}}}},
        kInvalid, "drawing_dimension.tolerance_designation_fit_alone", json::object()},
       {"both deviations zero", {{"view", "vw:1"}, {"entities", {a, b}},
                                 {"tolerance", {{"type", "deviation"}, {"upper", 0}, {"lower", 0}}}},
        kInvalid, "drawing_dimension.both_deviations_zero_tolerance"},
       {"a key the schema does not name", {{"view", "vw:1"}, {"entities", {a, b}},
                                           {"tolerance", {{"type", "none"}, {"amount", 1}}}},
        "SCHEMA_VALIDATION_FAILED"}});

  // The refusals above used up no number: this first accepted dimension is read back as dm:1.
  const json fit = changed("drawing.add_dimension", {{"view", "vw:1"},
                                                     {"kind", "diameter"},
                                                     {"entities", {hole}},
                                                     {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}});
  EXPECT_EQ(fit["tolerance"], (json{{"type", "fit"}, {"designation", "H7"}}));
  // Radius 5 gives a diameter of 10, and H7 at that size runs from 0 to +0.015. The stored
  // tolerance keeps only the designation; the deviations appear on the view's row, where the
  // measured size is known.
  const json row = row_of("dm:1");
  EXPECT_EQ(row["fit"], (json{{"upper", 0.015}, {"lower", 0.0}, {"reason", nullptr}})) << "IT7 over 6 to 10 mm";
  EXPECT_EQ(row["text"], "\u230010 H7");
  EXPECT_EQ(row["stack"], (json{{"upper", "+0.015"}, {"lower", "0"}, {"reduced", true}}));

  // Limits print as two finished sizes: 100 + 0.1 is 100.10 and 100 - 0.05 is 99.95. Both carry
  // two decimals although precision 1 was sent, and the main text is empty because the stack
  // already holds the whole size.
  const json sent = {{"type", "limits"}, {"upper", 0.1}, {"lower", -0.05}};
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b}}, {"tolerance", sent}, {"precision", 1}});
  EXPECT_EQ(stored()[1]["tolerance"], sent) << "answered in the form it takes back";
  EXPECT_EQ(row_of("dm:2")["stack"], (json{{"upper", "100.10"}, {"lower", "99.95"}, {"reduced", false}}));
  EXPECT_EQ(row_of("dm:2")["text"], "");
}

TEST_F(DrawingDimensions, SetChangesOnlyWhatIsSentAndRefusesWhatTheDimensionForbids) {
  const std::string a = corner_at(0, 0), b = corner_at(100, 0), d = corner_at(0, 20);
  // Precision and dual units start away from their defaults so that the later calls can show which
  // stored fields survive. 100 mm is 3.937008 in, printed here with two more decimals than the
  // millimetres.
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b}}, {"precision", 3}, {"dualUnits", true}});
  EXPECT_EQ(row_of("dm:1")["text"], "100.000 [3.93701]");
  // A change is judged together with what is already stored. The angle row sends three good
  // corners and still fails, because dualUnits is stored as true; the radial row fails because the
  // stored entities are two corners, not a circular edge.
  expect_refusals(
      "drawing.set_dimension",
      {{"nothing", {{"dimension", "dm:1"}}, kInvalid, "drawing_dimension.nothing_change_send_least", json::object()},
       {"a circle's kind without its edge", {{"dimension", "dm:1"}, {"kind", "radial"}}, kInvalid,
        "drawing_dimension.family_change_needs_entities",
        {{"kind", "radial"}, {"family", "circular"}, {"count", 2}, {"stored", "other"}, {"example", R"(["eg:1.3"])"}}},
       {"an angle while it prints dual units", {{"dimension", "dm:1"}, {"kind", "angular"}, {"entities", {a, b, d}}},
        kInvalid, "drawing_dimension.angular_dimension_states_degrees"},
       {"a view's number under it", {{"dimension", "dm:1.2"}, {"x", 1}}, kInvalid, "drawing_dimension.dimension_id",
        {{"id", "dm:1.2"}}, json::array()},
       {"a view's id", {{"dimension", "vw:1"}, {"x", 1}}, kInvalid, "drawing_dimension.dimension_id", {{"id", "vw:1"}},
        {"vw:1"}},
       {"a dimension that is not there", {{"dimension", "dm:9"}, {"x", 1}}, kUnknown, "entity.unknown_dimension",
        {{"id", "dm:9"}}, {"dm:9"}}});
  const json nothing = error_of("drawing.set_dimension", {{"dimension", "dm:1"}});
  EXPECT_EQ(nothing["message"],
            "Nothing to change - send at least one of kind, entities, x, y, tolerance, precision or dualUnits.");

  // No entities are needed here: aligned and ordinate_x both measure two corners, so the stored
  // pair still serves.
  EXPECT_EQ(changed("drawing.set_dimension", {{"dimension", "dm:1"}, {"kind", "ordinate_x"}})["kind"], "ordinate_x");
  EXPECT_EQ(last_step_label(), "Set dimension");
  // A null precision is a value to store, and clears the 3 set above; leaving the key out would
  // have kept it. dualUnits is left out here and stays true.
  const json moved = changed("drawing.set_dimension", {{"dimension", "dm:1"}, {"precision", nullptr}, {"x", 12.5}});
  EXPECT_TRUE(moved["precision"].is_null());
  EXPECT_EQ(moved["x"], 12.5);
  EXPECT_EQ(moved["dualUnits"], true) << "absent fields keep their stored values";
  EXPECT_EQ(row_of("dm:1")["text"], "100 [3.937]") << "back to the default rendering";
  // The kind, its three corners and the end of dual units go in one call, since the angle was
  // refused while dual units were on.
  const json angled = changed("drawing.set_dimension", {{"dimension", "dm:1"},
                                                        {"kind", "angular"},
                                                        {"dualUnits", false},
                                                        {"entities", {a, b, d}}});
  EXPECT_EQ(angled["entities"], (json{a, b, d}));
  EXPECT_NEAR(row_of("dm:1")["value"].get<double>(), 90, 1e-9);
}

TEST_F(DrawingDimensions, AnEditThatRemovesACornerLeavesTheDimensionDanglingAndUndoBringsRemovalsBack) {
  // Corners a and b end the bottom edge, d and c the top one. The three dimensions below lie along
  // the bottom, up the right side and along the top, so the fillet can take corners from some and
  // not from others.
  const std::string a = corner_at(0, 0), b = corner_at(100, 0), c = corner_at(100, 20), d = corner_at(0, 20);
  // The place and precision are sent so that the checks after the fillet can tell kept values from
  // defaults.
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b}}, {"x", 50}, {"y", -10}, {"precision", 1}});
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "vertical"}, {"entities", {b, c}}});
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "horizontal"}, {"entities", {d, c}}});

  // Rounding the front bottom edge takes both of its corners away.
  ok("feature.fillet", {{"edges", {{{"edge", edge_at(0, 0, 100, 0)}, {"radius", 2}}}}});
  // Dangling empties what is measured, with a null value, no points and "?" for text, and leaves
  // what was stored: the lost corners' ids, the place and the precision.
  const json dangling = row_of("dm:1");
  EXPECT_TRUE(dangling["dangling"].get<bool>());
  EXPECT_TRUE(dangling["value"].is_null());
  EXPECT_EQ(dangling["points"], json::array());
  EXPECT_EQ(dangling["entities"], (json{a, b}));
  EXPECT_EQ(dangling["x"], 50.0);
  EXPECT_EQ(dangling["y"], -10.0);
  EXPECT_EQ(dangling["precision"], 1);
  EXPECT_EQ(dangling["text"], "?");
  EXPECT_FALSE(row_of("dm:3")["dangling"].get<bool>()) << "the top edge's corners are still there";

  // New entities reattach it.
  changed("drawing.set_dimension", {{"dimension", "dm:1"}, {"entities", {d, c}}});
  // The new pair spans the top edge, which is also 100 long, so the value comes back with the same
  // size as before the fillet.
  EXPECT_NEAR(row_of("dm:1")["value"].get<double>(), 100, 1e-9);
  EXPECT_FALSE(row_of("dm:1")["dangling"].get<bool>());

  // dm:2 is the middle one of three, so bringing it back at index 1 shows that undo restores its
  // position and does not just append it.
  const json gone = changed("drawing.remove_dimension", {{"dimension", "dm:2"}});
  EXPECT_EQ(gone, (json{{"dimension", "dm:2"}, {"view", "vw:1"}}));
  EXPECT_EQ(last_step_label(), "Remove dimension");
  ok("doc.undo");
  const json back = stored();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1]["id"], "dm:2") << "back in its place";
  EXPECT_EQ(back[1]["kind"], "vertical");
  // After the redo dm:1 and dm:3 remain. The next dimension is dm:4, so ids that refer to dm:2 can
  // never come to mean another dimension.
  ok("doc.redo");
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(changed("drawing.add_dimension", {{"view", "vw:1"}, {"entities", {d, c}}})["id"], "dm:4")
      << "a removed dimension's number is not given again";
  expect_refusals("drawing.remove_dimension",
                  {{"one already removed", {{"dimension", "dm:2"}}, kUnknown, "entity.unknown_dimension",
                    {{"id", "dm:2"}}, {"dm:2"}},
                   {"no dimension named", json::object(), "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(DrawingDimensions, AStackReadsTwoDiametersOfOneViewAtTheirMeasuredSizes) {
  // Radius 20 gives a 40 mm diameter. Both dimensions below measure this one rim, once as an H7
  // bore and once as a g6 shaft, so the nominal sizes cancel in the stack.
  ASSERT_EQ(result_of("body.cylinder", {{"radius", 20}, {"height", 10}, {"origin", xyz(200, 0, 0)}})["bodyId"], "bd:2");
  const std::string rim = circle_of("bd:2");
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "diameter"}, {"entities", {rim}},
                                    {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}});
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "diameter"}, {"entities", {rim}},
                                    {"tolerance", {{"type", "fit"}, {"designation", "g6"}}}});
  // The chain is bore minus shaft, that is the clearance; the first link has no sign and counts as
  // plus.
  const json stack = result_of("query.tolerance_stack", {{"chain", {{{"dimensionId", "dm:1"}, {"name", "bore"}},
                                                                   {{"dimensionId", "dm:2"}, {"sign", -1}}}}});
  // H7 runs from 0 to +0.025 and g6 from -0.025 to -0.009. The largest clearance is 0.025 + 0.025
  // = 0.050 and the smallest 0 + 0.009 = 0.009. The middles are 0.0125 and -0.017, so the mean is
  // 0.0295; the half widths 0.0125 and 0.008 combine as a root sum of squares to 0.014841.
  EXPECT_NEAR(stack["nominal"].get<double>(), 0, 1e-12);
  EXPECT_NEAR(stack["worstCase"]["max"].get<double>(), 0.050, 1e-12);
  EXPECT_NEAR(stack["worstCase"]["min"].get<double>(), 0.009, 1e-12);
  EXPECT_NEAR(stack["rss"]["mean"].get<double>(), 0.0295, 1e-12);
  EXPECT_NEAR(stack["rss"]["max"].get<double>() - 0.0295, std::hypot(0.0125, 0.008), 1e-12);
  EXPECT_NEAR(std::hypot(0.0125, 0.008), 0.014841, 1e-6);
  EXPECT_EQ(stack["contributors"][1]["designation"], "g6");
  // A contributor reports its own deviation, before the chain's sign is applied: -0.025, not
  // +0.025.
  EXPECT_NEAR(stack["contributors"][1]["lower"].get<double>(), -0.025, 1e-12);

  // An ordinate is refused as a link even though both its corners exist and it has a value. The
  // error counts links from 1 and says "ordinate" for the stored ordinate_y.
  changed("drawing.add_dimension", {{"view", "vw:1"}, {"kind", "ordinate_y"}, {"entities", {corner_at(0, 0), corner_at(0, 20)}}});
  const json ordinate = error_of("query.tolerance_stack", {{"chain", {{{"dimensionId", "dm:3"}}}}});
  EXPECT_EQ(ordinate["messageId"], "tolerance_stack_input.dimension_not_length");
  EXPECT_EQ(ordinate["messageArgs"], (json{{"n", 1}, {"id", "dm:3"}, {"kind", "ordinate"}}));
}

// A replayed record whose corner the model no longer makes is stored with it unresolved, and so
// dangles, where the same call from a client is refused.
TEST_F(DrawingDimensions, AReplayKeepsADimensionWhoseCornerIsGoneAndALiveCallRefusesIt) {
  TempDir files;
  const fs::path journal = files / "journal";
  fs::path recording;
  std::string a, b;
  {
    // A second core, apart from the fixture's, is used because it has to be killed. The inner
    // scope ends it before the recovering core is started.
    Core lost;
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    build(on_lost.get());
    // These ids are read from the fixture's own core, not from the lost one. They fit both because
    // build() made the same box by the same calls on each; a change to only one of the two models
    // would break this.
    a = corner_at(0, 0);
    b = corner_at(100, 0);
    ok(*on_lost, "drawing.add_dimension", {{"view", "vw:1"}, {"entities", {a, b}}});
    ASSERT_EQ(lost.journals().size(), 1u);
    // SIGKILL cannot be caught, so the core gets no chance to close its journal and leaves it as a
    // crash would.
    ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
    lost.finish();
    fs::create_directories(journal);
    recording = journal / lost.journals()[0].filename();
    // The box is left out of the recording, so the replayed dimension names corners of no body.
    test::write_text(recording, test::journal_without(test::read_text(lost.journals()[0]), "\"body.box\""));
  }
  // The recovering core gets the edited recording's folder as its journal directory, and
  // doc.recover then names the file itself.
  start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}});
  ok("doc.recover", {{"path", recording.string()}});
  // The drawing, sheet and view records do not need the box, so they replay and the dimension
  // still has a view to belong to. It keeps the ids it was recorded with.
  const json replayed = stored();
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(replayed[0]["entities"], (json{a, b}));
  const json row = row_of("dm:1");
  EXPECT_TRUE(row["dangling"].get<bool>());
  EXPECT_TRUE(row["value"].is_null());
  // The arguments are those of the replayed record, sent to the same document, so only the way the
  // call arrives differs. Both corners are missing, and the refusal names the first one.
  expect_refusals("drawing.add_dimension", {{"the same call live", {{"view", "vw:1"}, {"entities", {a, b}}}, kUnknown,
                                             "entity.unknown_corner", {{"id", a}}, {a}, "entity.unknown_corner.hint_2"}});
}

}  // namespace
}  // namespace kelvo
