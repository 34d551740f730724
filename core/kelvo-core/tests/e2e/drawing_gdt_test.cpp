// Datum symbols and feature control frames driven over the real kelvo-core's WebSocket: what they
// store, what the view geometry works out for them on every read (cells, leader ends, dangling,
// missing datums), the characteristics' grammar and the datum letters refused in their own words
// with nothing changed, one undo step per change and none for a set that changes nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core_runner.hpp"
#include "journal_edits.hpp"

namespace kelvo {
namespace {

using namespace e2e;

const char* const invalid = "INVALID_ARGUMENT";
const char* const unknown = "UNKNOWN_ENTITY";
const char* const schema = "SCHEMA_VALIDATION_FAILED";

class DrawingGdt : public CoreSession {
protected:
  DrawingGdt() { core = std::make_unique<Core>(); }

  void SetUp() override {
    launch();
    result_of("doc.new");
    ok("drawing.create");
    ok("drawing.add_sheet", {{"drawing", "dw:1"}});
    result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
    ok("drawing.place_view", {{"sheet", "sh:1"}});
  }

  // The command's result, after checking it sent the one drawing.changed event naming dw:1.
  json changed(const std::string& command, json args) {
    const json reply = ok(command, std::move(args));
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    EXPECT_EQ(reply["events"][0]["payload"]["drawingId"], "dw:1") << reply;
    return reply["result"];
  }
  json add(json args) {
    args["view"] = "vw:1";
    return changed("drawing.add_gdt", std::move(args));
  }
  json geometry() { return unchanged_result("query.view_geometry", {{"view", "vw:1"}}); }
  // The view's GD&T row of the symbol.
  json row(const std::string& id) {
    const json picture = geometry();
    for (const json& entry : picture["gdt"]) {
      if (entry["id"] == id) return entry;
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  json listed() { return result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["gdt"]; }
};

TEST_F(DrawingGdt, AFrameStoresWhatItSaysAndReadsItsCellsLeadersAndMissingDatumsFresh) {
  const json frame = add({{"characteristic", "position"},
                          {"tolerance", 0.1},
                          {"diameter", true},
                          {"modifier", "mmc"},
                          {"datums", {{{"label", "A"}}, {{"label", "B"}, {"modifier", "mmc"}}}},
                          {"entities", {"vx:1.0", "vx:1.1"}},
                          {"x", 5},
                          {"y", -6.5}});
  EXPECT_EQ(frame, (json{{"id", "gt:1"},
                         {"kind", "frame"},
                         {"entities", {"vx:1.0", "vx:1.1"}},
                         {"x", 5.0},
                         {"y", -6.5},
                         {"label", nullptr},
                         {"characteristic", "position"},
                         {"tolerance", 0.1},
                         {"diameter", true},
                         {"modifier", "mmc"},
                         {"datums", {{{"label", "A"}, {"modifier", "none"}}, {{"label", "B"}, {"modifier", "mmc"}}}},
                         {"view", "vw:1"},
                         {"sheet", "sh:1"},
                         {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Add feature control frame");

  const json picture = geometry();
  ASSERT_EQ(picture["gdt"].size(), 1u);
  const json read = picture["gdt"][0];
  EXPECT_EQ(read["cells"], (json{"\u2316", "\u23000.1\u24C2", "A", "B\u24C2"}));
  EXPECT_EQ(read["missingDatums"], (json{"A", "B"}));
  EXPECT_EQ(read["datums"], (json{{{"label", "A"}, {"modifier", "none"}, {"missing", true}},
                                  {{"label", "B"}, {"modifier", "mmc"}, {"missing", true}}}));
  EXPECT_EQ(read["dangling"], false);
  // Each leader ends where the view draws the corner.
  json corners = json::array();
  for (const json& vertex : picture["vertices"]) {
    if (vertex["id"] == "vx:1.0" || vertex["id"] == "vx:1.1") corners.push_back({{"x", vertex["x"]}, {"y", vertex["y"]}});
  }
  EXPECT_EQ(read["points"], corners);
  EXPECT_EQ(read["x"], 5.0) << "the box stays where it was put";

  const json datum = add({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.2"}}});
  EXPECT_EQ(datum["id"], "gt:2");
  EXPECT_EQ(datum["label"], "A");
  for (const char* unseen : {"characteristic", "tolerance", "diameter", "modifier", "datums"}) {
    EXPECT_TRUE(datum[unseen].is_null()) << unseen;
  }
  EXPECT_EQ(last_step_label(), "Add datum");
  EXPECT_EQ(row("gt:2")["cells"], json{"A"});
  EXPECT_EQ(row("gt:2")["missingDatums"], json::array());
  EXPECT_EQ(row("gt:1")["missingDatums"], json{"B"}) << "datum A exists now";
  const json stored = listed();
  ASSERT_EQ(stored.size(), 2u);
  for (const char* where : {"view", "sheet", "drawing"}) EXPECT_FALSE(stored[0].contains(where)) << where;
  EXPECT_EQ(stored[0]["datums"], frame["datums"]);
  EXPECT_EQ(stored[1]["label"], "A");

  // Re-lettering the datum leaves the frame short of A again; re-sending its letter is no clash.
  changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"label", "C"}});
  EXPECT_EQ(last_step_label(), "Set datum");
  EXPECT_EQ(row("gt:1")["missingDatums"], (json{"A", "B"}));

  // The values a symbol already has: answered with its event, and no step.
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();
  const json same = changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"label", "C"}, {"entities", {"vx:1.2"}}});
  EXPECT_EQ(same["label"], "C");
  EXPECT_EQ(history_steps(), steps);
  EXPECT_EQ(revision(), at);

  EXPECT_EQ(changed("drawing.remove_gdt", {{"gdt", "gt:2"}}), (json{{"gdt", "gt:2"}, {"view", "vw:1"}}));
  EXPECT_EQ(last_step_label(), "Remove datum");
  expect_refusals("drawing.remove_gdt", {{"removed already", {{"gdt", "gt:2"}}, unknown, "entity.unknown_gdt",
                                          {{"id", "gt:2"}}, {"gt:2"}}});
  EXPECT_EQ(add({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.3"}}})["id"], "gt:3") << "never reused";

  // Undo takes the last add off and puts the removed datum back where it was.
  ok("doc.undo");
  ok("doc.undo");
  const json restored = listed();
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[1]["id"], "gt:2");
  EXPECT_EQ(restored[1]["label"], "C");
}

TEST_F(DrawingGdt, ASymbolWhoseCornerLeavesTheModelStaysDanglingUntilReattached) {
  result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(50, 0, 0)}});
  add({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:2.0"}}});
  add({{"characteristic", "flatness"}, {"tolerance", 0.05}, {"entities", {"vx:1.0", "vx:2.1"}}});
  add({{"characteristic", "parallelism"}, {"tolerance", 0.2}, {"datums", {{{"label", "A"}}}}});
  EXPECT_EQ(row("gt:2")["points"].size(), 2u);
  EXPECT_EQ(row("gt:2")["cells"], (json{"\u23E5", "0.05"}));

  ok("doc.delete", {{"entities", {"bd:2"}}});
  const json datum = row("gt:1");
  EXPECT_EQ(datum["dangling"], true);
  EXPECT_EQ(datum["points"], json::array());
  EXPECT_EQ(datum["cells"], json{"A"}) << "it still says everything it said";
  const json frame = row("gt:2");
  EXPECT_EQ(frame["dangling"], true);
  EXPECT_EQ(frame["points"], json::array()) << "not the leader whose corner is still there";
  const json beside = row("gt:3");
  EXPECT_EQ(beside["dangling"], false) << "a frame pointing at nothing is not dangling";
  EXPECT_EQ(beside["points"], json::array());
  EXPECT_EQ(beside["missingDatums"], json::array()) << "a dangling datum still carries its letter";

  changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"entities", {"vx:1.2"}}});
  EXPECT_EQ(row("gt:2")["dangling"], false);
  EXPECT_EQ(row("gt:2")["points"].size(), 1u);
  // An empty list takes a frame's leaders off; on a datum it is refused by the count.
  changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"entities", json::array()}});
  EXPECT_EQ(row("gt:2")["entities"], json::array());
  expect_refusals("drawing.set_gdt", {{"a datum on no corner", {{"gdt", "gt:1"}, {"entities", json::array()}},
                                       invalid, "drawing_gdt.datum_points_exactly_corner", {{"count", 0}}}});
}

TEST_F(DrawingGdt, AddRefusesInTheOrderOfItsArgumentsWithNothingChanged) {
  add({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.0"}}});
  const json list =
      "straightness, flatness, circularity, cylindricity, profile_line, profile_surface, angularity, "
      "perpendicularity, parallelism, position, concentricity, symmetry, circular_runout, total_runout";
  const auto on_view = [](json args) {
    args["view"] = "vw:1";
    return args;
  };
  expect_refusals(
      "drawing.add_gdt",
      {
          {"only a view", on_view({}), invalid, "drawing_gdt.characteristic_required", {{"list", list}}},
          {"no tolerance", on_view({{"characteristic", "flatness"}}), invalid,
           "drawing_gdt.tolerance_required_feature_control", json::object()},
          {"a tolerance on a datum", on_view({{"kind", "datum"}, {"label", "B"}, {"tolerance", 0.1}}), invalid,
           "drawing_gdt.belongs_feature_control_frame", {{"sent", "tolerance"}}},
          {"references on a datum", on_view({{"kind", "datum"}, {"label", "B"}, {"datums", json::array()}}), invalid,
           "drawing_gdt.belongs_feature_control_frame", {{"sent", "datums"}}},
          {"a letter on a frame", on_view({{"label", "A"}, {"characteristic", "flatness"}, {"tolerance", 1}}),
           invalid, "drawing_gdt.label_belongs_datum_feature", json::object()},
          {"the letter I before a corner never made", on_view({{"label", "I"}, {"entities", {"vx:9.0"}}}), invalid,
           "drawing_gdt.label_not_datum_label", json::object(), nullptr, "drawing_gdt.datum_label.hint"},
          {"a lower-case reference",
           on_view({{"characteristic", "position"},
                    {"tolerance", 1},
                    {"datums", {{{"label", "A"}, {"modifier", "mmc"}}, {{"label", "b"}}}}}),
           invalid, "drawing_gdt.reference_label_not_datum_label", json::object(), nullptr,
           "drawing_gdt.datum_label.hint"},
          {"an edge for a corner", on_view({{"entities", {"eg:1.3"}}}), invalid, "drawing_annotation.corner_id",
           {{"id", "eg:1.3"}}, {"eg:1.3"}, "drawing_annotation.corner_id.hint_drawing_gdt"},
          {"no id at all", on_view({{"entities", {"hello"}}}), invalid, "drawing_annotation.corner_id",
           {{"id", "hello"}}, json::array(), "drawing_annotation.corner_id.hint_drawing_gdt"},
          {"a corner of no body", on_view({{"entities", {"vx:9.0"}}}), unknown, "entity.unknown_corner",
           {{"id", "vx:9.0"}}, {"vx:9.0"}, "entity.unknown_corner.hint_3"},
          {"a form tolerance on a datum",
           on_view({{"characteristic", "flatness"}, {"tolerance", 1}, {"datums", {{{"label", "A"}}}}}), invalid,
           "drawing_gdt.form_takes_no_datum", {{"characteristic", "flatness"}}},
          {"an orientation on nothing", on_view({{"characteristic", "angularity"}, {"tolerance", 1}}), invalid,
           "drawing_gdt.needs_datum", {{"characteristic", "angularity"}}},
          {"a round symmetry", on_view({{"characteristic", "symmetry"}, {"tolerance", 1}, {"diameter", true},
                                        {"datums", {{{"label", "A"}}}}, {"modifier", "lmc"}}),
           invalid, "drawing_gdt.zone_never_cylindrical", {{"characteristic", "symmetry"}}},
          {"a datum on two corners", on_view({{"kind", "datum"}, {"label", "B"}, {"entities", {"vx:1.0", "vx:1.1"}}}),
           invalid, "drawing_gdt.datum_points_exactly_corner", {{"count", 2}}},
          {"a datum without a letter", on_view({{"kind", "datum"}, {"entities", {"vx:1.0"}}}), invalid,
           "drawing_gdt.label_required", json::object(), nullptr, "drawing_gdt.datum_label.hint"},
          {"a second datum A", on_view({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.4"}}}), invalid,
           "drawing_gdt.datum_already_drawing", {{"label", "A"}, {"id", "gt:1"}}, {"gt:1"}},
          {"a sheet for a view", {{"view", "sh:1"}}, invalid, "drawing_refusal.view_id", {{"view", "sh:1"}}, {"sh:1"}},
          {"a view never made", {{"view", "vw:9"}}, unknown, "entity.unknown_view", {{"id", "vw:9"}}, {"vw:9"}},
          {"a zone of nothing", on_view({{"characteristic", "flatness"}, {"tolerance", 0}}), schema},
          {"a kind outside the two", on_view({{"kind", "note"}}), schema},
          {"four references", on_view({{"characteristic", "position"}, {"tolerance", 1},
                                       {"datums", {{{"label", "A"}}, {{"label", "B"}}, {{"label", "C"}}, {{"label", "D"}}}}}),
           schema},
          {"a reference without a letter", on_view({{"characteristic", "position"}, {"tolerance", 1},
                                                    {"datums", {{{"modifier", "mmc"}}}}}),
           schema},
          {"a preview", on_view({{"preview", true}}), schema},
      });
  // The sentences as they read.
  EXPECT_EQ(error_of("drawing.add_gdt", on_view({{"characteristic", "flatness"}, {"tolerance", 1},
                                                  {"datums", {{{"label", "A"}}}}}))["message"],
            "A flatness tolerance is a FORM tolerance and takes no datum reference.");
  EXPECT_EQ(error_of("drawing.add_gdt", on_view({{"characteristic", "angularity"}, {"tolerance", 1}}))["message"],
            "An angularity tolerance needs a datum reference - it states a relationship.");
  EXPECT_EQ(error_of("drawing.add_gdt", on_view({{"characteristic", "angularity"}, {"tolerance", 1}}))["hint"],
            "Orientation, runout, concentricity and symmetry are relative to a datum: send `datums` naming at least "
            "one, e.g. [{\"label\": \"A\"}]. A datum symbol with that letter need not exist yet - query.view_geometry "
            "reports it missing until it does.");
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(DrawingGdt, SetJudgesTheRecordItWouldProduceAndTurnsKindsOnlyWithWhatTheNewKindNeeds) {
  add({{"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.0"}}});
  add({{"characteristic", "position"},
       {"tolerance", 0.2},
       {"diameter", true},
       {"modifier", "lmc"},
       {"datums", {{{"label", "A"}}, {{"label", "B"}}}}});
  expect_refusals(
      "drawing.set_gdt",
      {
          {"only the symbol", {{"gdt", "gt:2"}}, invalid, "drawing_gdt.nothing_change_send_least", json::object()},
          {"only a group", {{"gdt", "gt:2"}, {"group", "g"}}, invalid, "drawing_gdt.nothing_change_send_least"},
          {"a view for a symbol", {{"gdt", "vw:1"}}, invalid, "drawing_gdt.gd_t_symbol_id", {{"id", "vw:1"}},
           {"vw:1"}},
          {"a symbol never made", {{"gdt", "gt:9"}, {"x", 1}}, unknown, "entity.unknown_gdt", {{"id", "gt:9"}},
           {"gt:9"}},
          {"a form characteristic over stored datums", {{"gdt", "gt:2"}, {"characteristic", "flatness"}}, invalid,
           "drawing_gdt.zone_never_cylindrical", {{"characteristic", "flatness"}}},
          {"the same without the zone",
           {{"gdt", "gt:2"}, {"characteristic", "flatness"}, {"diameter", false}, {"modifier", "none"}}, invalid,
           "drawing_gdt.form_takes_no_datum", {{"characteristic", "flatness"}}},
          {"a datum into a frame without its tolerance", {{"gdt", "gt:1"}, {"kind", "frame"}, {"characteristic", "flatness"}},
           invalid, "drawing_gdt.turning_datum_into_feature", json::object()},
          {"a frame into a datum without a letter", {{"gdt", "gt:2"}, {"kind", "datum"}, {"entities", {"vx:1.5"}}},
           invalid, "drawing_gdt.label_required", json::object(), nullptr, "drawing_gdt.datum_label.hint"},
          {"a frame into a datum on no corner", {{"gdt", "gt:2"}, {"kind", "datum"}, {"label", "D"}}, invalid,
           "drawing_gdt.datum_points_exactly_corner", {{"count", 0}}},
          {"the frame's letter", {{"gdt", "gt:2"}, {"label", "C"}}, invalid,
           "drawing_gdt.label_belongs_datum_feature"},
          {"a missing gdt", {{"x", 1}}, schema},
      });

  const json flat = changed("drawing.set_gdt", {{"gdt", "gt:2"},
                                                {"characteristic", "flatness"},
                                                {"diameter", false},
                                                {"modifier", "none"},
                                                {"datums", json::array()}});
  EXPECT_EQ(flat["datums"], json::array());
  EXPECT_EQ(last_step_label(), "Set feature control frame");
  EXPECT_EQ(row("gt:2")["cells"], (json{"\u23E5", "0.2"}));

  const json datum = changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"kind", "datum"}, {"label", "D"}, {"entities", {"vx:1.5"}}});
  EXPECT_EQ(datum["kind"], "datum");
  EXPECT_EQ(last_step_label(), "Set datum");
  const json back = changed("drawing.set_gdt",
                            {{"gdt", "gt:2"}, {"kind", "frame"}, {"characteristic", "total_runout"}, {"tolerance", 0.03},
                             {"datums", {{{"label", "A"}}}}});
  EXPECT_TRUE(back["label"].is_null());
  EXPECT_EQ(back["entities"], json{"vx:1.5"});
  EXPECT_EQ(row("gt:2")["cells"], (json{"\u2330", "0.03", "A"}));

  // Two changes under one group token are one undo step.
  const std::size_t steps = history_steps();
  const json placed = listed()[1]["x"];
  changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"x", 40}, {"group", "drag"}});
  changed("drawing.set_gdt", {{"gdt", "gt:2"}, {"x", 45}, {"group", "drag"}});
  EXPECT_EQ(history_steps(), steps + 1);
  ok("doc.undo");
  EXPECT_EQ(listed()[1]["x"], placed);
}

TEST_F(DrawingGdt, AFlatPatternViewCarriesNoSymbolOfEitherKind) {
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 200}}}, {"end", {{"x", 60}, {"y", 230}}}}}}});
  const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  ok("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", plate}, {"x", 150}});
  for (const json& args : {json{{"view", "vw:2"}, {"kind", "datum"}, {"label", "A"}},
                           json{{"view", "vw:2"}, {"characteristic", "flatness"}, {"tolerance", 1}}}) {
    expect_refusals("drawing.add_gdt", {{"a flat pattern", args, invalid, "drawing_flat_view.carries_no",
                                         {{"name", "View2"}, {"id", "vw:2"}, {"what", "feature_control_frame"}},
                                         {"vw:2"}}});
  }
}

// A replayed symbol whose corner the model no longer makes is refused, as a live call would be, and
// the recovery goes on past it.
TEST_F(DrawingGdt, ARecoveryRefusesASymbolWhoseCornerIsGoneAndReplaysTheRest) {
  TempDir files;
  const fs::path journal = files / "journal";
  fs::path recording;
  {
    Core lost;
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    ok(*on_lost, "doc.new");
    ok(*on_lost, "drawing.create");
    ok(*on_lost, "drawing.add_sheet", {{"drawing", "dw:1"}});
    ok(*on_lost, "body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
    ok(*on_lost, "drawing.place_view", {{"sheet", "sh:1"}});
    ok(*on_lost, "drawing.add_gdt", {{"view", "vw:1"}, {"kind", "datum"}, {"label", "A"}, {"entities", {"vx:1.0"}}});
    ok(*on_lost, "drawing.add_gdt",
       {{"view", "vw:1"}, {"characteristic", "parallelism"}, {"tolerance", 0.1}, {"datums", {{{"label", "A"}}}}});
    ASSERT_EQ(lost.journals().size(), 1u);
    ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
    lost.finish();
    fs::create_directories(journal);
    recording = journal / lost.journals()[0].filename();
    // The box is left out of the recording, so the replayed datum names a corner of no body.
    test::write_text(recording, test::journal_without(test::read_text(lost.journals()[0]), "\"body.box\""));
  }
  start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}});
  ok("doc.recover", {{"path", recording.string()}});
  const json recovered = result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["gdt"];
  ASSERT_EQ(recovered.size(), 1u) << recovered;
  EXPECT_EQ(recovered[0]["characteristic"], "parallelism");
  EXPECT_EQ(row(recovered[0]["id"])["missingDatums"], json{"A"});
}

}  // namespace
}  // namespace kelvo
