// A placed view's settings changed over the real kelvo-core's WebSocket: what each kind of view
// takes, breaks owned by the view whose axis they run along, break-outs defaulted off the picture,
// a break and a break-out never on one view, each change one undo step with its drawing.changed
// event, and refusals that change nothing.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

constexpr const char* bad_argument = "INVALID_ARGUMENT";

// Each test gets its own core and this whole scene. The tests name bd:1, bd:2 and vw:1 to vw:6 as
// literals, and those numbers follow the order of creation in SetUp, so a view or body added in
// the middle renumbers the ones after it.
class DrawingSetView : public CoreSession {
protected:
  DrawingSetView() { core = std::make_unique<Core>(); }

  // A 100 x 40 x 10 block bd:1 on a third-angle sheet: its front view vw:1 with the top view vw:2
  // above it and the right view vw:3 beside it, a detail vw:4 and an auxiliary view vw:5 of it,
  // and the flat pattern vw:6 of a sheet-metal plate bd:2.
  void SetUp() override {
    launch();
    result_of("doc.new");
    const json block = {{"width", 100}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}};
    // The ids are checked with ASSERT because everything later relies on them: a fatal failure in
    // SetUp makes gtest skip the test body, so one wrong id is not followed by a run of misleading
    // failures.
    ASSERT_EQ(result_of("body.box", block)["bodyId"], "bd:1");
    result_of("drawing.create", {{"standard", "asme"}});
    result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 600}, {"height", 400}});
    ASSERT_EQ(set("drawing.place_view", {{"sheet", "sh:1"}, {"bodies", {"bd:1"}}, {"x", 150}, {"y", 150}}), "vw:1");
    ASSERT_EQ(set("drawing.project_view", {{"view", "vw:1"}, {"side", "above"}}), "vw:2");
    ASSERT_EQ(set("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}}), "vw:3");
    ASSERT_EQ(set("drawing.detail_view", {{"view", "vw:1"}}), "vw:4");
    ASSERT_EQ(set("drawing.auxiliary_view", {{"view", "vw:1"}, {"face", face_facing("bd:1", 1)}}), "vw:5");
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    // The plate's outline lies at y 100 to 150, apart from the block, which is only 40 deep.
    ok("sketch.draw",
       {{"sketchId", sketch}, {"curves", {{{"type", "rectangle"}, {"start", xy(0, 100)}, {"end", xy(100, 150)}}}}});
    const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42},
                       {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
    // The profile's id is built from the sketch's: substr(3) drops the two-letter prefix and the
    // colon, so a sketch numbered 1 gives pr:1.0.
    const json flange = {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}};
    ASSERT_EQ(result_of("feature.base_flange", flange)["bodyId"], "bd:2");
    ASSERT_EQ(set("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", "bd:2"}, {"x", 450}, {"y", 300}}), "vw:6");
  }

  // Sends whatever command it is given, not only drawing.set_view, and keeps just the view id from
  // the reply. SetUp uses it to place each view and check its number in one line.
  std::string set(const std::string& command, json args) { return result_of(command, std::move(args))["view"]; }
  // drawing.set_view's reply, after checking it moved the revision on and sent the one
  // drawing.changed event.
  json changed(json args) {
    // Read before the command goes out, so that the check below can demand exactly one step,
    // however many keys args holds.
    const std::uint64_t at = revision();
    const json reply = ok("drawing.set_view", std::move(args));
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    // The EXPECT above does not stop the test when it fails, so without this guard an empty event
    // list would be indexed out of range.
    if (!reply["events"].empty()) {
      EXPECT_EQ(reply["events"][0]["payload"], (json{{"documentId", "doc:1"}, {"drawingId", "dw:1"}}));
    }
    EXPECT_EQ(revision(), at + 1);
    return reply["result"];
  }
  // The view as query.drawings lists it.
  json listed(const std::string& id) {
    // Asks the core afresh on each call, so it shows the state after an undo or a refusal as well.
    // Only the first sheet of the first drawing is searched, which is where SetUp puts every view.
    const json drawings = result_of("query.drawings");
    for (const json& view : drawings["drawings"][0]["sheets"][0]["views"]) {
      if (view["id"] == id) return view;
    }
    // The failure has to be recorded here: the null returned below would satisfy the tests'
    // is_null() checks, and a missing view would pass for one with no break or cut.
    ADD_FAILURE() << "no view " << id;
    return {};
  }
};

TEST_F(DrawingSetView, SentSettingsAreWrittenAsOneStepAndUndone) {
  // A group on its own does not count as a setting, so it is refused with the same message as a
  // call that names only the view.
  expect_refusals("drawing.set_view",
                  {{"nothing to set", {{"view", "vw:1"}}, bad_argument, "drawing_view.drawing_set_view_sent_nothing",
                    json::object()},
                   {"only a group", {{"view", "vw:1"}, {"group", "g1"}}, bad_argument,
                    "drawing_view.drawing_set_view_sent_nothing", json::object()}});
  const json same = changed({{"view", "vw:1"}, {"hiddenLines", false}});
  EXPECT_EQ(same["view"], "vw:1");
  EXPECT_EQ(same["sheet"], "sh:1");
  EXPECT_EQ(same["drawing"], "dw:1");
  EXPECT_EQ(same["hiddenLines"], false);
  // The undo label carries the view's name, View1, and not its id vw:1.
  EXPECT_EQ(last_step_label(), "Set view View1");

  const json cut = changed({{"view", "vw:2"}, {"section", 12.5}});
  EXPECT_EQ(cut["section"], 12.5);
  EXPECT_FALSE(listed("vw:2")["sectionArrow"].is_null());
  // An explicit null takes the cut away, and its arrow goes with it. Leaving the key out is
  // different: a key that is not sent is not a change.
  changed({{"view", "vw:2"}, {"section", nullptr}});
  EXPECT_TRUE(listed("vw:2")["section"].is_null());
  EXPECT_TRUE(listed("vw:2")["sectionArrow"].is_null());
  // This takes back only the removal, so the cut at 12.5 returns and stays on vw:2 for the rest of
  // the test.
  ok("doc.undo");
  EXPECT_EQ(listed("vw:2")["section"], 12.5);

  // Turning the base view turns the views hanging off it.
  changed({{"view", "vw:1"}, {"direction", "top"}});
  // The direction of vw:3 reads "right" before and after, so it is the rotation, going from 0 to
  // 90, that shows the view followed its base.
  EXPECT_EQ(listed("vw:3")["direction"], "right");
  EXPECT_EQ(listed("vw:3")["rotation"], 90);
  // Turning vw:1 also changed vw:3, yet it was a single step: one undo restores both.
  ok("doc.undo");
  EXPECT_EQ(listed("vw:1")["direction"], "front");
  EXPECT_EQ(listed("vw:3")["direction"], "right");
  EXPECT_EQ(listed("vw:3")["rotation"], 0);
}

TEST_F(DrawingSetView, EachKindRefusesTheKeysItDoesNotCarry) {
  // Each row gives a label, the arguments, the error code, the message id and the message's
  // arguments, then the ids the refusal points at and a hint id where those are checked. Sending a
  // key is enough to be refused: the flat pattern's break is null, which would only clear it, and
  // is still turned down.
  expect_refusals(
      "drawing.set_view",
      {{"a projected view's place", {{"view", "vw:2"}, {"x", 10}}, bad_argument,
        "drawing_view.projected_from_aim_place",
        {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}}, {"vw:2"}},
       {"a base view's offset", {{"view", "vw:1"}, {"offset", 20}}, bad_argument,
        "drawing_view.projected_from_anything_offset", {{"name", "View1"}, {"id", "vw:1"}, {"parent", ""}}, {"vw:1"}},
       {"a detail's direction", {{"view", "vw:4"}, {"direction", "top"}}, bad_argument,
        "drawing_view.detail_looks_exactly_where", {{"name", "View4"}, {"id", "vw:4"}, {"parent", "vw:1"}}, {"vw:4"}},
       {"an auxiliary view's cut", {{"view", "vw:5"}, {"section", 3}}, bad_argument,
        "drawing_view.auxiliary_view_cut_built",
        {{"name", "View5"}, {"id", "vw:5"}, {"parent", "vw:1"}}, {"vw:5"}},
       {"a flat pattern's break", {{"view", "vw:6"}, {"broken", nullptr}}, bad_argument,
        "drawing_view.flat_pattern_key_means_nothing", {{"key", "broken"}}, {"vw:6"}},
       {"a flat pattern's empty body list", {{"view", "vw:6"}, {"bodies", json::array()}}, bad_argument,
        "drawing_view.flat_pattern_view_draws", {{"count", 0}}, {"vw:6"}},
       {"a flat pattern of a body without a sheet-metal rule", {{"view", "vw:6"}, {"bodies", {"bd:1"}}}, bad_argument,
        "flat_pattern.body_carries_sheet_metal", {{"id", "bd:1"}}, {"bd:1"}},
       {"a window on a base view", {{"view", "vw:1"}, {"detail", {{"radius", 2}}}}, bad_argument,
        "drawing_view.detail_view_window", {{"name", "View1"}, {"id", "vw:1"}}, {"vw:1"}},
       {"a zero offset", {{"view", "vw:2"}, {"offset", 0}}, bad_argument, "drawing_view.offset_greater_zero",
        json::object(), json::array(), "drawing_view.offset_greater_zero.hint_3"},
       {"a view that is not there", {{"view", "vw:99"}, {"x", 1}}, "UNKNOWN_ENTITY", "entity.unknown_view",
        {{"id", "vw:99"}}, {"vw:99"}},
       {"a direction in capitals", {{"view", "vw:1"}, {"direction", "Top"}}, "SCHEMA_VALIDATION_FAILED",
        "schema_refusal.failed", nullptr, nullptr, "schema_refusal.check.hint"}});
  // What the flat pattern, the detail and the auxiliary view do take.
  changed({{"view", "vw:6"}, {"x", 440}, {"scale", 0.5}, {"bodies", {"bd:2"}}});
  changed({{"view", "vw:4"}, {"x", 400}, {"detail", {{"radius", 3}}}});
  EXPECT_EQ(listed("vw:4")["detail"]["radius"], 3);
  changed({{"view", "vw:5"}, {"offset", 35}});
  EXPECT_EQ(listed("vw:5")["offset"], 35);
  // A new face re-aims the auxiliary view; the face reader's own refusal comes through unchanged.
  const std::string bottom = face_facing("bd:1", -1);
  EXPECT_EQ(changed({{"view", "vw:5"}, {"auxiliary", {{"face", bottom}}}})["auxiliary"]["face"], bottom);
  // The auxiliary view already holds the bottom face by now, so a refusal that had written
  // anything would show when the face is read again below.
  const json no_face = refused_unchanged("drawing.set_view", {{"view", "vw:5"}, {"auxiliary", {{"face", "fc:1.99"}}}});
  EXPECT_EQ(no_face["code"], "UNKNOWN_ENTITY") << no_face;
  EXPECT_EQ(listed("vw:5")["auxiliary"]["face"], bottom);
}

TEST_F(DrawingSetView, ABreakBelongsToTheViewThatOwnsItsAxis) {
  // The band covers x 40 to 70 of the 100 wide block and leaves out the gap, so the core has to
  // fill that in.
  const json band = {{"axis", "x"}, {"from", 40}, {"to", 70}};
  // The top view sits above the front view and shares its x axis, so a break along x is refused
  // there and the refusal points at both views, the one asked and the owner. A run must also have
  // length: from 40 to 40 is refused.
  expect_refusals(
      "drawing.set_view",
      {{"the top view's x band", {{"view", "vw:2"}, {"broken", band}}, bad_argument,
        "drawing_view.folded_off_about_axis",
        {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}}, {"vw:2", "vw:1"}},
       {"an empty run", {{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 40}}}}, bad_argument,
        "drawing_view.broken_greater_broken_from", json::object(), json::array()},
       {"a zero gap", {{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 0}}}},
        bad_argument,
        "drawing_view.broken_gap_greater_zero", {{"limit", "10"}}, json::array()}});
  const json error = error_of("drawing.set_view", {{"view", "vw:2"}, {"broken", band}});
  EXPECT_EQ(error["message"], "View2 (vw:2) is folded off vw:1 about that axis, so a break along it is vw:1's.");

  // One change on the owner reaches the views that share the axis. With no gap sent both vw:1 and
  // vw:2 report 10, and both name vw:1 in brokenBy. The right view does not run along x, so it
  // stays whole.
  const json front = changed({{"view", "vw:1"}, {"broken", band}});
  EXPECT_EQ(front["broken"]["gap"], 10);
  EXPECT_EQ(front["brokenBy"], "vw:1");
  EXPECT_EQ(listed("vw:2")["broken"]["gap"], 10);
  EXPECT_EQ(listed("vw:2")["brokenBy"], "vw:1");
  EXPECT_TRUE(listed("vw:3")["broken"].is_null());
  ok("doc.undo");
  EXPECT_TRUE(listed("vw:1")["broken"].is_null());
  EXPECT_TRUE(listed("vw:2")["brokenBy"].is_null());
}

TEST_F(DrawingSetView, AViewCarriesABreakOrABreakOutNeverBoth) {
  // Only the centre is sent, the middle of the 100 by 10 front picture. The defaults expected are
  // a radius of 2.5, a quarter of the picture's height, and a depth of 20, half the block's 40.
  const json front = changed({{"view", "vw:1"}, {"breakout", {{"x", 50}, {"y", 5}}}});
  EXPECT_NEAR(front["breakout"]["radius"].get<double>(), 2.5, 1e-3);
  EXPECT_NEAR(front["breakout"]["depth"].get<double>(), 20, 1e-3);
  ok("doc.undo");
  EXPECT_TRUE(listed("vw:1")["breakout"].is_null());

  const json band = {{"axis", "x"}, {"from", 40}, {"to", 70}};
  const json window = {{"x", 1}, {"y", 2}};
  // The centre has no default, unlike the radius and depth, so a break-out with only a radius is
  // refused for its missing x. The second row sends both kinds at once to a view that has neither
  // yet.
  expect_refusals(
      "drawing.set_view",
      {{"a break-out without its centre", {{"view", "vw:3"}, {"breakout", {{"radius", 3}}}}, bad_argument,
        "drawing_view.breakout_missing", {{"key", "x"}}, json::array()},
       {"a break and a break-out together", {{"view", "vw:1"}, {"broken", band}, {"breakout", window}}, bad_argument,
        "drawing_view.broken_out_view_drawn", {{"name", "View1"}, {"id", "vw:1"}, {"example", "{breakout: null}"}},
        {"vw:1"}}});
  // Both changes are accepted because the break along x on vw:1 does not reach vw:3. The refusals
  // below depend on this state: vw:3 broken out, vw:1 broken, and vw:2 broken through vw:1.
  changed({{"view", "vw:3"}, {"breakout", window}});
  changed({{"view", "vw:1"}, {"broken", band}});
  // vw:2 was never sent a break of its own; the one it takes from vw:1 is enough to rule out a
  // break-out, and the message names vw:1 as the owner.
  const json inherited = error_of("drawing.set_view", {{"view", "vw:2"}, {"breakout", window}});
  EXPECT_EQ(inherited["messageId"], "drawing_view.broken_view_cannot_break_out");
  EXPECT_EQ(inherited["messageArgs"]["by"], "other");
  EXPECT_EQ(inherited["messageArgs"]["owner"], "vw:1");
  EXPECT_EQ(inherited["message"],
            "View2 (vw:2) is broken by vw:1, and a view is drawn with a break or a break-out, not both.");
  expect_refusals(
      "drawing.set_view",
      {{"a cut onto a broken-out view", {{"view", "vw:3"}, {"section", 4}}, bad_argument,
        "drawing_view.section_view_already_cut", {{"name", "View3"}, {"id", "vw:3"}, {"parent", "vw:1"}}, {"vw:3"}},
       {"a broken base view turned isometric", {{"view", "vw:1"}, {"direction", "isometric"}}, bad_argument,
        "drawing_view.isometric_view_drawn_whole", {{"name", "View1"}, {"id", "vw:1"}}, {"vw:1"}}});
  // Two undos are enough because the refusals in between added no steps. The first takes the break
  // off vw:1, the second the break-out off vw:3.
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_TRUE(listed("vw:1")["broken"].is_null());
  EXPECT_TRUE(listed("vw:3")["breakout"].is_null());
}

}  // namespace
}  // namespace kelvo
