// Sketches, renaming and display state on the real kelvo-core over its WebSocket: sketch.new on
// each kind of support with its reply, event and undo step, query.sketch of what it made, and the
// refusals of all five commands with their codes and texts, after which nothing has changed.
#include <gtest/gtest.h>

#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test drives a core that SetUp has just started with no document open, so a test that needs
// one begins with doc.new. A request goes out through ok, error_of or ask: the first is for calls
// that must succeed, the second for refusals, and ask for a reply that may be either. IDs are
// handed out in order, so a test can name sk:1 or bd:1 before reading any reply. The refusal tests
// compare history_steps, the next ID or the display state afterwards to show that a refused call
// left nothing behind.
class SketchCommands : public CoreSession {
protected:
  // No doc.new here, because one test asks what the commands answer while no document is open.
  // Opening one in the fixture would turn its NO_DOCUMENT answers into something else.
  void SetUp() override { start(); }
};

TEST_F(SketchCommands, TheCommandListShowsTheSupportArguments) {
  const json listed = ok("query.commands", {{"filter", "sketch.new"}})["result"];
  // ASSERT rather than EXPECT, since the next line reads element 0 and must not run on an empty
  // list. The size of 1 also shows that the filter leaves out the other commands.
  ASSERT_EQ(listed["commands"].size(), 1u) << listed;
  // Both this and properties are references into listed, which owns the whole tree, so listed has
  // to stay alive and unmodified while they are read.
  const json& schema = listed["commands"][0]["schema"];
  const json& properties = schema["properties"];
  // JSON arrays compare element by element, so the order XY, XZ, YZ is part of what is checked.
  EXPECT_EQ(properties["plane"]["enum"], json::array({"XY", "XZ", "YZ"}));
  for (const char* name : {"face", "constructionPlane", "name", "group", "expressions"}) {
    EXPECT_TRUE(properties.contains(name)) << name;
  }
  EXPECT_FALSE(properties.contains("preview"));
  // The schema marks no argument as required, so a call with no support at all gets past it and is
  // refused by the command itself, with sketch.support_none_given in RefusedSketchesTakeNoNumber.
  EXPECT_FALSE(schema.contains("required"));
}

TEST_F(SketchCommands, EveryCommandNeedsAnOpenDocument) {
  // The arguments are well formed for each command, so the absent document is what the refusal is
  // about. The IDs name nothing that exists, and the answer must still be NO_DOCUMENT, not
  // UNKNOWN_ENTITY.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"sketch.new", {{"plane", "XY"}}},
           {"query.sketch", {{"sketchId", "sk:1"}}},
           {"doc.rename", {{"entity", "sk:1"}, {"name", "A"}}},
           {"doc.set_visible", {{"entities", {"sk:1"}}, {"visible", false}}},
           {"doc.set_opacity", {{"entities", {"bd:1"}}, {"opacity", 0.5}}}}) {
    const json error = error_of(command, args);
    EXPECT_EQ(error["code"], "NO_DOCUMENT") << command;
    EXPECT_EQ(error["messageId"], "doc.none_open") << command;
  }
}

TEST_F(SketchCommands, SketchesOnBasePlanesAnswerTheirFrameAndUndoAway) {
  ok("doc.new");
  const json first = ok("sketch.new", {{"plane", "XY"}});
  // The whole result is compared, so an extra key fails too: a sketch on a base plane answers
  // without the face and supportIssue keys that a sketch on a face has.
  EXPECT_EQ(first["result"], json({{"sketchId", "sk:1"},
                                   {"name", "Sketch1"},
                                   {"plane", "XY"},
                                   {"frame",
                                    {{"origin", xyz(0, 0, 0)},
                                     {"xAxis", xyz(1, 0, 0)},
                                     {"yAxis", xyz(0, 1, 0)},
                                     {"normal", xyz(0, 0, 1)}}}}));
  EXPECT_EQ(first["events"], json::array({{{"type", "sketch.changed"}, {"payload", {{"documentId", "doc:1"}, {"sketchId", "sk:1"}}}}}));

  const json described = ok("query.sketch", {{"sketchId", "sk:1"}})["result"];
  // A further page would be announced by this key, so its absence means that the curves are
  // complete. Absence is tested with contains because operator[] on a const json has to find its
  // key.
  EXPECT_FALSE(described.contains("nextCurveIndex"));
  EXPECT_FALSE(described.contains("supportIssue"));
  // Compared field by field, so query.sketch may hold more than is listed here. dof and
  // conflicting are null, not 0 and an empty array, because no solve has been stored for this
  // sketch yet; after a solve they hold a number and an array.
  for (const auto& [field, value] : std::vector<std::pair<std::string, json>>{
           {"name", "Sketch1"}, {"units", "mm"}, {"angleUnits", "degrees"}, {"curves", json::array()},
           {"curveTotal", 0}, {"constraints", json::array()}, {"constraintTotal", 0}, {"solverAvailable", true},
           {"dof", nullptr}, {"conflicting", nullptr}, {"firstConsumer", nullptr}, {"editedAfterConsumer", false},
           {"plane", "XY"}}) {
    EXPECT_EQ(described[field], value) << field;
  }

  const json undone = ok("doc.undo");
  EXPECT_EQ(undone["result"]["command"], "sketch.new");
  // Undoing the creation removes the sketch itself, so its old ID must be as unknown as one that
  // was never given out.
  const json gone = error_of("query.sketch", {{"sketchId", "sk:1"}});
  EXPECT_EQ(gone["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(gone["messageId"], "entity.unknown_sketch");

  const json side = ok("sketch.new", {{"plane", "XZ"}, {"name", "Side"}})["result"];
  EXPECT_EQ(side["name"], "Side");
  // XZ looks along -Y because the frame is right-handed: x (1,0,0) crossed with y (0,0,1) gives
  // (0,-1,0). A normal of +Y would mirror what is drawn on the plane.
  EXPECT_EQ(side["frame"]["normal"], xyz(0, -1, 0));
  EXPECT_EQ(side["frame"]["yAxis"], xyz(0, 0, 1));
  // A name is a label: the same one twice gives two sketches; an empty one is no name.
  const json twin = ok("sketch.new", {{"plane", "YZ"}, {"name", "Side"}})["result"];
  EXPECT_EQ(twin["name"], "Side");
  EXPECT_NE(twin["sketchId"], side["sketchId"]);
  const json unnamed = ok("sketch.new", {{"plane", "YZ"}, {"name", ""}})["result"];
  // The default name takes its number from the ID: for sk:3, substr(3) drops the three characters
  // of "sk:" and the name must be Sketch3. The ID is read from the reply, so the test does not
  // depend on whether the undo above freed a number.
  EXPECT_EQ(unnamed["name"], "Sketch" + unnamed["sketchId"].get<std::string>().substr(3));
}

TEST_F(SketchCommands, RefusedSketchesTakeNoNumber) {
  ok("doc.new");
  // One refused call: the arguments, then the code, message ID and full English text that it must
  // answer with.
  struct Case {
    json args;
    std::string code, message_id, message;
  };
  // An empty argument list has to be written json::object(), because {} would make a JSON null.
  // The first number of a face ID is its body's: fc:4.1 is refused for the missing bd:4, before
  // the face itself is looked for. An ID of the wrong kind, such as bd:1 for a face, is an invalid
  // argument and not an unknown entity.
  const std::vector<Case> cases = {
      {json::object(), "INVALID_ARGUMENT", "sketch.support_none_given",
       "A sketch needs something to sit on, and none was given."},
      {{{"plane", "XY"}, {"constructionPlane", "pl:1"}}, "INVALID_ARGUMENT", "sketch.support_more_than_one",
       "A sketch sits on exactly one thing, and more than one was given."},
      {{{"constructionPlane", "fc:1.2"}}, "INVALID_ARGUMENT", "sketch.construction_plane_id",
       "\"fc:1.2\" is not a construction plane ID."},
      {{{"constructionPlane", "pl:7"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_plane",
       "No construction plane pl:7 exists in this document."},
      {{{"face", "fc:4.1"}}, "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:4 exists in this document."},
      {{{"face", "bd:1"}}, "INVALID_ARGUMENT", "id_text.not_face", "\"bd:1\" is not a face ID."},
  };
  for (const Case& c : cases) {
    // The arguments are streamed into each failure message below, since a line number alone would
    // not tell which case of the table failed.
    const json error = error_of("sketch.new", c.args);
    EXPECT_EQ(error["code"], c.code) << c.args;
    EXPECT_EQ(error["messageId"], c.message_id) << c.args;
    EXPECT_EQ(error["message"], c.message) << c.args;
  }
  EXPECT_EQ(error_of("sketch.new", json::object())["hint"],
            "Pass exactly one of plane (XY, XZ or YZ), face (e.g. \"fc:1.5\") or constructionPlane (e.g. \"pl:1\").");
  // The enum is case-sensitive, so "xy" is stopped by the schema and does not reach the command's
  // own checks.
  EXPECT_EQ(error_of("sketch.new", {{"plane", "xy"}})["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(history_steps(), 0u);
  // Eight calls have been refused by now, six from the table and two after it. The first accepted
  // sketch still gets sk:1, so a refusal must not advance the counter.
  EXPECT_EQ(ok("sketch.new", {{"plane", "XY"}})["result"]["sketchId"], "sk:1");
}

TEST_F(SketchCommands, FacesCarryTheirPlaneAndCurvedOnesAreRefused) {
  ok("doc.new");
  const json box = ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}})["result"];
  int tops = 0;
  // Every face of the box must be accepted as a support, whichever way it points. The order of
  // faceIds is not assumed; the top is recognised by its normal.
  for (const json& face : box["faceIds"]) {
    const json sketch = ok("sketch.new", {{"face", face}})["result"];
    EXPECT_EQ(sketch["face"], face);
    // The key is there and null for a face that still supports its sketch, whereas a sketch on a
    // base plane has no such key.
    EXPECT_EQ(sketch["supportIssue"], nullptr);
    if (sketch["frame"]["normal"] == xyz(0, 0, 1)) {
      // Counted because the checks in this branch would be skipped without a word if no face had
      // this normal. The total must come to exactly 1.
      ++tops;
      // The plane's point nearest the world origin, not the face's centre.
      EXPECT_EQ(sketch["frame"]["origin"], xyz(0, 0, 30));
      EXPECT_EQ(sketch["frame"]["xAxis"], xyz(1, 0, 0));
      EXPECT_EQ(sketch["frame"]["yAxis"], xyz(0, 1, 0));
    }
    if (sketch["frame"]["normal"] == xyz(0, 0, -1)) {
      // Facing down, x turns round so that y can stay (0,1,0): the normal (0,0,-1) crossed with x
      // (-1,0,0) gives (0,1,0).
      EXPECT_EQ(sketch["frame"]["xAxis"], xyz(-1, 0, 0));
    }
  }
  EXPECT_EQ(tops, 1);

  const json cylinder = ok("body.cylinder", {{"radius", 2}, {"height", 5}})["result"];
  int curved = 0;
  for (const json& face : cylinder["faceIds"]) {
    // ask hands back the whole reply, whether accepted or refused, because the flat ends of the
    // cylinder are valid supports and its side is not.
    const json reply = ask("sketch.new", {{"face", face}});
    if (reply["ok"] == true) continue;
    ++curved;
    const json& error = reply["error"];
    EXPECT_EQ(error["messageId"], "sketch.support_face_not_flat");
    EXPECT_EQ(error["message"], "Face " + face.get<std::string>() + " is a cylinder.");
    // The surface kind is itself a message with its own ID inside the arguments, not the bare
    // English word that appears in the text.
    EXPECT_EQ(error["messageArgs"]["surface"]["messageId"], "surface_kind.cylinder");
    EXPECT_EQ(error["hintId"], "support_curved_face.sketch_new");
    EXPECT_EQ(error["hint"], "A sketch needs a planar face; pick a flat one, or sketch on a base plane.");
  }
  // Exactly one face is refused, so the flat ends went through, and the checks in the loop ran at
  // least once.
  EXPECT_EQ(curved, 1);
}

TEST_F(SketchCommands, QuerySketchRefusesWhatNamesNoSketch) {
  ok("doc.new");
  ok("sketch.new", {{"plane", "XY"}});
  // IDs are matched in their exact spelling: sk:01 is not another way to write sk:1, though the
  // number would be the same.
  EXPECT_EQ(error_of("query.sketch", {{"sketchId", "sk:01"}})["messageId"], "entity.unknown_sketch");
  EXPECT_EQ(error_of("query.sketch", {{"sketchId", "sk:1"}, {"limit", 0}})["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(error_of("query.sketch", {{"sketchId", "sk:1"}, {"start", -1}})["code"], "SCHEMA_VALIDATION_FAILED");
  // A start past the end is no error, unlike a negative one. With no curves in the sketch, start
  // 1000 gives an empty page and no index to go on from.
  const json empty_page = ok("query.sketch", {{"sketchId", "sk:1"}, {"start", 1000}})["result"];
  EXPECT_EQ(empty_page["curves"], json::array());
  EXPECT_FALSE(empty_page.contains("nextConstraintIndex"));
}

TEST_F(SketchCommands, RenamingIsOneUndoableStepAndANoOpIsNone) {
  ok("doc.new");
  ok("sketch.new", {{"plane", "XY"}});
  // Read after the sketch exists, so the comparisons below count the renames alone.
  const std::size_t before = history_steps();
  const json renamed = ok("doc.rename", {{"entity", "sk:1"}, {"name", "Base"}});
  EXPECT_EQ(renamed["result"], json({{"entity", "sk:1"}, {"name", "Base"}, {"changed", true}}));
  EXPECT_EQ(renamed["events"],
            json::array({{{"type", "entity.renamed"}, {"payload", {{"documentId", "doc:1"}, {"entityId", "sk:1"}, {"name", "Base"}}}}}));
  EXPECT_EQ(history_steps(), before + 1);
  // The step's label keeps both names, the old one included, so the rename must build it before
  // the old name is overwritten.
  EXPECT_EQ(ok("query.history")["result"]["steps"].back()["label"], "Rename Sketch1 to Base");

  // The same name again is accepted and does nothing: changed is false, the reply has no events
  // key at all, and no step is added.
  const json again = ok("doc.rename", {{"entity", "sk:1"}, {"name", "Base"}});
  EXPECT_EQ(again["result"]["changed"], false);
  EXPECT_FALSE(again.contains("events"));
  EXPECT_EQ(history_steps(), before + 1);
  // Names are compared and stored exactly as given. " base" differs from "Base" by a space and a
  // capital, so it counts as a change, and the leading space is kept.
  EXPECT_EQ(ok("doc.rename", {{"entity", "sk:1"}, {"name", " base"}})["result"]["changed"], true);
  EXPECT_EQ(ok("query.sketch", {{"sketchId", "sk:1"}})["result"]["name"], " base");

  const json undone = ok("doc.undo");
  // Undo announces itself with the same event type as the rename, carrying the name that is back
  // in force: " base" goes and "Base" returns.
  EXPECT_EQ(undone["events"],
            json::array({{{"type", "entity.renamed"}, {"payload", {{"documentId", "doc:1"}, {"entityId", "sk:1"}, {"name", "Base"}}}}}));
}

TEST_F(SketchCommands, RenameRefusalsNameTheEntityThenTheName) {
  ok("doc.new");
  ok("sketch.new", {{"plane", "XY"}});
  struct Case {
    json args;
    std::string code, message_id, message;
  };
  // The limit is 120, counted in UTF-8 bytes although the text says characters, so 121 letters a
  // are one too many. A kind that cannot be renamed is refused as a kind, whether or not the
  // entity exists: nothing here creates oc:1, and the answer still speaks of occurrences.
  const std::vector<Case> cases = {
      {{{"entity", "sk:1"}, {"name", std::string(121, 'a')}}, "INVALID_ARGUMENT", "sketch.name_characters_long",
       "`name` is 121 characters long."},
      // 61 two-byte letters are 122 bytes.
      {{{"entity", "sk:1"}, {"name", [] { std::string s; for (int i = 0; i < 61; ++i) s += "\u00e9"; return s; }()}},
       "INVALID_ARGUMENT", "sketch.name_characters_long", "`name` is 122 characters long."},
      {{{"entity", "sk:1"}, {"name", "a\tb"}}, "INVALID_ARGUMENT", "sketch.name_display_name_person",
       "`name` is not a display name a person could read."},
      {{{"entity", "sk:1"}, {"name", "   "}}, "INVALID_ARGUMENT", "sketch.name_display_name_person",
       "`name` is not a display name a person could read."},
      {{{"entity", "dp:7"}, {"name", "Floor"}}, "INVALID_ARGUMENT", "sketch.base_plane_named_axes",
       "dp:7 is a base plane, which is named for the axes it lies in."},
      {{{"entity", "oc:1"}, {"name", "Floor"}}, "INVALID_ARGUMENT", "sketch.kind_no_name",
       "oc:1 is an occurrence, which has no name of its own."},
      {{{"entity", "doc:1"}, {"name", "Floor"}}, "INVALID_ARGUMENT", "sketch.document_named_file_doc",
       "doc:1 is a document. It is named by its file - doc.save and doc.open give it the file's name - and doc.rename "
       "cannot change it."},
      {{{"entity", "floor"}, {"name", "Floor"}}, "INVALID_ARGUMENT", "metadata.entity_not_entity_id",
       "`entity` is floor, which is not an entity ID."},
      // The entity is checked before the name.
      {{{"entity", "sk:9"}, {"name", ""}}, "UNKNOWN_ENTITY", "entity.unknown_sketch",
       "No sketch sk:9 exists in this document."},
  };
  for (const Case& c : cases) {
    const json error = error_of("doc.rename", c.args);
    EXPECT_EQ(error["code"], c.code) << c.args;
    EXPECT_EQ(error["messageId"], c.message_id) << c.args;
    EXPECT_EQ(error["message"], c.message) << c.args;
  }
  EXPECT_EQ(error_of("doc.rename", {{"entity", "bd:9"}, {"name", "A"}})["hintId"], "entity.unknown_body.hint_requery");
  // The longest names that are accepted: 120 one-byte letters here, and below 60 two-byte letters,
  // which are also 120 bytes.
  EXPECT_EQ(ok("doc.rename", {{"entity", "sk:1"}, {"name", std::string(120, 'a')}})["result"]["changed"], true);
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00e9";
  EXPECT_EQ(ok("doc.rename", {{"entity", "sk:1"}, {"name", sixty}})["result"]["name"], sixty);
}

TEST_F(SketchCommands, VisibilityIsSetWholeOrNotAtAllAndRecordsNoStep) {
  ok("doc.new");
  ok("sketch.new", {{"plane", "XY"}});
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const std::size_t steps = history_steps();
  // Base planes start hidden.
  EXPECT_EQ(ok("doc.set_visible", {{"entities", {"dp:1"}}, {"visible", true}})["result"]["changed"],
            json::array({"dp:1"}));
  // The changed list keeps the order of the request, sk:1 before dp:1; sorted by ID it would be
  // the other way round.
  const json hidden = ok("doc.set_visible", {{"entities", {"sk:1", "dp:1"}}, {"visible", false}});
  EXPECT_EQ(hidden["result"]["changed"], json::array({"sk:1", "dp:1"}));
  EXPECT_EQ(hidden["events"], json::array({{{"type", "visibility.changed"},
                                            {"payload", {{"documentId", "doc:1"}, {"entityIds", {"sk:1", "dp:1"}}, {"visible", false}}}}}));
  const json repeated = ok("doc.set_visible", {{"entities", {"sk:1", "dp:1"}}, {"visible", false}});
  // A repeat changes nothing and still sends its one event, unlike a rename to the same name,
  // which sends none.
  EXPECT_EQ(repeated["result"]["changed"], json::array());
  EXPECT_EQ(repeated["events"].size(), 1u);
  EXPECT_EQ(history_steps(), steps);

  struct Case {
    json entities;
    std::string code, message_id, message;
  };
  // Braces round plain strings make a JSON array, also for a single one, so each first member is
  // an entity list. In the bd:1, sk:9 case the first entry is valid and the second is not, which
  // is where a half-applied call would show.
  const std::vector<Case> cases = {
      {{"bd:1", "bd:1"}, "INVALID_ARGUMENT", "sketch.entities_names_twice", "`entities` names bd:1 twice."},
      {{"fc:1.2"}, "INVALID_ARGUMENT", "sketch.kind_no_visibility", "fc:1.2 is a face, which has no visibility of its own."},
      {{"dp:4"}, "UNKNOWN_ENTITY", "sketch.base_plane", "There is no base plane dp:4."},
      {{"bd:1", "sk:9"}, "UNKNOWN_ENTITY", "entity.unknown_sketch", "No sketch sk:9 exists in this document."},
      {{"sk:1", "box"}, "INVALID_ARGUMENT", "sketch.entities_contains_entity_id",
       "`entities` contains box, which is not an entity ID."},
  };
  for (const Case& c : cases) {
    // Each refused call asks for visible false. Had one of them hidden bd:1 before failing, the
    // last call of this test would find it hidden already and answer with an empty changed list.
    const json error = error_of("doc.set_visible", {{"entities", c.entities}, {"visible", false}});
    EXPECT_EQ(error["code"], c.code) << c.entities;
    EXPECT_EQ(error["messageId"], c.message_id) << c.entities;
    EXPECT_EQ(error["message"], c.message) << c.entities;
  }
  // bd:1 came first in refused calls, and is still shown.
  EXPECT_EQ(ok("doc.set_visible", {{"entities", {"bd:1"}}, {"visible", false}})["result"]["changed"],
            json::array({"bd:1"}));
}

TEST_F(SketchCommands, OpacityIsForBodiesOnly) {
  ok("doc.new");
  ok("sketch.new", {{"plane", "XY"}});
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const std::size_t steps = history_steps();
  const json faded = ok("doc.set_opacity", {{"entities", {"bd:1"}}, {"opacity", 0.5}});
  EXPECT_EQ(faded["result"], json({{"entities", {"bd:1"}}, {"opacity", 0.5}, {"changed", {"bd:1"}}}));
  EXPECT_EQ(faded["events"], json::array({{{"type", "opacity.changed"},
                                           {"payload", {{"documentId", "doc:1"}, {"entityIds", {"bd:1"}}, {"opacity", 0.5}}}}}));
  EXPECT_EQ(ok("doc.set_opacity", {{"entities", {"bd:1"}}, {"opacity", 0.5}})["result"]["changed"], json::array());
  // Neither the fade nor its repeat is a history step, so doc.undo will not take an opacity back.
  EXPECT_EQ(history_steps(), steps);

  const json sketch = error_of("doc.set_opacity", {{"entities", {"sk:1"}}, {"opacity", 0.5}});
  EXPECT_EQ(sketch["messageId"], "sketch.kind_no_opacity");
  EXPECT_EQ(sketch["message"], "sk:1 is a sketch, which has no opacity of its own.");
  // The duplicate refusal has a hint of its own for this command, hence hint_2.
  const json twice = error_of("doc.set_opacity", {{"entities", {"bd:1", "bd:1"}}, {"opacity", 1}});
  EXPECT_EQ(twice["hintId"], "sketch.entities_names_twice.hint_2");
  EXPECT_EQ(error_of("doc.set_opacity", {{"entities", {"bd:9"}}, {"opacity", 1}})["hintId"],
            "entity.unknown_body.hint_requery");
  // 0 is refused along with the values beyond the range, so a body cannot be faded out completely
  // by its opacity; hiding it is doc.set_visible's work.
  for (const double opacity : {0.0, -0.5, 1.5}) {
    EXPECT_EQ(error_of("doc.set_opacity", {{"entities", {"bd:1"}}, {"opacity", opacity}})["code"],
              "SCHEMA_VALIDATION_FAILED")
        << opacity;
  }
}

// Undo and redo pass the display commands by, so a body whose creation is undone comes back as it
// was last shown and faded, whether it comes back by redo or by a move through the history.
TEST_F(SketchCommands, ABodyUndoneAndRedoneKeepsItsDisplayState) {
  ok("doc.new");
  // Two boxes, so that step 1 is a state with bd:1 and without bd:2, which doc.set_step can go
  // back to below.
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  ok("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", {{"x", 5}, {"y", 0}, {"z", 0}}}});
  // These two calls record no step, so the last step is still the creation of bd:2, and that is
  // what doc.undo takes back below.
  ok("doc.set_visible", {{"entities", {"bd:2"}}, {"visible", false}});
  ok("doc.set_opacity", {{"entities", {"bd:2"}}, {"opacity", 0.25}});
  // Looks bd:2 up in the tree, two levels deep: folders, then their rows. It gives [visible,
  // opacity], or null when there is no such row, which is how the test sees that the body is gone.
  const auto shown = [&] {
    const json bodies = ok("query.tree", {{"depth", 2}})["result"]["tree"]["children"];
    for (const json& folder : bodies) {
      // A folder may come without children; value then supplies an empty array, where operator[]
      // on a const json would need the key to be there.
      for (const json& row : folder.value("children", json::array())) {
        if (row["id"] == "bd:2") return json{row["visible"], row["opacity"]};
      }
    }
    return json();
  };
  ASSERT_EQ(shown(), json({false, 0.25}));
  // Two routes away and back: undo then redo, and step 1 then step 2. Each ends where it began, so
  // the second starts from the same state as the first. The first element spells out its type
  // because the range-for cannot deduce one from bare braces.
  for (const std::vector<std::pair<std::string, json>>& moves :
       {std::vector<std::pair<std::string, json>>{{"doc.undo", json::object()}, {"doc.redo", json::object()}},
        {{"doc.set_step", {{"step", 1}}}, {"doc.set_step", {{"step", 2}}}}}) {
    ok(moves[0].first, moves[0].second);
    EXPECT_EQ(shown(), json()) << moves[0].first;
    ok(moves[1].first, moves[1].second);
    EXPECT_EQ(shown(), json({false, 0.25})) << moves[1].first;
  }
}

}  // namespace
}  // namespace kelvo
