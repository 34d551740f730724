// The draft feature and the reads that judge a finished part, end to end on the real kelvo-core:
// a cube's walls drafted, read back against a pull and undone; refusals that leave the document as
// it was; wall thickness of a box and a sheet; the build-volume plan of boxes and a mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Gives every test its own core with one new document, which is why the tests can spell out ids
// such as bd:1 and ft:2: numbering starts afresh each time. The helpers only build arguments and
// read replies. A typical test makes a box, finds its faces by how they lean instead of by index,
// drafts them and reads the angles back through the same query.
class DesignAnalysis : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  std::string box(double width, double depth, double height, json origin = xyz(0, 0, 0)) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
  }
  // One row per face. The pull is passed on as given, without being brought to unit length, so a
  // test can also send a longer or reversed one.
  json drafts(const std::string& body, const json& pull) {
    return result_of("query.draft", {{"bodyId", body}, {"pull", pull}})["faces"];
  }
  // The faces whose lean against +Z reads `angle` (within 1e-9).
  std::vector<std::string> faces_leaning(const std::string& body, double angle) {
    // For a pull along +Z the sign tells which way a face looks: a cube's bottom reads 90, its
    // upright walls 0 and its top -90. A wall that widens the part upwards reads positive. The &&
    // tests "defined" first, so the angle of a face without one is never converted to a number.
    // Only the minimum is compared, and the ids keep the order of the reply.
    std::vector<std::string> found;
    for (const json& row : drafts(body, xyz(0, 0, 1))) {
      if (row["defined"] == true && std::abs(row["minAngle"].get<double>() - angle) < 1e-9) found.push_back(row["id"]);
    }
    return found;
  }
  // Every wall gets the same angle; a test that needs a mixture changes single entries afterwards.
  // An empty list gives an empty JSON array, not null.
  static json walls_at(const std::vector<std::string>& walls, double angle) {
    json faces = json::array();
    for (const std::string& wall : walls) faces.push_back({{"face", wall}, {"angle", angle}});
    return faces;
  }
  // XY lies at z = 0, the underside of the boxes drafted here, so their bottom section is the one
  // that stays fixed while the walls lean about it.
  static json about_xy(json faces) { return {{"faces", std::move(faces)}, {"neutralPlane", {{"plane", "XY"}}}}; }
  static double extent(const json& box, const char* axis) {
    return box["max"][axis].get<double>() - box["min"][axis].get<double>();
  }
};

TEST_F(DesignAnalysis, DraftTheWallsOfACubeReadThemBackAndUndo) {
  box(10, 10, 10);
  const std::vector<std::string> walls = faces_leaning("bd:1", 0);
  // Fatal on purpose: the draft and the count of drafted faces below mean nothing unless exactly
  // the four upright walls were found.
  ASSERT_EQ(walls.size(), 4u);
  const json reply = ok("feature.draft", about_xy(walls_at(walls, 5)));
  // A reference into reply, not a copy, so reply has to stay alive until the face ids are compared
  // at the end of the test.
  const json& drafted = reply["result"];
  EXPECT_EQ(drafted["bodyId"], "bd:1");
  // The box is the first feature of the document, so the draft becomes the second.
  EXPECT_EQ(drafted["featureId"], "ft:2");
  EXPECT_EQ(drafted["draftedFaces"], 4);
  // Four faces lean, but the reply lists all six faces of the body, including the untouched top
  // and bottom.
  EXPECT_EQ(drafted["faceIds"].size(), 6u);
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(last_step_label(), "Draft " + name_of("bd:1"));
  // The section at z = 0 keeps its size, so the box grows only if the top is the larger section.
  const double growth = 2 * 10 * std::tan(5 * std::numbers::pi / 180);
  // Each wall moves out by 10 * tan(5°), about 0.875, at the top. Two walls face each other along
  // an axis, so the extent goes from 10 to about 11.75.
  EXPECT_NEAR(extent(drafted["boundingBox"], "x"), 10 + growth, 1e-6);
  EXPECT_NEAR(extent(drafted["boundingBox"], "y"), 10 + growth, 1e-6);
  EXPECT_NEAR(extent(drafted["boundingBox"], "z"), 10, 1e-9);
  EXPECT_NEAR(drafted["boundingBox"]["min"]["z"].get<double>(), 0, 1e-9);

  std::vector<double> leans;
  for (const json& row : drafts("bd:1", xyz(0, 0, 1))) {
    // A flat face has one normal, so its smallest and largest angle must be equal exactly, without
    // a tolerance.
    EXPECT_EQ(row["minAngle"], row["maxAngle"]) << row;
    EXPECT_EQ(row["undercut"], false);
    EXPECT_EQ(row["sampled"], false);
    leans.push_back(row["minAngle"]);
  }
  // Sorting makes the check independent of face order: -90 for the top comes first, then the four
  // walls near 5, then 90 for the bottom. That is why the loop below runs over indices 1 to 4
  // only.
  std::sort(leans.begin(), leans.end());
  ASSERT_EQ(leans.size(), 6u);
  EXPECT_EQ(leans.front(), -90);
  EXPECT_EQ(leans.back(), 90);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_NEAR(leans[i], 5, 1e-9);
  // The other half of the tool: every sign flips.
  for (const json& row : drafts("bd:1", xyz(0, 0, -3))) {
    // The condition drops the top and bottom, which still read plus or minus 90 and would fail the
    // comparison with -5. The pull is three units long and the angles are not scaled by it, so
    // only its direction counts.
    if (std::abs(row["minAngle"].get<double>()) < 90) EXPECT_NEAR(row["minAngle"].get<double>(), -5, 1e-9);
  }

  ok("doc.undo");
  // The undo must bring back the plain 10 x 10 x 10 cube. The redo after it is needed as well,
  // because the next step looks for walls that already lean by 5 degrees.
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  ok("doc.redo");
  // The walls at the angle they already have: leaned nothing, recorded nothing.
  const std::vector<std::string> leaning = faces_leaning("bd:1", 5);
  ASSERT_EQ(leaning.size(), 4u);
  const json again = unchanged_result("feature.draft", about_xy(walls_at(leaning, 5)));
  // A draft that changes nothing is still answered as a success: no feature id, zero drafted
  // faces, and the same full face list as the first draft gave.
  EXPECT_TRUE(again["featureId"].is_null()) << again;
  EXPECT_EQ(again["draftedFaces"], 0);
  EXPECT_EQ(again["faceIds"], drafted["faceIds"]);

}

TEST_F(DesignAnalysis, ARecordedDraftIsEditedToAnotherAngle) {
  box(10, 10, 10);
  const std::vector<std::string> walls = faces_leaning("bd:1", 0);
  ok("feature.draft", about_xy(walls_at(walls, 5)));
  // A draft that leans nothing leaves no record a rebuild would replay.
  EXPECT_EQ(result_of("feature.draft", about_xy(walls_at(faces_leaning("bd:1", 5), 5)))["draftedFaces"], 0);
  // The edit sends the wall ids that were read before the first draft, and its angle replaces the
  // recorded one. The rebuild starts from the upright cube, so the walls end at 10 degrees and not
  // at 5 + 10.
  ok("feature.edit", {{"feature", "ft:2"}, {"arguments", about_xy(walls_at(walls, 10))}});
  const double lean = 10 * std::tan(10 * std::numbers::pi / 180);
  // The drafted cube is a frustum whose side grows evenly from 10 to 10 + 2 * lean. Integrating
  // the squared side over the height of 10 gives this formula. With lean about 1.763 the bracket
  // is about 139.41 and the volume about 1394.1.
  EXPECT_NEAR(volume("bd:1"), 10 * (100 + 2 * 10 * lean + 4 * lean * lean / 3), 1e-6);
  EXPECT_EQ(faces_leaning("bd:1", 10).size(), 4u);
}

TEST_F(DesignAnalysis, DraftRefusalsLeaveTheDocumentAsItWas) {
  box(10, 10, 10);
  // A second body is needed only to supply a face that cannot share a draft with one of the first.
  // It starts at x = 20, clear of the cube that ends at x = 10.
  box(5, 5, 5, xyz(20, 0, 0));
  const std::string wall = faces_leaning("bd:1", 0)[0];
  const std::string other_wall = faces_leaning("bd:2", 0)[0];
  const std::string bottom = faces_leaning("bd:1", 90)[0];
  // Wraps a single face and angle as a complete request about XY, so most rows below differ in one
  // value only.
  const auto one = [](const std::string& face, double angle) { return about_xy({{{"face", face}, {"angle", angle}}}); };
  // Each row gives a name, the arguments and the expected code, then optionally the message id,
  // its arguments, the entities and the hint id. A face id carries its body's number, so fc:9.0 is
  // reported as the missing body bd:9, while fc:1.99 is a missing face of a body that exists. Zero
  // degrees passes the schema and is refused by the command itself; 90 degrees and an empty face
  // list are stopped by the schema.
  expect_refusals(
      "feature.draft",
      {{"zero degrees", one(wall, 0), "INVALID_ARGUMENT", "draft.draft_zero_degrees_leans", {{"face", wall}}, {wall}},
       {"minus zero", one(wall, -0.0), "INVALID_ARGUMENT", "draft.draft_zero_degrees_leans", {{"face", wall}}, {wall}},
       {"one face twice", about_xy({{{"face", "fc:1.3"}, {"angle", 5}}, {{"face", "fc:1.3"}, {"angle", 3}}}),
        "INVALID_ARGUMENT", "draft.face_named_twice", {{"same", "yes"}, {"face", "fc:1.3"}, {"other", "fc:1.3"}},
        {"fc:1.3", "fc:1.3"}},
       {"a body as a face", one("bd:1", 5), "INVALID_ARGUMENT", "id_text.not_face", {{"text", "bd:1"}}, json::array(),
        "id_text.not_face.hint_draft"},
       {"a face without its body", one("fc:3", 5), "INVALID_ARGUMENT", "id_text.not_face", {{"text", "fc:3"}},
        json::array(), "id_text.not_face.hint_draft"},
       {"no such face", one("fc:1.99", 5), "UNKNOWN_ENTITY", "body_face.missing",
        {{"body", "bd:1"}, {"face", "fc:1.99"}, {"count", 6}}, {"fc:1.99", "bd:1"}, "body_face.missing_counted.hint"},
       {"no such body", one("fc:9.0", 5), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"fc:9.0", "bd:9"}},
       {"faces of two bodies", about_xy({{{"face", wall}, {"angle", 5}}, {{"face", other_wall}, {"angle", 5}}}),
        "INVALID_ARGUMENT", "draft.face_belongs_draft_already", {{"face", other_wall}, {"owner", "bd:2"}, {"body", "bd:1"}},
        {other_wall, "bd:2", "bd:1"}},
       {"a second body that does not exist", about_xy({{{"face", wall}, {"angle", 5}}, {{"face", "fc:9.0"}, {"angle", 5}}}),
        "UNKNOWN_ENTITY", "entity.unknown_body"},
       {"a face in the neutral plane", one(bottom, 5), "INVALID_ARGUMENT", "draft.face_tapered", {{"face", bottom}},
        {bottom}},
       {"the same, previewed", {{"faces", {{{"face", bottom}, {"angle", 5}}}}, {"neutralPlane", {{"plane", "XY"}}}, {"preview", true}},
        "INVALID_ARGUMENT", "draft.face_tapered", {{"face", bottom}}, {bottom}},
       {"no neutral plane given", {{"faces", {{{"face", wall}, {"angle", 5}}}}, {"neutralPlane", json::object()}},
        "INVALID_ARGUMENT"},
       {"two neutral planes", {{"faces", {{{"face", wall}, {"angle", 5}}}}, {"neutralPlane", {{"plane", "XY"}, {"face", wall}}}},
        "INVALID_ARGUMENT"},
       {"90 degrees", one(wall, 90), "SCHEMA_VALIDATION_FAILED"},
       {"no neutral plane", {{"faces", {{{"face", wall}, {"angle", 5}}}}}, "SCHEMA_VALIDATION_FAILED"},
       {"no faces", about_xy(json::array()), "SCHEMA_VALIDATION_FAILED"}});

  // A dry run answers the box a real call would make and records nothing.
  const json preview = unchanged_result("feature.draft", {{"faces", walls_at(faces_leaning("bd:1", 0), 5)},
                                                          {"neutralPlane", {{"plane", "XY"}}},
                                                          {"preview", true}});
  EXPECT_EQ(preview["preview"], true);
  EXPECT_EQ(preview["bodyId"], "bd:1");
  EXPECT_NEAR(extent(preview["boundingBox"], "x"), 10 + 2 * 10 * std::tan(5 * std::numbers::pi / 180), 1e-6);
  // A preview leaves the featureId key out altogether, unlike a real draft that leans nothing,
  // which answers with the key set to null.
  EXPECT_FALSE(preview.contains("featureId"));
}

TEST_F(DesignAnalysis, ADraftTooLargeIsPinnedOnTheFaceThatFailsAlone) {
  box(10, 10, 10);
  const std::vector<std::string> walls = faces_leaning("bd:1", 0);
  // Leaning about the top keeps the section at z = 10, so the walls move at the bottom instead.
  const std::string top = faces_leaning("bd:1", -90)[0];
  // About the top, a wall leaning 75 degrees inward crosses the whole cube before the bottom.
  json faces = walls_at(walls, 3);
  // Over the height of 10 this wall would travel 10 * tan(75°), about 37, across a cube only 10
  // wide, while the others move about 0.5 at 3 degrees. The refusal must therefore name this wall
  // out of the four that were sent.
  faces[2]["angle"] = 75;
  // Two opposite walls at 30 degrees meet only together.
  std::string opposite;
  const json east = result_of("query.measure", {{"entities", json::array({walls[0]})}})["entities"][0]["normal"];
  for (const std::string& wall : walls) {
    const json normal = result_of("query.measure", {{"entities", json::array({wall})}})["entities"][0]["normal"];
    // The dot product of two wall normals is -1 for the opposite wall, 0 for a neighbour and 1 for
    // the wall itself, so -0.5 separates them with room for rounding. The walls are upright, so z
    // adds nothing.
    if (normal["x"].get<double>() * east["x"].get<double>() + normal["y"].get<double>() * east["y"].get<double>() < -0.5) {
      opposite = wall;
    }
  }
  const json about_top = {{"face", top}};
  // At 30 degrees one wall travels 10 * tan(30°), about 5.8, which fits within the width of 10.
  // Two opposite walls need about 11.5 and cross. No single face is to blame in that case, so the
  // refusal gives a count and lists both walls, with the body last.
  expect_refusals("feature.draft",
                  {{"one wall of four", {{"faces", faces}, {"neutralPlane", about_top}}, "RESULT_INVALID",
                    "draft.angle_too_large", {{"named", "one"}, {"face", walls[2]}, {"count", 4}}, {walls[2], "bd:1"}},
                   {"two walls together", {{"faces", walls_at({walls[0], opposite}, 30)}, {"neutralPlane", about_top}},
                    "RESULT_INVALID", "draft.angle_too_large", {{"named", "count"}, {"face", ""}, {"count", 2}},
                    {walls[0], opposite, "bd:1"}}});
}

TEST_F(DesignAnalysis, ATaperRunningAlongTangencyNamesTheFaceItCouldNotReach) {
  box(10, 10, 10);
  // Picks the one cube edge at y = 0 and z = 10, where the front wall meets the top. Its x runs
  // along the edge and is ignored.
  const std::vector<std::string> rim = edges_where("bd:1", [](double, double y, double z) {
    return std::abs(y) < 1e-9 && std::abs(z - 10) < 1e-9;
  });
  ASSERT_EQ(rim.size(), 1u);
  ok("feature.fillet", {{"edges", {{{"edge", rim[0]}, {"radius", 2}}}}});
  std::string front;
  std::string round;
  // Filleting the edge adds a face, so both faces are found by shape: the round is the only
  // cylinder, and the front wall is the one whose normal points along -Y. The is_object test comes
  // first so that a face without a single normal is not asked for its y.
  for (const json& row : drafts("bd:1", xyz(0, 0, 1))) {
    const json measured = result_of("query.measure", {{"entities", json::array({row["id"]})}})["entities"][0];
    if (measured["surface"] == "cylinder") round = row["id"];
    if (measured["normal"].is_object() && measured["normal"]["y"].get<double>() < -0.5) front = row["id"];
  }
  ASSERT_FALSE(front.empty());
  ASSERT_FALSE(round.empty());
  // Only the front wall is named in the request, yet the refusal points at the round, the tangent
  // neighbour the taper ran into.
  expect_refusals("feature.draft", {{"the front wall, rounded into the top", about_xy({{{"face", front}, {"angle", 5}}}),
                                     "INVALID_ARGUMENT", "draft.taper_ran_along_tangency", {{"face", round}}, {round}}});
  const json curved = refused_unchanged(
      "feature.draft", {{"faces", {{{"face", front}, {"angle", 5}}}}, {"neutralPlane", {{"face", round}}}});
  // The same front wall is now drafted about the curved round. This is a different refusal, about
  // the neutral plane and not the drafted face, and its hint is compared word for word.
  EXPECT_EQ(curved["code"], "INVALID_ARGUMENT") << curved;
  EXPECT_EQ(curved["hintId"], "support_curved_face.neutral_plane") << curved;
  EXPECT_EQ(curved["hint"],
            "A draft is measured from a flat section \u2014 pick a planar face, a base plane (XY, XZ or YZ) or a "
            "construction plane.")
      << curved;
}

TEST_F(DesignAnalysis, ATaperRunsOnRoundTheFilletsOfAWall) {
  box(10, 10, 10);
  // The upright edges: the first and last of their points differ in height only.
  json rounds = json::array();
  const json listed = result_of("query.edges", {{"bodyId", "bd:1"}});
  for (const json& edge : listed["edges"]) {
    const json& p = edge["points"];
    // The points form one flat list of x, y, z values, so the last point starts three places
    // before the end. For an edge of two points that is index 3: p[0] is compared with p[3] and
    // p[1] with p[4], and the heights are left out.
    const std::size_t last = p.size() - 3;
    if (p[0] == p[last] && p[1] == p[last + 1]) rounds.push_back({{"edge", edge["id"]}, {"radius", 2}});
  }
  ASSERT_EQ(rounds.size(), 4u) << listed;
  ok("feature.fillet", {{"edges", rounds}});
  // One wall named: the four walls and the four rounds between them lean, one tangent chain.
  const json drafted = result_of("feature.draft", about_xy(walls_at({faces_leaning("bd:1", 0)[0]}, 5)));
  // Top and bottom meet the walls at sharp edges and stay out of the tangent chain, which leaves 4
  // walls + 4 rounds = 8.
  EXPECT_EQ(drafted["draftedFaces"], 8) << drafted;
  // A leaned round is a cone, whose lean is the same all over.
  EXPECT_EQ(faces_leaning("bd:1", 5).size(), 8u);
}

TEST_F(DesignAnalysis, ReadsRefuseWhatTheyCannotMeasure) {
  box(10, 10, 10);
  const std::string mesh = result_of("body.to_mesh", {{"body", "bd:1"}})["bodyId"];
  // A pull of 5e-8 is not zero but is refused with the same message as one, so the check works
  // with a smallest length. A missing coordinate never gets that far, because the schema stops it.
  expect_refusals("query.draft",
                  {{"a pull of zero length", {{"bodyId", "bd:1"}, {"pull", xyz(0, 0, 0)}}, "INVALID_ARGUMENT",
                    "draft.pull_direction_zero_length", {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}, {"bd:1"}},
                   {"a pull too short", {{"bodyId", "bd:1"}, {"pull", xyz(0, 0, 5e-8)}}, "INVALID_ARGUMENT",
                    "draft.pull_direction_zero_length"},
                   {"no such body", {{"bodyId", "bd:99"}, {"pull", xyz(0, 0, 1)}}, "UNKNOWN_ENTITY", "entity.unknown_body",
                    {{"id", "bd:99"}}, {"bd:99"}},
                   {"a mesh body", {{"bodyId", mesh}, {"pull", xyz(0, 0, 1)}}, "INVALID_ARGUMENT", "not_exact.untaught",
                    {{"command", "query.draft"}, {"id", mesh}, {"representation", "mesh"}}, {mesh}, "not_exact_hint.other"},
                   {"a pull with a coordinate missing", {{"bodyId", "bd:1"}, {"pull", {{"x", 0}, {"y", 0}}}},
                    "SCHEMA_VALIDATION_FAILED"}});
  // No sketch was made in this test, yet sk:1 is refused as the wrong kind of id and not as
  // unknown: the kind is judged before the lookup.
  expect_refusals("query.wall_thickness",
                  {{"no such body", {{"bodyId", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                    {"bd:99"}},
                   {"another kind of id", {{"bodyId", "sk:1"}}, "INVALID_ARGUMENT", "wrong_kind.other_kind"},
                   {"a mesh body", {{"bodyId", mesh}}, "INVALID_ARGUMENT", "not_exact.untaught",
                    {{"command", "query.wall_thickness"}, {"id", mesh}, {"representation", "mesh"}}, {mesh},
                    "not_exact_hint.other"},
                   {"no body named", json::object(), "SCHEMA_VALIDATION_FAILED"}});
  // There is no mesh row here because this query accepts mesh bodies. A side of zero is refused by
  // the schema, before any plan is worked out.
  expect_refusals("query.build_fit",
                  {{"no such body", {{"bodyId", "bd:99"}, {"volume", xyz(100, 100, 100)}}, "UNKNOWN_ENTITY",
                    "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
                   {"a flat volume", {{"bodyId", "bd:1"}, {"volume", xyz(100, 100, 0)}}, "SCHEMA_VALIDATION_FAILED"}});
}

// Starts the core but never calls doc.new, so that commands meet a core without a document.
class DesignAnalysisWithoutDocument : public CoreSession {
protected:
  void SetUp() override { start(); }
};

TEST_F(DesignAnalysisWithoutDocument, ReadsNeedAnOpenDocument) {
  // All four requests are well formed and name ids that cannot exist yet. The missing document
  // must therefore be reported ahead of any unknown body or face.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"query.draft", {{"bodyId", "bd:1"}, {"pull", xyz(0, 0, 1)}}},
           {"query.wall_thickness", {{"bodyId", "bd:1"}}},
           {"query.build_fit", {{"bodyId", "bd:1"}, {"volume", xyz(100, 100, 100)}}},
           {"feature.draft", {{"faces", {{{"face", "fc:1.0"}, {"angle", 5}}}}, {"neutralPlane", {{"plane", "XY"}}}}}}) {
    const json error = error_of(command, args);
    EXPECT_EQ(error["code"], "NO_DOCUMENT") << command;
    EXPECT_EQ(error["messageId"], "doc.none_open") << command;
  }
}

TEST_F(DesignAnalysis, WallThicknessOfABoxAndASheet) {
  box(10, 20, 30);
  const json walls = unchanged_result("query.wall_thickness", {{"bodyId", "bd:1"}});
  EXPECT_EQ(walls["bodyId"], "bd:1");
  ASSERT_EQ(walls["faces"].size(), 6u);
  for (const json& row : walls["faces"]) {
    const json normal = result_of("query.measure", {{"entities", json::array({row["id"]})}})["entities"][0]["normal"];
    // The box faces lie square to the axes, so one component of the normal is 1 in size and the
    // others are 0. The sum picks the box dimension across that face: 10 for an x face, 20 for y
    // and 30 for z.
    const double across = std::abs(normal["x"].get<double>()) * 10 + std::abs(normal["y"].get<double>()) * 20 +
                          std::abs(normal["z"].get<double>()) * 30;
    EXPECT_EQ(row["defined"], true) << row;
    EXPECT_NEAR(row["minThickness"].get<double>(), across, 1e-6) << row;
    EXPECT_NEAR(row["maxThickness"].get<double>(), across, 1e-6) << row;
  }

  // A sheet has no material side.
  const std::string sheet = result_of("feature.unstitch", {{"body", "bd:1"}})["bodyIds"][1];
  const json rows = result_of("query.wall_thickness", {{"bodyId", sheet}})["faces"];
  ASSERT_EQ(rows.size(), 1u);
  // The id is copied from the row itself, so it always matches; the comparison pins the other
  // values and also fails on any additional field.
  EXPECT_EQ(rows[0], json({{"id", rows[0]["id"]}, {"minThickness", nullptr}, {"maxThickness", nullptr}, {"defined", false}}));
}

TEST_F(DesignAnalysis, BuildFitPlansCutsOrRefusesAMillimetreMistake) {
  box(250, 100, 50);
  const json plan = unchanged_result("query.build_fit", {{"bodyId", "bd:1"}, {"volume", xyz(200, 300, 200)}});
  EXPECT_EQ(plan["units"], "mm");
  EXPECT_EQ(plan["boundingBox"], json({{"min", xyz(0, 0, 0)}, {"max", xyz(250, 100, 50)}}));
  EXPECT_EQ(plan["extent"], xyz(250, 100, 50));
  // 250 along x is longer than the 200 of the volume, so the part does not fit as it stands.
  // Turned, its long side lies along the 300.
  EXPECT_EQ(plan["fits"], false);
  EXPECT_EQ(plan["fitsTurned"], true);
  // 250 over 200 needs two pieces along x, and the other sides need one each. The cut lies at 125,
  // giving equal halves and not a piece of 200 with a rest of 50.
  EXPECT_EQ(plan["pieces"], json({{"x", 2}, {"y", 1}, {"z", 1}, {"total", 2}}));
  EXPECT_EQ(plan["cuts"], json::array({{{"axis", "x"}, {"at", 125}, {"plane", "YZ"}, {"distance", 125}}}));

  // A y cut is spelled as an offset of XZ, whose normal points along -Y.
  box(10, 200, 10, xyz(0, -50, 0));
  const json across = result_of("query.build_fit", {{"bodyId", "bd:2"}, {"volume", xyz(100, 100, 100)}});
  // The box runs from y = -50 to 150. Its length of 200 over 100 makes exactly two pieces, and the
  // middle lies at 50 in document coordinates, not at 100 from the box's own corner.
  EXPECT_EQ(across["cuts"], json::array({{{"axis", "y"}, {"at", 50}, {"plane", "XZ"}, {"distance", -50}}}));

  // A mesh body is measured off its own triangles.
  const std::string mesh = result_of("body.to_mesh", {{"body", "bd:1"}})["bodyId"];
  const json scanned = result_of("query.build_fit", {{"bodyId", mesh}, {"volume", xyz(300, 300, 300)}});
  EXPECT_EQ(scanned["fits"], true);
  EXPECT_EQ(scanned["cuts"], json::array());
  EXPECT_NEAR(scanned["extent"]["x"].get<double>(), 250, 1e-6);

  const std::string big = box(2000, 2000, 2000);
  // 2000 over 100 is 20 pieces along each axis, and 20 * 20 * 20 = 8000 is refused. The sizes come
  // back as text in the message arguments.
  expect_refusals("query.build_fit",
                  {{"8000 pieces", {{"bodyId", big}, {"volume", xyz(100, 100, 100)}}, "INVALID_ARGUMENT",
                    "build_fit.too_many_pieces",
                    {{"body", big}, {"x", "2000"}, {"y", "2000"}, {"z", "2000"}, {"width", "100"}, {"depth", "100"},
                     {"height", "100"}},
                    {big}}});
  const json thousand = result_of("query.build_fit", {{"bodyId", big}, {"volume", xyz(200, 200, 200)}});
  // 2000 over 200 is 10 pieces per axis and 1000 in total, which is still accepted. Ten pieces
  // need nine cuts, so the three axes list 27.
  EXPECT_EQ(thousand["pieces"]["total"], 1000);
  EXPECT_EQ(thousand["cuts"].size(), 27u);
}

}  // namespace
}  // namespace kelvo
