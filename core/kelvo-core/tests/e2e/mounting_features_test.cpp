// query.mounting_features and query.recognize_features on the real kelvo-core: drilled plates and
// blocks read back as their holes, flats and patterns and as the features they were made with,
// every number rounded for the wire, and the refusals with their exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Builds real parts through the core's own sketch, extrude and hole commands, then asks the two
// feature queries about the finished body and compares the answers with the sizes the part was
// made with. block() and drill() do the building; drill() adds its holes to whatever document is
// open, so a block has to stand there first. mounting() lists the cylinders of a stepped hole one
// by one, while recognized() folds them into one row and also lists the faces no feature accounts
// for. A test needs doc.new before it builds, since without a document both queries are refused.
class MountingFeatures : public CoreSession {
protected:
  // The core is started but no document is opened; the refusals test needs that state for its
  // NO_DOCUMENT checks.
  void SetUp() override { start(); }

  // A block standing on the XY plane from (0, 0) to (x, y), `height` tall.
  std::string block(double x, double y, double height) {
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(x, y)}}}}});
    // The rectangle is the sketch's one closed outline, so the first profile is the whole
    // footprint.
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    return result_of("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                         {"extent", {{"end", {{"type", "distance"}, {"distance", height}}}}}})["bodyId"];
  }

  // Holes drilled down from the plane z = `height` at each point.
  void drill(double height, const std::vector<json>& points, json hole) {
    // The points must lie on the top face, not on XY: the tests pass negative depths, which cut
    // downward from the sketch's plane.
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", height}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    for (const json& at : points) curves.push_back({{"type", "point"}, {"start", at}});
    const json drawn = result_of("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    json ids = json::array();
    // Curve IDs are derived from the sketch's: substr(3) drops the `sk:`, so the second point of
    // sk:2 is cu:2.1. This holds only while the points are the first curves of a fresh sketch and
    // keep the order they were drawn in.
    for (std::size_t k = 0; k < points.size(); ++k) ids.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    hole["points"] = ids;
    result_of("feature.hole", hole);
  }

  json mounting(json args) { return unchanged_result("query.mounting_features", std::move(args)); }
  json recognized(json args) { return unchanged_result("query.recognize_features", std::move(args)); }
};

TEST_F(MountingFeatures, AFourHolePlateIsFourThroughHolesOnOneSquare) {
  result_of("doc.new");
  const std::string plate = block(41, 41, 5);
  // A depth of -10 overshoots the 5 mm plate, so the holes come out underneath instead of ending
  // level with the bottom face.
  drill(5, {xy(5, 5), xy(36, 5), xy(5, 36), xy(36, 36)}, {{"diameter", 3.4}, {"depth", -10}});
  const json read = mounting({{"body", plate}});
  EXPECT_EQ(read["body"], plate);
  EXPECT_EQ(read["units"], "mm");
  EXPECT_EQ(read["tolerance"], 0.01);
  ASSERT_EQ(read["holes"].size(), 4u) << read;
  json hole_faces = json::array();
  for (const json& hole : read["holes"]) {
    EXPECT_EQ(hole["through"], true) << hole;
    EXPECT_EQ(hole["openings"].size(), 2u) << hole;
    EXPECT_EQ(hole["diameter"], 3.4);
    // The depth read back is the length of wall in the plate, 5, not the 10 that was asked for.
    EXPECT_EQ(hole["depth"], 5);
    // Drilled downward, yet reported upward: the row starts on the bottom face at z = 0 and points
    // along +Z.
    EXPECT_EQ(hole["direction"], xyz(0, 0, 1));
    EXPECT_EQ(hole["start"]["z"], 0);
    // Gathered in reply order, so the comparisons with the flats and the pattern below pin the
    // order of the IDs as well as the set.
    hole_faces.push_back(hole["face"]);
  }
  EXPECT_EQ(read["bosses"], json::array());
  ASSERT_EQ(read["flats"].size(), 6u);
  // The two 41 by 41 faces are expected ahead of the 41 by 5 sides. Both list all four holes,
  // because a through hole opens onto both.
  for (int big : {0, 1}) EXPECT_EQ(read["flats"][big]["holes"], hole_faces) << read["flats"][big];
  EXPECT_EQ(read["flats"][2]["holes"], json::array());
  ASSERT_EQ(read["patterns"].size(), 1u);
  const json& pattern = read["patterns"][0];
  EXPECT_EQ(pattern["count"], 4);
  EXPECT_EQ(pattern["holes"], hole_faces);
  // The corners of a square fit a grid and a circle at once but no single line, so `line` alone is
  // null.
  EXPECT_EQ(pattern["line"], nullptr);
  EXPECT_EQ(pattern["grid"]["columns"], 2);
  EXPECT_EQ(pattern["grid"]["rows"], 2);
  // Both spacings are 36 - 5 = 31.
  EXPECT_EQ(pattern["grid"]["spacing"], 31);
  EXPECT_EQ(pattern["grid"]["rowSpacing"], 31);
  // The circle through four corners has the square's diagonal for its diameter: 31 times the
  // square root of 2 is 43.84062043356, which at nine decimals reads as below.
  EXPECT_EQ(pattern["circle"]["diameter"], 43.840620434);
  EXPECT_EQ(pattern["circle"]["angle"], 90);
  // The middle of 5 and 36 is 20.5; z is 0 because the holes start on the bottom face.
  EXPECT_EQ(pattern["circle"]["centre"], xyz(20.5, 20.5, 0));
  EXPECT_EQ(mounting({{"body", plate}, {"tolerance", 0.05}})["tolerance"], 0.05);

  const json features = recognized({{"body", plate}});
  EXPECT_EQ(features["tolerance"], 0.01);
  // Six planes of the block and four hole walls.
  EXPECT_EQ(features["faces"], 10);
  ASSERT_EQ(features["holes"].size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    // A recognized hole is the mounting row plus a `bottom`, which is null for a through hole.
    // Comparing whole rows catches the two queries drifting apart in any shared field.
    json plain = read["holes"][k];
    plain["bottom"] = nullptr;
    EXPECT_EQ(features["holes"][k], plain);
  }
  // The four walls belong to the holes, which leaves the six planes of the block.
  EXPECT_EQ(features["unexplained"].size(), 6u);
  for (const char* none : {"counterbores", "countersinks", "slots", "fillets", "chamfers"}) {
    EXPECT_EQ(features[none], json::array()) << none;
  }
}

TEST_F(MountingFeatures, SevenHolesOnACircleAreSpacedAtTheirUnroundedAngle) {
  result_of("doc.new");
  const std::string plate = block(60, 60, 5);
  std::vector<json> points;
  for (int k = 0; k < 7; ++k) {
    // Evaluated from the left, so the product is already a double when it is divided by 7 and no
    // step is lost to integer division.
    const double angle = 2 * std::numbers::pi * k / 7;
    points.push_back(xy(30 + 20 * std::cos(angle), 30 + 20 * std::sin(angle)));
  }
  drill(5, points, {{"diameter", 4}, {"depth", -10}});
  const json read = mounting({{"body", plate}});
  ASSERT_EQ(read["patterns"].size(), 1u) << read;
  EXPECT_EQ(read["patterns"][0]["count"], 7);
  // Seven points evenly spaced on a circle form no rows and columns, so the circle is the one
  // reading of the two that fits.
  EXPECT_EQ(read["patterns"][0]["grid"], nullptr);
  // 360 / 7 as a full double. An angle cut to nine decimals, as the plate's diameter above is,
  // would read 51.428571429 and fail here.
  EXPECT_EQ(read["patterns"][0]["circle"]["angle"], 51.42857142857143);
  EXPECT_EQ(read["patterns"][0]["circle"]["diameter"], 40);
}

TEST_F(MountingFeatures, BlindHolesAndCounterboresAreReadBack) {
  result_of("doc.new");
  const std::string pointed = block(20, 20, 10);
  // A 118-degree tip on a 6 mm drill is about 1.8 mm long, so even added to the 4 mm depth it
  // stops well short of the 10 mm underside and the hole stays blind.
  drill(10, {xy(10, 10)}, {{"diameter", 6}, {"depth", -4}, {"tipAngle", 118}});
  const json drilled = recognized({{"body", pointed}});
  ASSERT_EQ(drilled["holes"].size(), 1u) << drilled;
  const json& hole = drilled["holes"][0];
  EXPECT_EQ(hole["through"], false);
  ASSERT_TRUE(hole["bottom"].is_object()) << hole;
  EXPECT_EQ(hole["bottom"]["kind"], "cone");
  // The conical bottom is part of the hole, so it must not turn up again among the leftovers,
  // which are planes without exception.
  for (const json& face : drilled["unexplained"]) {
    EXPECT_NE(face["face"], hole["bottom"]["face"]);
    EXPECT_EQ(face["surface"], "plane");
  }

  result_of("doc.new");
  const std::string bored = block(20, 20, 10);
  drill(10, {xy(10, 10)},
        {{"diameter", 6}, {"depth", -20}, {"head", "counterbore"}, {"headDiameter", 10}, {"headDepth", 2}});
  const json mounted = mounting({{"body", bored}});
  // For mounting, the head and the shank are two cylinders and so two rows. Sharing one axis, they
  // must not be taken for a pattern either.
  ASSERT_EQ(mounted["holes"].size(), 2u) << mounted;
  EXPECT_EQ(mounted["patterns"], json::array());
  // The shank opens onto the step and the bottom; the head onto the top alone.
  const bool shank_first = mounted["holes"][0]["diameter"] == 6;
  // The order of the two rows is left open; the 6 mm diameter tells the shank from the 10 mm head.
  const json& shank = mounted["holes"][shank_first ? 0 : 1];
  const json& head = mounted["holes"][shank_first ? 1 : 0];
  EXPECT_EQ(shank["through"], true);
  EXPECT_EQ(shank["openings"].size(), 2u);
  // The head's lower end is closed off by the step, so it counts as blind although the shank goes
  // on through its floor.
  EXPECT_EQ(head["through"], false);
  ASSERT_EQ(head["openings"].size(), 1u);
  EXPECT_EQ(head["openings"][0]["at"]["z"], 10);
  // The step lies at 10 - 2 = 8, while the shank's other opening is on the underside at 0. The
  // height picks the right face whichever opening is listed first.
  const std::string step = shank["openings"][0]["at"]["z"] == 8 ? shank["openings"][0]["face"] : shank["openings"][1]["face"];
  for (const json& flat : mounted["flats"]) {
    // The step carries the shank's mouth alone. The head ends at this plane too but does not open
    // onto it, so it must not be listed.
    if (flat["face"] == step) EXPECT_EQ(flat["holes"], json::array({shank["face"]})) << flat;
  }
  const json features = recognized({{"body", bored}});
  // Both cylinders are used up by the counterbore row; neither may be repeated as a plain hole.
  EXPECT_EQ(features["holes"], json::array());
  ASSERT_EQ(features["counterbores"].size(), 1u) << features;
  const json& row = features["counterbores"][0];
  EXPECT_EQ(row["head"], "counterbore");
  EXPECT_EQ(row["diameter"], 6);
  EXPECT_EQ(row["headDiameter"], 10);
  EXPECT_EQ(row["headDepth"], 2);
  // Measured from the entry face right through: 2 of head plus 8 of shank.
  EXPECT_EQ(row["depth"], 10);
  EXPECT_EQ(row["through"], true);
  // Here the direction runs from the entry into the material, downward, unlike the upward
  // direction of the plain through holes in the plate test.
  EXPECT_EQ(row["direction"], xyz(0, 0, -1));
  EXPECT_EQ(row["entry"], xyz(10, 10, 10));
  EXPECT_EQ(row["openings"].size(), 1u);
  EXPECT_EQ(row["bottom"], nullptr);
}

TEST_F(MountingFeatures, ACountersunkHoleIsReadBackWithItsCone) {
  result_of("doc.new");
  const std::string sunk = block(20, 20, 10);
  drill(10, {xy(10, 10)},
        {{"diameter", 6}, {"depth", -20}, {"head", "countersink"}, {"headDiameter", 12}, {"headAngle", 90}});
  const json features = recognized({{"body", sunk}});
  EXPECT_EQ(features["holes"], json::array());
  EXPECT_EQ(features["counterbores"], json::array());
  ASSERT_EQ(features["countersinks"].size(), 1u) << features;
  const json& row = features["countersinks"][0];
  EXPECT_EQ(row["head"], "countersink");
  EXPECT_EQ(row["diameter"], 6);
  EXPECT_EQ(row["headDiameter"], 12);
  EXPECT_EQ(row["headAngle"], 90);
  // A 90-degree cone from 12 mm down to 6 mm sinks half the difference.
  EXPECT_EQ(row["sinkDepth"], 3);
  // The cone's 3 and the 7 of shank below it add up to the full height of the block.
  EXPECT_EQ(row["depth"], 10);
  EXPECT_EQ(row["through"], true);
  EXPECT_EQ(row["direction"], xyz(0, 0, -1));
  EXPECT_EQ(row["entry"], xyz(10, 10, 10));
  EXPECT_EQ(row["openings"].size(), 1u);
  EXPECT_EQ(row["bottom"], nullptr);
  // `face` and `shank` are two different faces, the head's and the hole's below it.
  EXPECT_NE(row["face"], row["shank"]);
  // These two fields do not apply to a conical head, which is described by headAngle and sinkDepth
  // instead.
  EXPECT_FALSE(row.contains("step"));
  EXPECT_FALSE(row.contains("headDepth"));
}

TEST_F(MountingFeatures, APinStandsOnThePlateFaceAtItsFoot) {
  result_of("doc.new");
  const std::string plate = block(20, 20, 10);
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "circle"}, {"center", xy(10, 10)}, {"radius", 3}}}}});
  const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
  // The circle is drawn on XY, level with the plate's underside, so the extrusion has to start 10
  // up to begin on the top face. Ending at 16 makes a pin 6 tall, and `join` merges it into the
  // plate, whose ID is the one queried next.
  result_of("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                {"extent", {{"start", {{"type", "distance"}, {"distance", 10}}},
                                            {"end", {{"type", "distance"}, {"distance", 16}}}}},
                                {"operation", "join"}});
  const json read = mounting({{"body", plate}});
  EXPECT_EQ(read["holes"], json::array());
  ASSERT_EQ(read["bosses"].size(), 1u) << read;
  const json& pin = read["bosses"][0];
  EXPECT_EQ(pin["diameter"], 6);
  EXPECT_EQ(pin["height"], 6);
  EXPECT_EQ(pin["start"], xyz(10, 10, 10));
  // A boss carries `height` and `standsOn` in place of a hole's `depth` and `openings`.
  EXPECT_FALSE(pin.contains("depth") || pin.contains("openings"));
  ASSERT_EQ(pin["standsOn"].size(), 1u);
  EXPECT_EQ(pin["standsOn"][0]["at"], xyz(10, 10, 10));
  for (const json& flat : read["flats"]) {
    const bool foot = flat["face"] == pin["standsOn"][0]["face"];
    // The pin is listed on the face it stands on, and the other flats must have an empty list
    // rather than none.
    EXPECT_EQ(flat["bosses"], foot ? json::array({pin["face"]}) : json::array()) << flat;
  }
  // The pin is a whole cylinder: no fillet, left unexplained.
  const json features = recognized({{"body", plate}});
  EXPECT_EQ(features["fillets"], json::array());
  int cylinders = 0;
  // Each comparison adds 0 or 1, so this counts the cylindrical faces.
  for (const json& face : features["unexplained"]) cylinders += face["surface"] == "cylinder";
  EXPECT_EQ(cylinders, 1);
}

TEST_F(MountingFeatures, APlainBlockIsAllUnexplainedPlanes) {
  result_of("doc.new");
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 5}})["bodyId"];
  // A tolerance given by the caller is echoed back in place of the default 0.01.
  const json features = recognized({{"body", box}, {"tolerance", 0.05}});
  EXPECT_EQ(features["tolerance"], 0.05);
  EXPECT_EQ(features["faces"], 6);
  ASSERT_EQ(features["unexplained"].size(), 6u);
  for (const json& face : features["unexplained"]) EXPECT_EQ(face["surface"], "plane");
  const json mounted = mounting({{"body", box}});
  EXPECT_EQ(mounted["holes"], json::array());
  EXPECT_EQ(mounted["patterns"], json::array());
  EXPECT_EQ(mounted["flats"].size(), 6u);
}

TEST_F(MountingFeatures, RefusalsLeaveTheDocumentAsItWas) {
  // Asked before doc.new on purpose: the missing document is reported, not the unknown body.
  EXPECT_EQ(error_of("query.mounting_features", {{"body", "bd:1"}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("query.recognize_features", {{"body", "bd:1"}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string mesh = result_of("body.to_mesh", {{"body", box}})["bodyId"];
  // Gives the `sk:1` in the table a sketch to name, so that case is refused for its kind and not
  // for being unknown.
  result_of("sketch.new", {{"plane", "XY"}});
  // Both commands share one table of refusals and differ just in the message IDs for a wire body.
  // The first entry spells out std::tuple so that the type of the list can be deduced; the second
  // is converted to it.
  for (const auto& [command, wire, hint] :
       {std::tuple{"query.mounting_features", "wire_body.mounting_features", "wire_body_hint.mounting_features"},
        {"query.recognize_features", "recognize_features.wire_body", "recognize_features.wire_body_hint"}}) {
    SCOPED_TRACE(command);
    expect_refusals(command,
                    {{"no such body", {{"body", "bd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
                      {"bd:9"}},
                     {"a sketch", {{"body", "sk:1"}}, "INVALID_ARGUMENT", "wrong_kind.other_kind", nullptr, {"sk:1"}},
                     {"a wire body", {{"body", helix}}, "INVALID_ARGUMENT", wire, {{"id", helix}}, {helix}, hint},
                     {"a mesh body", {{"body", mesh}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {mesh},
                      "not_exact_hint.other"},
                     {"no tolerance", {{"body", box}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"},
                     {"an unknown argument", {{"body", box}, {"face", 1}}, "SCHEMA_VALIDATION_FAILED"}});
  }
  // The two texts are checked apart from the table because their endings differ: one speaks of
  // mounting, the other of fillets and chamfers.
  const json wire = error_of("query.mounting_features", {{"body", helix}});
  EXPECT_EQ(wire["message"], helix + " is a wire body - curves with no faces and no enclosed material. A curve has no "
                                     "holes, bosses or faces to mount by.");
  EXPECT_EQ(wire["hint"], "Ask about a solid or a sheet. query.edges lists a wire body's curve.");
  EXPECT_EQ(error_of("query.recognize_features", {{"body", helix}})["message"],
            helix + " is a wire body - curves with no faces and no enclosed material. A curve has no holes, fillets "
                    "or chamfers to recognise.");
}

}  // namespace
}  // namespace kelvo
