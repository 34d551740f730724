// Annotations, callouts, balloons and hole charts driven over the real kelvo-core's WebSocket:
// each kind's rules refused in their own words with nothing changed, the words and leader points
// query.view_geometry works out from the model, how they dangle when the model moves on, and each
// change one undo step with its drawing.changed event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test starts from the same ground: one new document holding drawing dw:1 with one sheet,
// sh:1. The helpers and the tests write those two ids out, so anything added to the set-up that
// takes a drawing or sheet number first would break them all. Views, annotations and charts are
// numbered from 1 in each test for the same reason.
class DrawingAnnotations : public SheetSession {
protected:
  void SetUp() override {
    // With the test commands that make components from recipes, so a part can be placed twice.
    start(geometry_core_binary());
    // The order is fixed by what each command needs: a document before a drawing, a drawing before
    // its sheet.
    result_of("doc.new");
    ok("drawing.create");
    // The page size matters further down: the default place of a hole chart and the balloons sent
    // off the page are both checked against a sheet 297 wide and 210 high.
    ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}});
  }

  // The command's result, after checking it sent the one drawing.changed event naming dw:1.
  json changed(const std::string& command, json args) {
    // The list of events is compared whole, so a second event fails the check as surely as a
    // missing one. A command that is meant to change nothing therefore can't go through here; the
    // balloon test uses unchanged_result for that.
    const json reply = ok(command, std::move(args));
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    EXPECT_EQ(reply["events"][0]["payload"]["drawingId"], "dw:1") << reply;
    return reply["result"];
  }
  // The origin is the corner with the least x, y and z, not the middle: a box at x = 60 and 10
  // wide has corners at x = 60 and x = 70. The tests work out the places they look corners up at
  // from this.
  std::string box(double x, double y, double z, double w, double d, double h) {
    return result_of("body.box", {{"width", w}, {"depth", d}, {"height", h}, {"origin", xyz(x, y, z)}})["bodyId"];
  }
  // An empty list of bodies is left out of the request instead of being sent as an empty array, so
  // the command sees no such member at all.
  std::string view(const std::string& direction, json bodies = json::array()) {
    json args = {{"sheet", "sh:1"}, {"direction", direction}};
    if (!bodies.empty()) args["bodies"] = std::move(bodies);
    return result_of("drawing.place_view", args)["view"];
  }
  // The corner of a body that lands at (u, v) in the view and at that depth, from its snap list.
  std::string corner_at(const std::string& on, const std::string& body, double u, double v, double depth) {
    // The list is copied into a value of its own because the reply it comes from is a temporary,
    // which would be gone while the loop still walked it.
    const json corners = geometry(on)["vertices"];
    for (const json& corner : corners) {
      // Place alone does not single out a corner: seen from the top, both ends of an upright edge
      // land on the same (u, v). For a box from z = 0 to z = 10 the two differ only in depth, 0
      // for the lower and -10 for the upper, so depth grows away from the viewer.
      if (corner["body"] == body && std::abs(corner["x"].get<double>() - u) < 1e-6 &&
          std::abs(corner["y"].get<double>() - v) < 1e-6 && std::abs(corner["depth"].get<double>() - depth) < 1e-6) {
        return corner["id"];
      }
    }
    // This marks the test failed but does not stop it: the empty id goes on to the caller, and
    // later failures in the same test may follow from this one.
    ADD_FAILURE() << "no corner of " << body << " at " << u << " " << v << " " << depth << " in " << on << ": " << corners;
    return {};
  }
  // Asked anew at each call, so a test that has just changed the model or the drawing reads the
  // state after that change. A reply kept in a variable stays as it was.
  json geometry(const std::string& of) { return result_of("query.view_geometry", {{"view", of}}); }
  // The index counts within this one view's annotations, in their order in the reply; it is not
  // the number in an nt: id. After nt:2 is removed and undone, for instance, it is at index 1
  // again.
  json row(const std::string& of, std::size_t n) { return geometry(of)["annotations"][n]; }
  // A sketch on the plane z = `height` with a point at each place; its curves count from .0.
  std::string points_sketch(double height, const std::vector<json>& points) {
    // The plane is offset from XY so that the points lie on the face to be drilled: a height of 20
    // puts them on top of a box 20 high, and a negative hole depth then runs down into it.
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", height}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    // The order of the places is kept, and with it the link between a place and its curve id: the
    // third place given becomes the curve ending in .2.
    for (const json& at : points) curves.push_back({{"type", "point"}, {"start", at}});
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return sketch;
  }
  // The ids are built, not asked for: the sketch id loses its three-character prefix and the rest
  // becomes the curve's number. With a sketch numbered 4 and a count of 2 this gives cu:4.0 and
  // cu:4.1. It holds only for the first curves drawn in a sketch, so count must not exceed the
  // points given to points_sketch.
  json sketch_points(const std::string& sketch, std::size_t count) {
    json ids = json::array();
    for (std::size_t i = 0; i < count; ++i) ids.push_back("cu:" + sketch.substr(3) + "." + std::to_string(i));
    return ids;
  }
};

// Two separate boxes let one leader's corner be deleted while the other's stays, which shows that
// losing a single corner is enough to dangle the note.
TEST_F(DrawingAnnotations, ANoteKeepsItsWordsAndDanglesOnceACornerGoes) {
  box(0, 0, 0, 40, 20, 10);
  const std::string loose = box(60, 0, 0, 10, 10, 10);
  const std::string front = view("top");
  const std::string a = corner_at(front, "bd:1", 0, 0, 0);
  // The far corner of the second box, on its upper face: x is 60 + 10 = 70, and z = 10 reads as
  // depth -10.
  const std::string b = corner_at(front, loose, 70, 0, -10);

  // No kind is sent, and the reply below says "note": that is what an annotation is when the
  // request doesn't name one.
  const json note = changed("drawing.add_annotation", {{"view", front},
                                                       {"text", "BREAK ALL SHARP EDGES"},
                                                       {"entities", {a, b}},
                                                       {"x", 20},
                                                       {"y", -15}});
  // The whole object is compared, so a member too many fails it too, such as the overlaps and
  // offSheet that a placement may report. The numbers were sent as integers and compare equal to
  // 20.0 and -15.0 because JSON numbers are compared by value.
  EXPECT_EQ(note, (json{{"id", "nt:1"},
                        {"kind", "note"},
                        {"text", "BREAK ALL SHARP EDGES"},
                        {"entities", {a, b}},
                        {"x", 20.0},
                        {"y", -15.0},
                        {"view", front},
                        {"sheet", "sh:1"},
                        {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Add note");
  json drawn = row(front, 0);
  EXPECT_EQ(drawn["dangling"], false);
  // One point for each entity the note points at.
  EXPECT_EQ(drawn["points"].size(), 2u) << drawn;
  EXPECT_EQ(drawn["text"], "BREAK ALL SHARP EDGES");

  // Only the second box goes. Corner a still exists, yet the list of points below comes back empty
  // rather than with the one that is left.
  ok("doc.delete", {{"entities", {loose}}});
  drawn = row(front, 0);
  EXPECT_EQ(drawn["dangling"], true) << drawn;
  EXPECT_EQ(drawn["points"], json::array());
  EXPECT_EQ(drawn["text"], "BREAK ALL SHARP EDGES") << "a dangling note still says what it said";
  // What the drawing stores differs from what the view works out: the stored note still lists both
  // corners, the deleted one included, and carries no dangling flag or points. Those appear only
  // in query.view_geometry.
  const json listed = result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["annotations"];
  EXPECT_EQ(listed, (json::array({{{"id", "nt:1"},
                                    {"kind", "note"},
                                    {"text", "BREAK ALL SHARP EDGES"},
                                    {"entities", {a, b}},
                                    {"x", 20.0},
                                    {"y", -15.0}}})));

  // Words are counted in characters, not bytes; a general note points at nothing.
  std::string long_text;
  // Each of these characters takes two bytes in UTF-8, so the text is 10000 characters and 20000
  // bytes. It sits exactly on the limit; the next test sends 10001 and is refused.
  for (int i = 0; i < 10000; ++i) long_text += "\u00e9";
  EXPECT_EQ(changed("drawing.add_annotation", {{"view", front}, {"text", long_text}})["id"], "nt:2");
  // A note without leaders and a note that lost its corner both have no points. The dangling flag
  // is what tells them apart.
  EXPECT_EQ(row(front, 1)["points"], json::array());
  EXPECT_EQ(row(front, 1)["dangling"], false);

  // Removed, its number is not given out again; undone, it is back as it was.
  EXPECT_EQ(changed("drawing.remove_annotation", {{"annotation", "nt:2"}}),
            (json{{"annotation", "nt:2"}, {"view", front}}));
  EXPECT_EQ(last_step_label(), "Remove note");
  // nt:2 is free at this moment, and the new mark still becomes nt:3.
  EXPECT_EQ(changed("drawing.add_annotation", {{"view", front}, {"kind", "centre_mark"}, {"entities", {a}}})["id"],
            "nt:3");
  // Two steps are taken back, the latest first: the centre mark nt:3 goes, then the removal of
  // nt:2 is undone.
  ok("doc.undo");
  ok("doc.undo");
  // It returns to its old index as well as under its old id.
  EXPECT_EQ(row(front, 1)["id"], "nt:2");
  EXPECT_EQ(row(front, 1)["text"], long_text);
}

// In each row come a name for the case, the arguments and the error code, then, where the case has
// them, the message id, the message's arguments, the ids the error names and a hint id. Rows
// refused by the schema end at the code, since the annotation rules are never reached.
TEST_F(DrawingAnnotations, EachKindIsRefusedInItsOwnWordsWithNothingChanged) {
  box(0, 0, 0, 40, 20, 10);
  const std::string front = view("top");
  const std::string a = corner_at(front, "bd:1", 0, 0, 0);
  const std::string b = corner_at(front, "bd:1", 40, 0, 0);
  // One character over the limit, so that only the length can be what is refused.
  std::string too_long(10001, 'x');
  // The same real corner 1001 times: the count takes repeats as they come, and since the corner
  // exists the refusal can only be about the number of leaders.
  const std::vector<std::string> leaders(1001, a);
  const char* invalid = "INVALID_ARGUMENT";
  const char* unknown = "UNKNOWN_ENTITY";
  // Some rows also pin down which rule speaks first. A bend callout with no face is refused for
  // its view, but given a plain wall in that same view it is refused for the face. The ids a
  // refusal names depend on the text sent: a corner's id is handed back where a feature was
  // wanted, while "hole", which is not shaped like an id, gives an empty list.
  expect_refusals(
      "drawing.add_annotation",
      {{"a note with no words", {{"view", front}}, invalid, "drawing_annotation.text_required_kind", {{"kind", "note"}}},
       {"a note of blanks", {{"view", front}, {"text", " \t\r\n"}}, invalid, "drawing_annotation.kind_needs_words",
        {{"kind", "note"}}},
       {"a centre mark with words", {{"view", front}, {"kind", "centre_mark"}, {"entities", {a}}, {"text", "X"}},
        invalid, "drawing_annotation.kind_has_no_words", {{"kind", "centre_mark"}}},
       {"a balloon with a number", {{"view", front}, {"kind", "balloon"}, {"entities", {a}}, {"text", "7"}}, invalid,
        "drawing_annotation.balloon_prints_item_number", json::object()},
       {"a bend callout off a flat pattern", {{"view", front}, {"kind", "bend_callout"}}, invalid,
        "drawing_annotation.view_flat_pattern_view", {{"id", front}}, {front}},
       {"a bend callout on a wall", {{"view", front}, {"kind", "bend_callout"}, {"entities", {"fc:1.0"}}}, invalid,
        "drawing_annotation.face_not_bend",
        {{"id", "fc:1.0"}, {"surface", {{"message", "a plane"}, {"messageId", "surface_kind.plane"}}}}, {"fc:1.0"}},
       {"a bend callout on a face of no body", {{"view", front}, {"kind", "bend_callout"}, {"entities", {"fc:9.0"}}},
        unknown, "entity.unknown_face", {{"id", "fc:9.0"}}, {"fc:9.0"}, "entity.unknown_face.hint_2"},
       {"a centreline with one corner", {{"view", front}, {"kind", "centreline"}, {"entities", {a}}}, invalid,
        "drawing_annotation.points_at_count",
        {{"kind", "centreline"}, {"range", "exactly"}, {"minimum", 2}, {"maximum", 2}, {"count", 1}}},
       {"a surface finish on two corners",
        {{"view", front}, {"kind", "surface_finish"}, {"entities", {a, b}}, {"text", "3.2"}}, invalid,
        "drawing_annotation.points_at_count",
        {{"kind", "surface_finish"}, {"range", "most"}, {"minimum", 0}, {"maximum", 1}, {"count", 2}}},
       {"a note with more leaders than a print can carry", {{"view", front}, {"text", "A"}, {"entities", leaders}},
        invalid, "drawing_annotation.points_at_count",
        {{"kind", "note"}, {"range", "most"}, {"minimum", 0}, {"maximum", 1000}, {"count", 1001}}},
       {"a callout on a corner", {{"view", front}, {"kind", "callout"}, {"entities", {a}}}, invalid,
        "drawing_annotation.feature_id", {{"id", a}}, {a}},
       {"a callout on no id", {{"view", front}, {"kind", "callout"}, {"entities", {"hole"}}}, invalid,
        "drawing_annotation.feature_id", {{"id", "hole"}}, json::array()},
       {"a callout on a feature that is not there", {{"view", front}, {"kind", "callout"}, {"entities", {"ft:99"}}},
        unknown, "entity.unknown_feature", {{"id", "ft:99"}}, {"ft:99"}},
       {"a corner that is not there", {{"view", front}, {"text", "A"}, {"entities", {"vx:1.99"}}}, unknown,
        "entity.unknown_corner", {{"id", "vx:1.99"}}, {"vx:1.99"}},
       {"entities as null", {{"view", front}, {"text", "A"}, {"entities", nullptr}}, "SCHEMA_VALIDATION_FAILED"},
       {"text of 10001 characters", {{"view", front}, {"text", too_long}}, "SCHEMA_VALIDATION_FAILED"},
       {"a kind in capitals", {{"view", front}, {"kind", "Note"}, {"text", "A"}}, "SCHEMA_VALIDATION_FAILED"},
       {"x as text", {{"view", front}, {"text", "A"}, {"x", "1"}}, "SCHEMA_VALIDATION_FAILED"},
       {"a sheet for a view", {{"view", "sh:1"}, {"text", "A"}}, invalid, "drawing_refusal.view_id",
        {{"view", "sh:1"}}, {"sh:1"}}});
  // The kinds refused above leave no row behind in the view.
  EXPECT_EQ(geometry(front)["annotations"], json::array());
}

// The rule under test is that a change is merged first and judged afterwards: members not sent
// keep their old values, and the annotation that results has to satisfy its kind. A request can
// thus be refused over something it never mentioned.
TEST_F(DrawingAnnotations, SetChangesWhatWasSentCheckedAsTheAnnotationWillBe) {
  box(0, 0, 0, 40, 20, 10);
  const std::string front = view("top");
  const std::string a = corner_at(front, "bd:1", 0, 0, 0);
  // The starting point for the rows below: a note with words and one leader, so both can get in
  // the way of a change of kind.
  changed("drawing.add_annotation", {{"view", front}, {"text", "DEBURR"}, {"entities", {a}}});
  const char* invalid = "INVALID_ARGUMENT";
  // The callout row clears the words but leaves the leader on corner a, so the refusal names that
  // corner as the wrong thing to point at. The centre mark row sends no text, so DEBURR would
  // stay, and a centre mark has no words. A group by itself does not count as a change.
  expect_refusals(
      "drawing.set_annotation",
      {{"nothing but a group", {{"annotation", "nt:1"}, {"group", "g"}}, invalid,
        "drawing_annotation.nothing_change_send_least", json::object()},
       {"a callout without its feature", {{"annotation", "nt:1"}, {"kind", "callout"}, {"text", ""}}, invalid,
        "drawing_annotation.kind_points_at_operand", {{"kind", "callout"}, {"operand", "feature"}, {"id", a}}, {a},
        "drawing_annotation.kind_points_at_operand.hint"},
       {"a centre mark that keeps its words", {{"annotation", "nt:1"}, {"kind", "centre_mark"}}, invalid,
        "drawing_annotation.kind_has_no_words", {{"kind", "centre_mark"}}},
       {"a view's id", {{"annotation", "vw:1"}, {"x", 1}}, invalid, "drawing_annotation.annotation_id",
        {{"id", "vw:1"}}, {"vw:1"}},
       {"no id at all", {{"annotation", "abc"}, {"x", 1}}, invalid, "drawing_annotation.annotation_id",
        {{"id", "abc"}}, json::array()},
       {"an annotation that is not there", {{"annotation", "nt:9"}, {"x", 1}}, "UNKNOWN_ENTITY",
        "entity.unknown_annotation", {{"id", "nt:9"}}, {"nt:9"}}});

  const json moved = changed("drawing.set_annotation", {{"annotation", "nt:1"}, {"x", 5}});
  EXPECT_EQ(moved["x"], 5.0);
  EXPECT_EQ(moved["entities"], json{a}) << "what was not sent stays";
  EXPECT_EQ(last_step_label(), "Set note");
  // An absent list and an empty one mean different things: the move above sent no entities and
  // kept the leader, this one sends [] and loses it.
  const json general = changed("drawing.set_annotation", {{"annotation", "nt:1"}, {"entities", json::array()}});
  EXPECT_EQ(general["entities"], json::array()) << "an empty list takes the leaders off";
  // All three members have to go in one request. The note has no leader by now and still says
  // DEBURR, so a change of kind alone would leave a mark with words and no corner.
  const json mark =
      changed("drawing.set_annotation", {{"annotation", "nt:1"}, {"kind", "centre_mark"}, {"entities", {a}}, {"text", ""}});
  EXPECT_EQ(mark["kind"], "centre_mark");
  EXPECT_EQ(mark["text"], "");

  expect_refusals("drawing.remove_annotation",
                  {{"an annotation that is not there", {{"annotation", "nt:9"}}, "UNKNOWN_ENTITY",
                    "entity.unknown_annotation", {{"id", "nt:9"}}, {"nt:9"}}});
}

// The words of a callout are made from the feature's own values each time the view is read, so the
// expected texts below follow from the numbers given to the hole and thread commands.
TEST_F(DrawingAnnotations, CalloutsReadTheirWordsOffTheHoleOrThreadFeature) {
  box(0, 0, 0, 60, 60, 20);
  // Four places on the top face of the box, at z = 20. They become one feature, which is what the
  // leading 4X counts.
  const std::string sketch = points_sketch(20, {xy(10, 10), xy(50, 10), xy(10, 50), xy(50, 50)});
  const std::string hole = result_of("feature.hole", {{"points", sketch_points(sketch, 4)},
                                                      {"diameter", 6.6},
                                                      {"depth", -12},
                                                      {"head", "counterbore"},
                                                      {"headDiameter", 11},
                                                      {"headDepth", 6.5}})["featureId"];
  const std::string top = view("top");
  changed("drawing.add_annotation", {{"view", top}, {"kind", "callout"}, {"entities", {hole}}});
  json drawn = row(top, 0);
  // Read from the left: four holes, diameter 6.6, depth 12, then a counterbore of diameter 11 and
  // depth 6.5. The depth was sent as -12, its sign giving the direction only, and prints without
  // it.
  EXPECT_EQ(drawn["text"], "4X \u23006.6 \u21a712 \u2334\u230011 \u21a76.5");
  EXPECT_EQ(drawn["dangling"], false);
  EXPECT_EQ(drawn["points"].size(), 4u);
  EXPECT_EQ(result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["annotations"][0]["text"], "")
      << "a callout stores no words";
  // The view lists each drilled hole by itself, four entries for the one feature, and each names
  // the feature it came from.
  const json holes = geometry(top)["holes"];
  ASSERT_EQ(holes.size(), 4u);
  EXPECT_EQ(holes[0]["feature"], hole);
  EXPECT_EQ(holes[0]["subject"], "hole");

  // Suppressing leaves the feature in the document, so its values can still be read for the words,
  // but the model no longer has the holes and there is nowhere for the leaders to land.
  ok("feature.suppress", {{"feature", hole}, {"suppressed", true}});
  drawn = row(top, 0);
  EXPECT_EQ(drawn["dangling"], true);
  EXPECT_EQ(drawn["points"], json::array());
  EXPECT_EQ(drawn["text"], "4X \u23006.6 \u21a712 \u2334\u230011 \u21a76.5") << "a suppressed hole keeps its words";
  EXPECT_EQ(geometry(top)["holes"], json::array());

  // The cylinder stands clear of the box, and its radius of 3 is what makes the thread below an
  // M6.
  const std::string boss = result_of("body.cylinder", {{"radius", 3}, {"height", 10}, {"origin", xyz(100, 0, 0)}})["bodyId"];
  std::string side;
  // The number of the round face is not assumed: ids are tried from .0 up to .7 and the first one
  // measured as a cylinder is kept. The plain ask is used because an id with no face behind it is
  // refused, and that must not fail the test.
  for (int i = 0; i < 8 && side.empty(); ++i) {
    const std::string id = "fc:" + boss.substr(3) + "." + std::to_string(i);
    const json reply = ask("query.measure", {{"entities", {id}}});
    if (reply["ok"].get<bool>() && reply["result"]["entities"][0].value("surface", "") == "cylinder") side = id;
  }
  const std::string thread =
      result_of("feature.thread", {{"faces", {side}}, {"pitch", 1}, {"handedness", "left"}})["featureId"];
  changed("drawing.add_annotation", {{"view", top}, {"kind", "callout"}, {"entities", {thread}}});
  drawn = row(top, 1);
  // Diameter 2 x 3 = 6, pitch 1, and LH for the left-handed thread.
  EXPECT_EQ(drawn["text"], "M6\u00d71-LH");
  EXPECT_EQ(drawn["points"].size(), 1u);
  // ft:1 is the box itself, as the command in the message's arguments shows. It is a real feature,
  // so the refusal is about its kind and not about a missing id.
  expect_refusals("drawing.add_annotation",
                  {{"a callout on an extrusion", {{"view", top}, {"kind", "callout"}, {"entities", {"ft:1"}}},
                    "INVALID_ARGUMENT", "drawing_annotation.feature_made_callout_reads",
                    {{"id", "ft:1"}, {"command", "body.box"}}, {"ft:1"}},
                   {"callout words", {{"view", top}, {"kind", "callout"}, {"entities", {thread}}, {"text", "M6"}},
                    "INVALID_ARGUMENT", "drawing_annotation.kind_reads_words_off_feature", {{"kind", "callout"}}}});
}

// The chart groups holes by size, a letter for each size and a number within it, and gives each
// position relative to one chosen corner. The places and the origin are picked so that rounding, a
// negative offset and a shifted zero all show in the first row.
TEST_F(DrawingAnnotations, HoleChartsTagEveryHoleBySizeAndMeasureItFromTheOrigin) {
  box(0, 0, 0, 60, 60, 20);
  // A corner 10 up the y axis to measure from: the chart's origin names any corner of the model.
  const std::string datum = box(-5, 5, 0, 5, 5, 20);
  // The first place has more decimals than a chart prints, and its y lies just under the 10 of the
  // origin corner.
  const std::string four = points_sketch(20, {xy(12.34567, 9.9996), xy(40, 10), xy(10, 40), xy(40, 40)});
  ok("feature.hole", {{"points", sketch_points(four, 4)}, {"diameter", 6.6}, {"depth", -12}});
  // A second diameter, so the chart needs a second letter. The depth of 30 is more than the 20 of
  // the box.
  const std::string two = points_sketch(20, {xy(25, 25), xy(50, 50)});
  ok("feature.hole", {{"points", sketch_points(two, 2)}, {"diameter", 5}, {"depth", -30}});
  const std::string top = view("top");
  // The small box runs from x = -5 to 0 and from y = 5 to 10, so its upper corner at (0, 10) is
  // the zero of the chart: x positions stay as modelled and 10 comes off each y.
  const std::string origin = corner_at(top, datum, 0, 10, -20);

  // Neither a place nor a direction is sent, so the x, y and "down" checked below are the defaults
  // on this page.
  const json placed = changed("drawing.insert_hole_table", {{"view", top}, {"origin", origin}});
  EXPECT_EQ(placed["holeTable"], "ht:1");
  EXPECT_EQ(placed["view"], top);
  EXPECT_EQ(placed["sheet"], "sh:1");
  EXPECT_EQ(placed["drawing"], "dw:1");
  EXPECT_EQ(placed["origin"], origin);
  EXPECT_EQ(placed["x"], 10.0);
  EXPECT_EQ(placed["y"], 192.0);
  EXPECT_EQ(placed["direction"], "down");
  json widths = json::array();
  // Four columns, matching the four cells of a row: tag, x, y and size.
  for (const json& column : placed["layout"]["columns"]) widths.push_back(column["width"]);
  EXPECT_EQ(widths, (json{14.0, 20.0, 20.0, 50.0}));
  EXPECT_EQ(placed["layout"]["tagGap"], 2.5);
  EXPECT_EQ(placed["layout"]["originRadius"], 2.0);
  EXPECT_EQ(last_step_label(), "Insert hole table");

  const json chart = geometry(top)["holeTables"][0];
  EXPECT_EQ(chart["dangling"], false);
  json tags = json::array();
  for (const json& r : chart["rows"]) tags.push_back(r["tag"]);
  // Four holes of diameter 6.6 take the letter A and two of diameter 5 the letter B, with the
  // numbers starting over for each letter.
  EXPECT_EQ(tags, (json{"A1", "A2", "A3", "A4", "B1", "B2"})) << chart;
  const json& first = chart["rows"][0];
  // The row's own x and y are not rounded; only its cells are.
  EXPECT_NEAR(first["x"].get<double>(), 12.34567, 1e-9);
  EXPECT_NEAR(first["y"].get<double>(), -0.0004, 1e-9);
  // The cells round to three decimals: 12.34567 becomes 12.346, and 9.9996 - 10 = -0.0004 becomes
  // 0, printed without a minus sign.
  EXPECT_EQ(first["cells"], (json{"A1", "12.346", "0", "\u23006.6 \u21a712"}));
  // The two boxes are ft:1 and ft:2, so the first hole command made ft:3.
  EXPECT_EQ(first["feature"], "ft:3");
  EXPECT_EQ(first["face"], nullptr);

  const char* invalid = "INVALID_ARGUMENT";
  // An id of the wrong kind is named in the refusal, while a plain word leaves the list of ids
  // empty. The hints are the chart's own, different from those a note gets for the same mistake.
  expect_refusals(
      "drawing.insert_hole_table",
      {{"a body for a corner", {{"view", top}, {"origin", "bd:1"}}, invalid, "drawing_annotation.corner_id",
        {{"id", "bd:1"}}, {"bd:1"}, "drawing_annotation.corner_id.hint_drawing_hole_table"},
       {"a word for a corner", {{"view", top}, {"origin", "corner"}}, invalid, "drawing_annotation.corner_id",
        {{"id", "corner"}}, json::array(), "drawing_annotation.corner_id.hint_drawing_hole_table"},
       {"a corner that is not there", {{"view", top}, {"origin", "vx:1.99"}}, "UNKNOWN_ENTITY",
        "entity.unknown_corner", {{"id", "vx:1.99"}}, {"vx:1.99"}, "entity.unknown_corner.hint_4"},
       {"no origin", {{"view", top}}, "SCHEMA_VALIDATION_FAILED"},
       {"a direction outside the list", {{"view", top}, {"origin", origin}, {"direction", "left"}},
        "SCHEMA_VALIDATION_FAILED"}});
  expect_refusals("drawing.set_hole_table",
                  {{"only a group", {{"holeTable", "ht:1"}, {"group", "g"}}, invalid,
                    "drawing_hole_table.nothing_change_send_least", json::object()},
                   {"a note's id", {{"holeTable", "nt:1"}, {"x", 1}}, invalid, "drawing_hole_table.hole_table_id",
                    {{"id", "nt:1"}}, {"nt:1"}},
                   {"a chart that is not there", {{"holeTable", "ht:9"}, {"x", 1}}, "UNKNOWN_ENTITY",
                    "entity.unknown_hole_table", {{"id", "ht:9"}}, {"ht:9"}}});

  // Only x is sent; y and the origin have to come back as they were.
  const json set = changed("drawing.set_hole_table", {{"holeTable", "ht:1"}, {"x", 30}});
  EXPECT_EQ(set["x"], 30.0);
  EXPECT_EQ(set["y"], 192.0);
  EXPECT_EQ(set["origin"], origin);
  EXPECT_EQ(last_step_label(), "Set hole table");
  // Its default corner, the lower left, reaches into the title block's corner: it stands on that.
  EXPECT_EQ(changed("drawing.insert_hole_table", {{"view", top}, {"origin", origin}, {"direction", "up"}})["y"], 52.5);
  // ht:1 goes while the second chart, ht:2, stays in the view.
  EXPECT_EQ(changed("drawing.remove_hole_table", {{"holeTable", "ht:1"}}), (json{{"holeTable", "ht:1"}, {"view", top}}));
  EXPECT_EQ(last_step_label(), "Remove hole table");
  // The number after the highest one ever given, not the free ht:1.
  EXPECT_EQ(changed("drawing.insert_hole_table", {{"view", top}, {"origin", origin}})["holeTable"], "ht:3");
  // The first undo takes ht:3 away, the second brings ht:1 back.
  ok("doc.undo");
  ok("doc.undo");
  // Back in first place, with ht:2 behind it, and at x = 30: the undo restores the chart as it was
  // when removed, not as it was first inserted.
  const json restored = result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["holeTables"];
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0]["id"], "ht:1");
  EXPECT_EQ(restored[0]["x"], 30.0);

  // The origin's body gone, the chart keeps its rows with their positions blank.
  ok("doc.delete", {{"entities", {datum}}});
  // Tag and size depend on the holes alone and stay; x and y need the origin and turn into
  // question marks.
  const json blank = geometry(top)["holeTables"][0];
  EXPECT_EQ(blank["dangling"], true);
  EXPECT_EQ(blank["originPoint"], nullptr);
  EXPECT_EQ(blank["rows"][0]["cells"], (json{"A1", "?", "?", "\u23006.6 \u21a712"}));
  // The upper corner of the big box at (0, 0), which outlives the small one.
  const std::string again = corner_at(top, "bd:1", 0, 0, -20);
  changed("drawing.set_hole_table", {{"holeTable", "ht:1"}, {"origin", again}});
  EXPECT_EQ(geometry(top)["holeTables"][0]["dangling"], false) << "sending origin reattaches it";
}

TEST_F(DrawingAnnotations, BalloonsNumberEachPlacementOnceAndComeOffInOneUndo) {
  // Part P placed twice, and a part excluded from the parts list.
  const auto box_step = [](double x) {
    // One command with its arguments, in the form a component's recipe lists them.
    return json{{"command", "body.box"},
                {"args", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(x, 0, 0)}}}};
  };
  // Components are numbered in the order given, so P is cp:1 and Spare is cp:2; the recipes are
  // matched to them by position.
  ok("assembly.test_components",
     {{"components", {"P", "Spare"}}, {"recipes", json::array({json::array({box_step(0)}), json::array({box_step(60)})})}});
  ok("assembly.place_component", {{"component", "cp:1"}});
  ok("assembly.place_component", {{"component", "cp:1"}});
  ok("assembly.place_component", {{"component", "cp:2"}});
  ok("doc.set_metadata", {{"entity", "cp:2"}, {"fields", {{"excludeFromBom", true}}}});
  ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", 0.5}});
  const std::string front = view("front");
  // Counted before the balloons go on, to show that however many are added, the history grows by
  // one step.
  const std::size_t steps = history_steps();

  // Three placements are in the view but two balloons come back: Spare is left out of the parts
  // list and so has no number to print.
  const json made = changed("drawing.add_balloons", {{"view", front}});
  ASSERT_EQ(made["balloons"].size(), 2u) << made;
  EXPECT_EQ(made["alreadyBallooned"], 0);
  EXPECT_EQ(made["view"], front);
  EXPECT_EQ(made["balloons"][0]["id"], "nt:1");
  EXPECT_EQ(made["balloons"][0]["kind"], "balloon");
  for (const json& balloon : made["balloons"]) {
    EXPECT_FALSE(balloon.contains("overlaps")) << balloon << " is placed clear of the other";
    EXPECT_FALSE(balloon.contains("offSheet")) << balloon;
  }
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Add balloons");
  const json rows = geometry(front)["annotations"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["text"], "1");
  EXPECT_EQ(rows[1]["text"], "1") << "two placements of one part print one number";
  // Each stands 10 mm off on the sheet: 20 in the half-scale view, from the topmost, rightmost corner.
  ASSERT_EQ(rows[0]["points"].size(), 1u);
  EXPECT_NEAR(rows[0]["x"].get<double>() - rows[0]["points"][0]["x"].get<double>(), 20, 1e-9);
  EXPECT_NEAR(rows[0]["y"].get<double>() - rows[0]["points"][0]["y"].get<double>(), 20, 1e-9);
  // The highest corner of P's body in the picture, then the furthest right, then the nearest.
  json best;
  const json corners = geometry(front)["vertices"];
  for (const json& c : corners) {
    if (c["body"] != "bd:1") continue;
    // Tuples compare member by member, so x matters only where y is equal, and depth only where
    // both are. Depth is negated because a smaller depth is nearer the viewer and the greatest key
    // wins.
    const auto key = [](const json& k) {
      return std::make_tuple(k["y"].get<double>(), k["x"].get<double>(), -k["depth"].get<double>());
    };
    if (best.is_null() || key(c) > key(best)) best = c;
  }
  EXPECT_EQ(rows[0]["entities"], json{best["id"]});

  // A second run finds both placements numbered already. It adds nothing, which is why it goes
  // through unchanged_result and not changed.
  const json again = unchanged_result("drawing.add_balloons", {{"view", front}});
  EXPECT_EQ(again, (json{{"view", front}, {"balloons", json::array()}, {"alreadyBallooned", 2}}));

  expect_refusals("drawing.add_balloons",
                  {{"a standoff as text", {{"view", front}, {"standoff", "5"}}, "SCHEMA_VALIDATION_FAILED"},
                   {"a standoff of zero", {{"view", front}, {"standoff", 0}}, "SCHEMA_VALIDATION_FAILED"}});
  ok("doc.undo");
  EXPECT_EQ(geometry(front)["annotations"], json::array()) << "one undo takes the whole set off";
  // The undone balloons were nt:1 and nt:2. Undoing them does not give their numbers back, so the
  // new set starts at nt:3.
  EXPECT_EQ(changed("drawing.add_balloons", {{"view", front}})["balloons"][0]["id"], "nt:3");
  // Sent a standoff that takes them past the page's top right corner, each says how far it runs off.
  ok("doc.undo");
  // The standoff is measured on the sheet, up and to the right. At 300 it is more than both the
  // width of 297 and the height of 210, so a balloon leaves the page by its top and its right edge
  // wherever on the page its corner is.
  const json far = changed("drawing.add_balloons", {{"view", front}, {"standoff", 300}});
  ASSERT_EQ(far["balloons"].size(), 2u) << far;
  for (const json& balloon : far["balloons"]) {
    ASSERT_EQ(balloon["offSheet"].size(), 1u) << balloon;
    EXPECT_EQ(balloon["offSheet"][0]["id"], balloon["id"]);
    // The default of 0.0 turns a missing side into a failed check instead of an exception.
    EXPECT_GT(balloon["offSheet"][0].value("top", 0.0), 0.0) << balloon;
    EXPECT_GT(balloon["offSheet"][0].value("right", 0.0), 0.0) << balloon;
  }
}

// A flat pattern view takes fewer kinds of annotation than a model view: the first half shows what
// it refuses, the second follows one bend callout from the request to the words and lines in an
// exported file.
TEST_F(DrawingAnnotations, AFlatPatternTakesANoteWithNoLeaderAndABendCalloutLeaderedToItsFold) {
  // This box is here only to supply a real corner, vx:1.0, for the requests that are refused.
  box(0, 0, 0, 40, 20, 10);
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", xy(0, 200)}, {"end", xy(60, 230)}}}}});
  // Shared by the plate and the channel. The bend radius of 1.5 comes back later as the R1.5 in
  // the callout's words.
  const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  const std::string flat = result_of("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", plate}})["view"];
  const std::string a = "vx:1.0";
  expect_refusals("drawing.add_annotation",
                  {{"a leader on a flat pattern", {{"view", flat}, {"text", "A"}, {"entities", {a}}},
                    "INVALID_ARGUMENT", "drawing_flat_view.carries_no", nullptr, {flat}}});
  // The row above passes null in place of the message's arguments, so the one that says what the
  // view can't carry is read from the refusal here.
  EXPECT_EQ(refused_unchanged("drawing.add_annotation", {{"view", flat}, {"text", "A"}, {"entities", {a}}})["messageArgs"]["what"],
            "leader");
  expect_refusals("drawing.add_balloons", {{"balloons on a flat pattern", {{"view", flat}}, "INVALID_ARGUMENT",
                                            "drawing_flat_view.carries_no", nullptr, {flat}}});
  expect_refusals("drawing.insert_hole_table",
                  {{"a chart on a flat pattern", {{"view", flat}, {"origin", a}}, "INVALID_ARGUMENT",
                    "drawing_flat_view.carries_no", nullptr, {flat}}});
  // The same note without its leader is accepted, and it is nt:1: the refused requests used up no
  // number.
  EXPECT_EQ(changed("drawing.add_annotation", {{"view", flat}, {"text", "MATERIAL 2 MM"}})["id"], "nt:1");

  // A channel folded twice: each bend is called out beside its fold line with the chart's words.
  const std::string runs = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  const auto line = [](double x1, double y1, double x2, double y2) {
    return json{{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
  };
  // Three lines joined end to end make a U, up 30, across 40 and up 30. Its two corners become the
  // two folds, which is why two bend lines are expected.
  ok("sketch.draw", {{"sketchId", runs}, {"curves", {line(100, 30, 100, 0), line(100, 0, 140, 0), line(140, 0, 140, 30)}}});
  const std::string number = runs.substr(3);
  const std::string channel =
      result_of("feature.contour_flange", {{"spine", {"cu:" + number + ".0", "cu:" + number + ".1", "cu:" + number + ".2"}},
                                           {"rule", rule},
                                           {"length", 50}})["bodyId"];
  const std::string blank = result_of("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", channel}})["view"];
  const json lines = geometry(blank)["bendLines"];
  ASSERT_EQ(lines.size(), 2u) << lines;
  // A bend callout points at the face of a bend, not at a corner or a feature, and the view's list
  // of bend lines is where that face's id is found.
  const std::string inner = lines[0]["innerFace"];
  // No place is sent, so the core picks one. The absence of overlaps and offSheet in the reply is
  // its word that the place is clear; the exported file is checked for the same below.
  const json placed = changed("drawing.add_annotation", {{"view", blank}, {"kind", "bend_callout"}, {"entities", {inner}}});
  EXPECT_FALSE(placed.contains("overlaps")) << placed;
  EXPECT_FALSE(placed.contains("offSheet")) << placed;
  const json called = row(blank, 0);
  EXPECT_EQ(called["dangling"], false);
  const std::string words = called["text"];
  // Either direction is accepted, since the test is about the form of the words; the angle and
  // radius are fixed by the channel.
  EXPECT_TRUE(words == "UP 90\u00b0 R1.5" || words == "DOWN 90\u00b0 R1.5") << words;
  // The row for the same fold the callout was given, the first in the list, so its ends can be set
  // against where the leader lands.
  const json chart_row = geometry(blank)["bendLines"][0];
  ASSERT_EQ(called["points"].size(), 1u);
  const double mid_x = (chart_row["start"]["x"].get<double>() + chart_row["end"]["x"].get<double>()) / 2;
  EXPECT_NEAR(called["points"][0]["x"].get<double>(), mid_x, 1e-9) << "it lands mid-fold";
  // On the sheet, as ezdxf reads it back: its words printed off the fold, clear of every other
  // word, and one leader from them ending on the middle of the fold line.
  const json drawings = result_of("query.drawings");
  // The sheet holds two flat pattern views by now, so the right one is found by its id and not by
  // its position.
  json on_sheet;
  for (const json& v : drawings["drawings"][0]["sheets"][0]["views"]) {
    if (v["id"] == blank) on_sheet = v;
  }
  ASSERT_TRUE(on_sheet.is_object());
  // From the view to the sheet: a point is scaled and then moved by the view's own place. The
  // leader's landing point is converted this way to be compared with the lines in the file, which
  // are in sheet coordinates.
  const double s = on_sheet["effectiveScale"];
  const double lx = on_sheet["x"].get<double>() + s * called["points"][0]["x"].get<double>();
  const double ly = on_sheet["y"].get<double>() + s * called["points"][0]["y"].get<double>();
  const fs::path file = core->dir / "blank.dxf";
  ok("drawing.export", {{"sheet", "sh:1"}, {"format", "dxf"}, {"path", file.string()}});
  SheetChecks checks(asker(), core->dir.path());
  checks.add("sh:1", "annotations_blank");
  checks.expect_all();
  const json found = read_with(KELVO_SHEET_LAYOUT_READER, file, core->dir.path());
  const json& printed = found["words"];
  const auto word = std::find_if(printed.begin(), printed.end(), [&](const json& w) { return w["text"] == words; });
  // It has to stop the test here, since the loop below reads through this iterator.
  ASSERT_NE(word, printed.end()) << words << " is printed nowhere: " << printed;
  for (const json& other : printed) {
    // The word is told from the others by its address, not its text, so a second print of the same
    // words would still be checked against it. That works because both are taken from the same
    // list.
    if (&other == &*word) continue;
    // Two boxes meet when they overlap in x and in y at once. The comparisons are strict, so boxes
    // that only share an edge do not count.
    const bool meet = (*word)["x0"] < other["x1"] && other["x0"] < (*word)["x1"] && (*word)["y0"] < other["y1"] &&
                      other["y0"] < (*word)["y1"];
    EXPECT_FALSE(meet) << *word << " prints over " << other;
  }
  int leaders = 0;
  for (const json& line : found["lines"]) {
    if (line["layer"] != "ANNOTATIONS") continue;
    const double length = std::hypot(line["x1"].get<double>() - line["x0"].get<double>(),
                                     line["y1"].get<double>() - line["y0"].get<double>());
    // A line may be written from either end, so both are tried against the landing point.
    for (const char* end : {"0", "1"}) {
      const double ex = line[std::string("x") + end], ey = line[std::string("y") + end];
      if (std::hypot(ex - lx, ey - ly) < 1e-6 && length > 3.0) ++leaders;  // longer than an arrowhead's barbs
    }
  }
  // Exactly one: none would mean the leader misses the fold, two that it was drawn twice.
  EXPECT_EQ(leaders, 1) << found["lines"];
  expect_refusals("drawing.add_annotation",
                  {{"bend callout words", {{"view", blank}, {"kind", "bend_callout"}, {"entities", {inner}}, {"text", "UP"}},
                    "INVALID_ARGUMENT", "drawing_annotation.bend_callout_reads_words", json::object()}});
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

using namespace e2e;

// This fixture only starts the core, with no document: the test has to build, save and reopen its
// own. The folder for the saved file belongs to the fixture and lasts as long as the test.
class RecordedAnnotations : public CoreSession {
protected:
  void SetUp() override { start(); }
  TempDir files;
};

// A recorded command replays as it was accepted: words a client could not send today still come
// back from the file, where a person once wrote them.
TEST_F(RecordedAnnotations, ARecordedNoteReplaysAsItWasAccepted) {
  result_of("doc.new");
  result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}});
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  ok("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}});
  // It must stay the last command before the save, because the last operation in the file is the
  // one edited below. The x of 3 is there to show that the rest of its arguments replay as well.
  ok("drawing.add_annotation", {{"view", "vw:1"}, {"text", "DEBURR"}, {"x", 3}});
  const std::filesystem::path path = files / "noted.kelvo";
  ok("doc.save", {{"path", path.string()}});

  json file = json::parse(test::read_text(path));
  // A reference into the parsed file, so that the change to its text below is part of what gets
  // written back.
  json& note = file["operations"].back();
  // Stops the test if the last operation is some other command, before its arguments are
  // overwritten.
  ASSERT_EQ(note["command"], "drawing.add_annotation") << file;
  // Blanks and a tab, the sort of text the live command refuses for having no words.
  note["args"]["text"] = " \t ";
  test::write_text(path, file.dump());
  // Another document is made current first, so the drawing read below comes from the edited file
  // and not from the document it was saved from.
  result_of("doc.new", {{"name", "Other"}});
  const json opened = result_of("doc.open", {{"path", path.string()}});
  // Equal counts mean that no operation in the file was dropped on the way, the edited note
  // included.
  EXPECT_EQ(opened["replayed"], opened["operations"]) << opened;
  const json listed = result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["annotations"];
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["text"], " \t ");
  EXPECT_EQ(listed[0]["x"], 3.0);
  // The same words sent live are refused.
  const json live = error_of("drawing.add_annotation", {{"view", "vw:1"}, {"text", " \t "}});
  // The view exists in the reopened document, so the words are the only thing left to refuse. The
  // checks on a live command still hold after a replay that skipped them.
  EXPECT_EQ(live["messageId"], "drawing_annotation.kind_needs_words");
}

}  // namespace
}  // namespace kelvo
