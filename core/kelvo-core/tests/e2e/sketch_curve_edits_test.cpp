// Curve roles, deletion and spline handles on the real kelvo-core over its WebSocket: each
// command's reply, its one sketch.changed event and undo step (and none for a call that changes
// nothing), undo bringing back the very same ids, and the refusals with their codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Builds one `fitTangents` entry. The index is the fit point's position counted from 0, so a
// four-point spline takes 0 to 3. The entry has no curvature; a test that needs one adds the field
// to the returned object.
json handle(int index, double x, double y) { return {{"index", index}, {"tangent", xy(x, y)}}; }

// Sketch1 holds a 20 x 10 rectangle cu:1.0 .. cu:1.3 (constraints cn:1.0 .. cn:1.7), an arc cu:1.4,
// an open fit-point spline cu:1.5 with a handle on its fit point 1, a control-point spline cu:1.6
// and a closed fit-point spline cu:1.7.
class SketchCurveEdits : public CoreSession {
protected:
  // The order of the curves below is part of the contract, because the tests name them by literal
  // id. The rectangle takes four ids, one per side, and each other entry takes one, which makes
  // eight curves, cu:1.0 to cu:1.7. Inserting or reordering an entry shifts those ids, and also
  // the positions and totals checked further down.
  void SetUp() override {
    start();
    ok("doc.new");
    ok("sketch.new", {{"plane", "XY"}});
    ok("sketch.draw",
       {{"sketchId", "sk:1"},
        {"curves",
         {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(20, 10)}},
          {{"type", "arc"}, {"center", xy(40, 0)}, {"radius", 5}, {"startAngle", 0}, {"endAngle", 90}},
          {{"type", "spline"},
           {"fitPoints", {xy(0, 20), xy(10, 25), xy(20, 20), xy(30, 25)}},
           {"fitTangents", {handle(1, 1, 0)}}},
          {{"type", "spline"}, {"controlPoints", {xy(0, 40), xy(10, 50), xy(20, 40), xy(30, 50)}}},
          {{"type", "spline"}, {"closed", true}, {"fitPoints", {xy(50, 0), xy(60, 10), xy(50, 20), xy(40, 10)}}}}}});
  }

  // Asks the core afresh on each call. Tests keep one result and compare the whole JSON with a
  // later one, so a difference in any reported field, id or ordering counts as a change.
  json sketch() { return result_of("query.sketch", {{"sketchId", "sk:1"}}); }
  // Finds one curve by id in a fresh query. An unknown id gives null instead of a failure here, so
  // a missing curve only shows up in the caller's own checks.
  json curve(const std::string& id) {
    // The reply is held in a named variable because the loop walks a reference into it; looping
    // directly over a member of the temporary could leave that reference dangling.
    const json described = sketch();
    for (const json& c : described["curves"]) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  // Takes its argument by value, so a shared `Case` can be passed in without being altered.
  json on_sketch(json args) {
    args["sketchId"] = "sk:1";
    return args;
  }
};

// The full list of event types is compared, so a second event fails just as a missing one does.
void expect_one_sketch_changed(const json& reply) {
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"sketch.changed"}) << reply;
  // EXPECT does not stop the test, so this guard keeps a reply without events from being indexed
  // at 0.
  if (!reply["events"].empty()) {
    EXPECT_EQ(reply["events"][0]["payload"]["sketchId"], "sk:1");
  }
}

TEST_F(SketchCurveEdits, ConstructionIsSetNotToggledAndOnlyARealChangeIsAStep) {
  const std::size_t before = history_steps();
  const json set = ok("sketch.construction", on_sketch({{"curves", {"cu:1.0", "cu:1.4"}}, {"construction", true}}));
  // `curveIds` repeats the request in its own order, while `changed` holds the curves whose flag
  // really moved. On this first call the two lists agree.
  EXPECT_EQ(set["result"], json({{"sketchId", "sk:1"},
                                 {"curveIds", {"cu:1.0", "cu:1.4"}},
                                 {"construction", true},
                                 {"changed", {"cu:1.0", "cu:1.4"}}}));
  expect_one_sketch_changed(set);
  EXPECT_EQ(history_steps(), before + 1);
  EXPECT_EQ(last_step_label(), "Make 2 curves construction in Sketch1");
  EXPECT_EQ(curve("cu:1.4")["construction"], true);
  // Construction geometry bounds no profile.
  EXPECT_EQ(result_of("query.profiles", {{"sketchId", "sk:1"}})["profileTotal"], 1);

  // The same request again asks for a state that already holds. It succeeds rather than being
  // refused, but it must report nothing changed, send no event and add no step.
  const json again = ok("sketch.construction", on_sketch({{"curves", {"cu:1.0", "cu:1.4"}}, {"construction", true}}));
  EXPECT_EQ(again["result"]["changed"], json::array());
  EXPECT_TRUE(event_types(again).empty());
  EXPECT_EQ(history_steps(), before + 1);

  // One moved, one did not: the label and `changed` count the one.
  const json mixed = ok("sketch.construction", on_sketch({{"curves", {"cu:1.1", "cu:1.0"}}, {"construction", false}}));
  // cu:1.1 was normal already, so it is echoed in `curveIds`, in the order sent, and left out of
  // `changed`.
  EXPECT_EQ(mixed["result"]["curveIds"], json({"cu:1.1", "cu:1.0"}));
  EXPECT_EQ(mixed["result"]["changed"], json({"cu:1.0"}));
  EXPECT_EQ(last_step_label(), "Make 1 curve normal in Sketch1");
  EXPECT_EQ(curve("cu:1.0")["construction"], false);

  // Three successful calls have left only two steps. The first undo reverts the mixed call and
  // makes cu:1.0 construction again; the second reverts the opening call for both curves. Had the
  // repeated call recorded a step, the second undo would have been spent on it.
  ok("doc.undo");
  EXPECT_EQ(curve("cu:1.0")["construction"], true);
  ok("doc.undo");
  EXPECT_EQ(curve("cu:1.0")["construction"], false);
  EXPECT_EQ(curve("cu:1.4")["construction"], false);
}

TEST_F(SketchCurveEdits, ACenterlineIsAConstructionLineUntilItIsMadeOrdinary) {
  // One call moves two flags: the line was neither a centerline nor construction, and afterwards
  // it is both.
  const json marked = ok("sketch.centerline", on_sketch({{"curves", {"cu:1.0"}}, {"centerline", true}}));
  EXPECT_EQ(marked["result"], json({{"sketchId", "sk:1"},
                                    {"curveIds", {"cu:1.0"}},
                                    {"centerline", true},
                                    {"changed", {"cu:1.0"}}}));
  expect_one_sketch_changed(marked);
  EXPECT_EQ(last_step_label(), "Make 1 line a centerline in Sketch1");
  json line = curve("cu:1.0");
  EXPECT_EQ(line["centerline"], true);
  EXPECT_EQ(line["construction"], true);

  const std::size_t marked_steps = history_steps();
  const json same = ok("sketch.centerline", on_sketch({{"curves", {"cu:1.0"}}, {"centerline", true}}));
  EXPECT_EQ(same["result"]["changed"], json::array());
  EXPECT_TRUE(event_types(same).empty());
  EXPECT_EQ(history_steps(), marked_steps);

  // Clearing construction on a centerline would break the rule that a centerline is always
  // construction, so the command refuses instead of quietly dropping the centerline flag as well.
  const json refused = error_of("sketch.construction", on_sketch({{"curves", {"cu:1.0"}}, {"construction", false}}));
  EXPECT_EQ(refused["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(refused["messageId"], "sketch.centerline_centerline_always_construction");
  EXPECT_EQ(refused["message"], "cu:1.0 is a centerline, and a centerline is always construction geometry.");
  EXPECT_EQ(refused["hint"],
            "Call sketch.centerline with centerline:false on cu:1.0 first, which makes it an ordinary construction "
            "line, then make it normal with this command.");
  EXPECT_EQ(refused["entities"], json({"cu:1.0"}));

  // Two lines, one never a centerline: only the marked one changes.
  const json cleared = ok("sketch.centerline", on_sketch({{"curves", {"cu:1.0", "cu:1.1"}}, {"centerline", false}}));
  EXPECT_EQ(cleared["result"]["changed"], json({"cu:1.0"}));
  EXPECT_EQ(last_step_label(), "Make 1 line ordinary in Sketch1");
  // Unmarking a centerline takes away only that flag. The line stays construction, and the
  // separate command below is needed to make it normal, which is the two-step path the refusal's
  // hint describes.
  line = curve("cu:1.0");
  EXPECT_EQ(line["centerline"], false);
  EXPECT_EQ(line["construction"], true);
  EXPECT_EQ(curve("cu:1.1")["construction"], false);
  ok("sketch.construction", on_sketch({{"curves", {"cu:1.0"}}, {"construction", false}}));
  EXPECT_EQ(curve("cu:1.0")["construction"], false);

  // The variable parts of the message also come separately in `messageArgs`, and the hint has an
  // id of its own, so each is checked apart from the finished text.
  const json arc = error_of("sketch.centerline", on_sketch({{"curves", {"cu:1.4"}}, {"centerline", true}}));
  EXPECT_EQ(arc["messageId"], "sketch.centerline_needs_line");
  EXPECT_EQ(arc["message"], "cu:1.4 is an arc, and only a line can be a centerline.");
  EXPECT_EQ(arc["messageArgs"], json({{"id", "cu:1.4"}, {"kind", "arc"}}));
  EXPECT_EQ(arc["hintId"], "sketch.centerline_needs_line.hint");
}

TEST_F(SketchCurveEdits, TheCurveListIsReadWholeBeforeAnythingChanges) {
  // This second sketch stays empty, so the cu:2.0 case below names a curve that was never drawn
  // and is still reported as belonging to a different sketch. It is created before the snapshots
  // because creating it is itself an edit to the document.
  ok("sketch.new", {{"plane", "XZ"}});
  const json before = sketch();
  const std::size_t before_steps = history_steps();
  // The arguments leave out the flag that two of the commands need; the loop adds it for each
  // command.
  struct Case {
    json args;
    std::string code, message_id, message;
    json entities;
  };
  // Apart from the unknown sketch, each list starts with the valid cu:1.0. A command that applied
  // names while still reading them would have altered that curve before reaching the bad one, and
  // the comparison after the loops would show it. `entities` names what the refusal is about,
  // which for a curve of another sketch is both the curve and the sketch.
  const std::vector<Case> cases = {
      {{{"sketchId", "sk:9"}, {"curves", {"cu:9.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_sketch",
       "No sketch sk:9 exists in this document.", {"sk:9"}},
      {on_sketch({{"curves", {"cu:1.0", "line one"}}}), "INVALID_ARGUMENT", "sketch.not_curve_id",
       "\"line one\" is not a sketch curve ID.", {"line one"}},
      {on_sketch({{"curves", {"cu:1.0", "cu:2.0"}}}), "INVALID_ARGUMENT", "sketch.curve_belongs_different_sketch",
       "Curve cu:2.0 belongs to a different sketch than sk:1.", {"cu:2.0", "sk:1"}},
      {on_sketch({{"curves", {"cu:1.0", "cu:1.99"}}}), "INVALID_ARGUMENT", "sketch.sketch_curve",
       "This sketch has no curve cu:1.99.", {"cu:1.99"}},
      // The first two names were fine: the third still decides, and nothing moved.
      {on_sketch({{"curves", {"cu:1.0", "cu:1.1", "cu:1.0"}}}), "INVALID_ARGUMENT", "sketch.curves_names_twice",
       "`curves` names cu:1.0 twice.", {"cu:1.0"}},
  };
  for (const std::string command : {"sketch.construction", "sketch.centerline", "sketch.delete"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(command + " " + c.args.dump());
      // Works on a copy, since the same case runs for all three commands and their schemas differ:
      // construction must be given its flag, while delete refuses a `construction` property.
      json args = c.args;
      if (command == "sketch.construction") args["construction"] = true;
      if (command == "sketch.centerline") args["centerline"] = true;
      const json error = error_of(command, args);
      EXPECT_EQ(error["code"], c.code);
      EXPECT_EQ(error["messageId"], c.message_id);
      EXPECT_EQ(error["message"], c.message);
      EXPECT_EQ(error["entities"], c.entities);
    }
  }
  // One comparison covers all fifteen refused calls, five cases for each of three commands.
  // Neither the sketch nor the step count may have moved.
  EXPECT_EQ(sketch(), before);
  EXPECT_EQ(history_steps(), before_steps);

  // One message for a repeat, a hint of each command's own.
  const std::vector<std::pair<std::string, std::string>> hints = {
      {"sketch.construction", "sketch.curves_names_twice.hint"},
      {"sketch.centerline", "sketch.curves_names_twice.hint_sketch_2"},
      {"sketch.delete", "sketch.curves_names_twice.hint_sketch"}};
  for (const auto& [command, hint_id] : hints) {
    json args = on_sketch({{"curves", {"cu:1.2", "cu:1.2"}}});
    // cu:1.2 is already normal and no centerline, so `false` would change nothing. The repeated
    // name is refused all the same, which shows that the list is checked before it is compared
    // with the sketch.
    if (command != "sketch.delete") args[command == "sketch.construction" ? "construction" : "centerline"] = false;
    EXPECT_EQ(error_of(command, args)["hintId"], hint_id) << command;
  }
  EXPECT_EQ(error_of("sketch.delete", on_sketch({{"curves", {"cu:1.2", "cu:1.2"}}}))["hint"],
            "Name each curve at most once.");

  // These requests break the shape of the command itself: an empty list, a number where an id
  // belongs, and a property that delete does not take. They get the schema code, not
  // INVALID_ARGUMENT.
  for (const json& args : {on_sketch({{"curves", json::array()}}), on_sketch({{"curves", {1}}}),
                           on_sketch({{"curves", {"cu:1.0"}}, {"construction", true}})}) {
    EXPECT_EQ(error_of("sketch.delete", args)["code"], "SCHEMA_VALIDATION_FAILED") << args;
  }
  // The flag has no default: leaving it out is an error, not a toggle or an implied true.
  EXPECT_EQ(error_of("sketch.construction", on_sketch({{"curves", {"cu:1.0"}}}))["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(SketchCurveEdits, DeletingTakesTheConstraintsOnTheCurvesAndUndoBringsBackTheSameIds) {
  const json before = sketch();
  // Works out the expected constraint ids from the query instead of hard-coding them. A constraint
  // can refer to a curve as a whole or to a point on it, so both lists are searched. The ids are
  // kept in query order, and the reply must list them in that same order.
  std::vector<std::string> on_first_line;
  for (const json& constraint : before["constraints"]) {
    bool names = false;
    for (const json& c : constraint["curves"]) names = names || c == "cu:1.0";
    for (const json& p : constraint["points"]) names = names || p["curve"] == "cu:1.0";
    if (names) on_first_line.push_back(constraint["id"]);
  }
  ASSERT_EQ(on_first_line.size(), 3u);  // two corners and the line's own horizontal

  const json deleted = ok("sketch.delete", on_sketch({{"curves", {"cu:1.0"}}}));
  EXPECT_EQ(deleted["result"], json({{"sketchId", "sk:1"},
                                     {"curveIds", {"cu:1.0"}},
                                     {"constraintIds", on_first_line},
                                     {"curveCount", 1}}));
  expect_one_sketch_changed(deleted);
  EXPECT_EQ(last_step_label(), "Delete 1 curve from Sketch1");
  const json after = sketch();
  EXPECT_EQ(after["curveTotal"], before["curveTotal"].get<int>() - 1);
  // Eight constraints less the three that named cu:1.0.
  EXPECT_EQ(after["constraintTotal"], 5);
  // The remaining curves move up in the list but keep their ids, so a position in `curves` is not
  // the index within an id.
  EXPECT_EQ(after["curves"][0]["id"], "cu:1.1");
  EXPECT_EQ(after["dof"], nullptr);
  const json gone = error_of("sketch.delete", on_sketch({{"curves", {"cu:1.0"}}}));
  EXPECT_EQ(gone["messageId"], "sketch.sketch_curve");
  EXPECT_EQ(gone["hint"],
            "Call query.sketch for the curves it actually holds; curve indices are never reused, so an ID from a "
            "deleted curve stays gone.");
  // A number is never minted twice: the next curve is not cu:1.0 again.
  ok("sketch.draw", on_sketch({{"curves", {{{"type", "point"}, {"start", xy(1, 1)}}}}}));
  EXPECT_EQ(sketch()["curves"].back()["id"], "cu:1.8");

  // The first undo removes the point and the second restores the line with its three constraints.
  // The refused second delete lies between them in time but left no step, so two are enough for
  // full equality.
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(sketch(), before);

  // Every curve at once leaves an empty sketch, and one undo brings it all back.
  json all = json::array();
  for (const json& c : before["curves"]) all.push_back(c["id"]);
  const json emptied = ok("sketch.delete", on_sketch({{"curves", all}}));
  EXPECT_EQ(emptied["result"]["curveCount"], 8);
  // Each constraint is reported once even when several of its curves go. Counting per line would
  // give three for each of four sides, 12 in all, because a corner belongs to two lines; the reply
  // holds 8.
  EXPECT_EQ(emptied["result"]["constraintIds"].size(), 8u);
  EXPECT_EQ(last_step_label(), "Delete 8 curves from Sketch1");
  EXPECT_EQ(sketch()["curves"], json::array());
  ok("doc.undo");
  EXPECT_EQ(sketch(), before);
}

TEST_F(SketchCurveEdits, ASplineTakesNewHandlesInPlaceAndAnEqualListChangesNothing) {
  const json before = curve("cu:1.5");
  // The rest of the test depends on the handle being stored exactly as it was sent, so a mismatch
  // stops here.
  ASSERT_EQ(before["fitTangents"], json::array({handle(1, 1, 0)}));
  const std::size_t before_steps = history_steps();

  // The stored list again, and an empty list on the closed spline: no change, no event, no step.
  for (const auto& [id, handles] : std::vector<std::pair<std::string, json>>{
           {"cu:1.5", json::array({handle(1, 1, 0)})}, {"cu:1.7", json::array()}}) {
    const json same = ok("sketch.edit_spline", on_sketch({{"curve", id}, {"fitTangents", handles}}));
    // `tolerance` and `curves` are present but null outside a preview. The closed spline accepts
    // the empty list because it matches what is stored; only an actual handle is refused on it.
    EXPECT_EQ(same["result"], json({{"sketchId", "sk:1"},
                                    {"curveId", id},
                                    {"changed", false},
                                    {"fitTangents", handles},
                                    {"tolerance", nullptr},
                                    {"curves", nullptr}}));
    EXPECT_TRUE(event_types(same).empty());
  }
  EXPECT_EQ(history_steps(), before_steps);

  // Given in any order, the handles come back ascending; a component moved by the least amount is a change.
  const double nudged = std::nextafter(1.0, 2.0);
  // Handle 1 replaces the stored one and handle 0 is new. They are sent in the order 1, 0 so that
  // the sorting is visible in the reply.
  const json edited = ok("sketch.edit_spline",
                         on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {handle(1, nudged, 0), handle(0, 0, 1)}}}));
  EXPECT_EQ(edited["result"]["changed"], true);
  // Compared exactly: `nudged` is the next double above 1, about 2.2e-16 larger, so it must pass
  // through the JSON in both directions without rounding.
  EXPECT_EQ(edited["result"]["fitTangents"], json({handle(0, 0, 1), handle(1, nudged, 0)}));
  expect_one_sketch_changed(edited);
  EXPECT_EQ(last_step_label(), "Edit a spline in Sketch1");
  const json after = curve("cu:1.5");
  EXPECT_EQ(after["fitTangents"], edited["result"]["fitTangents"]);
  // New handles bend the curve and so move its control points, but the fit points still hold,
  // which is why both ends must stay in place to within 1e-9.
  EXPECT_NE(after["controlPoints"], before["controlPoints"]);
  for (const char* end : {"start", "end"}) {
    EXPECT_NEAR(after[end]["x"].get<double>(), before[end]["x"].get<double>(), 1e-9) << end;
    EXPECT_NEAR(after[end]["y"].get<double>(), before[end]["y"].get<double>(), 1e-9) << end;
  }
  // Exactly the curve sketch.draw makes from the same points and handles.
  const json drawn = result_of(
      "sketch.draw", on_sketch({{"curves",
                                 {{{"type", "spline"},
                                   {"fitPoints", {xy(0, 20), xy(10, 25), xy(20, 20), xy(30, 25)}},
                                   {"fitTangents", {handle(0, 0, 1), handle(1, nudged, 0)}}}}}}));
  const json twin = curve(drawn["curveIds"][0]);
  // Compared without a tolerance. Editing and drawing have to reach identical numbers, so a
  // curve's shape depends on its points and handles and not on how it got them.
  for (const char* field : {"controlPoints", "weights", "knots", "multiplicities", "fitTangents"}) {
    EXPECT_EQ(after[field], twin[field]) << field;
  }
  // This takes back the twin's drawing, not the edit, so the edited handles are still stored for
  // the next call. Sending them in the order 1, 0 must count as equal to the stored order 0, 1.
  ok("doc.undo");
  const json reordered = ok("sketch.edit_spline",
                            on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {handle(1, nudged, 0), handle(0, 0, 1)}}}));
  EXPECT_EQ(reordered["result"]["changed"], false);

  // The reordered call left no step, so this undo reaches the edit itself and restores the curve
  // to its first state.
  ok("doc.undo");
  EXPECT_EQ(curve("cu:1.5"), before);

  // A curvature sent once and then left out is taken off; an empty list clears every handle.
  json bent = handle(1, 1, 0);
  bent["curvature"] = 0.05;
  EXPECT_EQ(result_of("sketch.edit_spline", on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {bent}}}))["fitTangents"],
            json({bent}));
  // The list sent replaces the stored one whole, with no merging by index. The tangent is the same
  // as before, yet dropping the curvature makes this a change.
  const json plain = result_of("sketch.edit_spline", on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {handle(1, 1, 0)}}}));
  EXPECT_EQ(plain["changed"], true);
  EXPECT_EQ(plain["fitTangents"], json({handle(1, 1, 0)}));
  const json cleared = result_of("sketch.edit_spline", on_sketch({{"curve", "cu:1.5"}, {"fitTangents", json::array()}}));
  EXPECT_EQ(cleared["changed"], true);
  EXPECT_EQ(curve("cu:1.5")["fitTangents"], json::array());
}

TEST_F(SketchCurveEdits, APreviewShowsTheEditedCurveAndChangesNothing) {
  const json before = sketch();
  const std::size_t before_steps = history_steps();
  // `changed` in a preview tells whether the edit would alter the curve, though nothing is stored.
  // No tolerance is sent here, so the 0.01 in the reply is the default.
  const json preview = ok("sketch.edit_spline",
                          on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {handle(0, 0, 1)}}, {"preview", true}}));
  const json& result = preview["result"];
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["tolerance"], 0.01);
  EXPECT_EQ(result["fitTangents"], json({handle(0, 0, 1)}));
  ASSERT_EQ(result["curves"].size(), 1u);
  EXPECT_EQ(result["curves"][0]["curveId"], "cu:1.5");
  EXPECT_EQ(result["curves"][0]["type"], "spline");
  EXPECT_TRUE(event_types(preview).empty());

  // These are the handles already stored, so `changed` is false, but a preview still returns the
  // flattened curve. Without `preview`, the same handles give null there.
  const json coarse = result_of("sketch.edit_spline", on_sketch({{"curve", "cu:1.5"},
                                                                 {"fitTangents", {handle(1, 1, 0)}},
                                                                 {"preview", true},
                                                                 {"tolerance", 0.5}}));
  EXPECT_EQ(coarse["changed"], false);
  EXPECT_EQ(coarse["tolerance"], 0.5);
  // The unchanged curve, flattened as query.polyline flattens it.
  const json polyline = result_of("query.polyline", {{"sketchId", "sk:1"}, {"tolerance", 0.5}});
  // Position 5 is cu:1.5, as ids start at 0 and nothing has been deleted. Both calls must use the
  // same tolerance, because the points produced depend on it.
  EXPECT_EQ(coarse["curves"][0], polyline["curves"][5]);
  EXPECT_EQ(sketch(), before);
  EXPECT_EQ(history_steps(), before_steps);
}

TEST_F(SketchCurveEdits, SplineEditRefusalsComeInTheirOrder) {
  const json before = sketch();
  struct Case {
    json args;
    std::string message_id, message, hint_id;
  };
  // The cases follow the order of the checks: tolerance, then the curve's existence, its kind, and
  // last the handles. The line and the control-point spline are refused even with an empty list,
  // so their kind is judged before any comparison of handles. Index 5 is outside the four fit
  // points, 0 to 3. The last case asks for a preview and shows that a preview goes through the
  // same handle checks.
  const std::vector<Case> cases = {
      // The tolerance is looked at before the curve, even one that is no curve id at all.
      {{{"curve", "nonsense"}, {"fitTangents", json::array()}, {"tolerance", 0.1}},
       "sketch.tolerance_given_without_preview", "`tolerance` was given without `preview`.",
       "sketch.tolerance_given_without_preview.hint_5"},
      {{{"curve", "cu:1.99"}, {"fitTangents", json::array()}}, "sketch.sketch_curve", "This sketch has no curve cu:1.99.",
       "sketch.sketch_curve.hint"},
      {{{"curve", "cu:1.0"}, {"fitTangents", json::array()}}, "sketch.edit_spline_needs_fit_spline",
       "cu:1.0 is a line, and only a fit-point spline can be edited this way.",
       "sketch.edit_spline_needs_fit_spline.hint"},
      {{{"curve", "cu:1.6"}, {"fitTangents", json::array()}}, "sketch.control_point_spline_fit",
       "cu:1.6 is a control-point spline, which has no fit points to hold a tangent handle.",
       "sketch.control_point_spline_fit.hint"},
      {{{"curve", "cu:1.7"}, {"fitTangents", {handle(0, 1, 0)}}}, "sketch.closed_spline_closed_spline",
       "cu:1.7 is a closed spline, and a closed spline cannot take tangent handles yet.",
       "sketch.closed_spline_closed_spline.hint"},
      {{{"curve", "cu:1.5"}, {"fitTangents", {handle(1, 1, 0), handle(1, 0, 1)}}},
       "sketch.shape.two_tangents_name_fit_point", "", ""},
      {{{"curve", "cu:1.5"}, {"fitTangents", {handle(5, 1, 0)}}}, "sketch.shape.tangent_names_fit_point_spline_fit", "",
       ""},
      {{{"curve", "cu:1.5"}, {"fitTangents", {handle(2, 0, 0)}}, {"preview", true}},
       "sketch.shape.tangent_fit_point_no_length", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json error = error_of("sketch.edit_spline", on_sketch(c.args));
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], c.message_id);
    // A case whose message or hint field is empty is checked by its code and message id alone.
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    if (!c.hint_id.empty()) {
      EXPECT_EQ(error["hintId"], c.hint_id);
    }
  }
  EXPECT_EQ(error_of("sketch.edit_spline", on_sketch({{"curve", "cu:1.0"}, {"fitTangents", json::array()}}))["messageArgs"],
            json({{"id", "cu:1.0"}, {"kind", "line"}}));
  // The schema answers these before the spline is looked at: no handle list, an index over the
  // schema's limit, and a tolerance that is too large. An index of 5 passes the schema and is
  // refused later, against the spline's own points. The tolerance case sets `preview` so that only
  // the size of the value is at fault.
  for (const json& args : {on_sketch({{"curve", "cu:1.5"}}),
                           on_sketch({{"curve", "cu:1.5"}, {"fitTangents", {{{"index", 1000}, {"tangent", xy(1, 0)}}}}}),
                           on_sketch({{"curve", "cu:1.5"}, {"fitTangents", json::array()}, {"preview", true},
                                      {"tolerance", 11}})}) {
    EXPECT_EQ(error_of("sketch.edit_spline", args)["code"], "SCHEMA_VALIDATION_FAILED") << args;
  }
  EXPECT_EQ(sketch(), before);
}

// Starts the core but opens no document, which the other fixture does as the first step of its
// setup.
class SketchCurveEditsWithoutDocument : public CoreSession {
protected:
  void SetUp() override { start(); }
};

// The arguments are well formed, so the schema cannot be what refuses them. The sketch and curves
// they name do not exist either, and NO_DOCUMENT must be reported ahead of any unknown id.
TEST_F(SketchCurveEditsWithoutDocument, EveryCommandNeedsAnOpenDocument) {
  // Repeats the other fixture's helper, which is a member of that class and cannot be reached from
  // this one.
  const auto on_sketch = [](json args) {
    args["sketchId"] = "sk:1";
    return args;
  };
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"sketch.construction", on_sketch({{"curves", {"cu:1.0"}}, {"construction", true}})},
           {"sketch.centerline", on_sketch({{"curves", {"cu:1.0"}}, {"centerline", true}})},
           {"sketch.delete", on_sketch({{"curves", {"cu:1.0"}}})},
           {"sketch.edit_spline", on_sketch({{"curve", "cu:1.5"}, {"fitTangents", json::array()}})}}) {
    EXPECT_EQ(error_of(command, args)["code"], "NO_DOCUMENT") << command;
  }
}

}  // namespace
}  // namespace kelvo
