// body.from_subdiv on the real kelvo-core over its WebSocket: a quadball made exact beside its cage
// and undone, its preview, a sharp box and an open plane saved and reopened, and the refusals with
// nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test gets a new document, so the bd: numbers written below follow from the order of the
// calls in that test. A conversion takes a number as well: a cage bd:1 is followed by its exact
// body bd:2.
class FreeformExact : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }
  int body_count() { return result_of("query.tree")["bodyCount"]; }
  // Measures the body on its own, which gives a second source for the volume that the conversion
  // reports about itself.
  json measured(const std::string& body) { return result_of("query.measure", {{"entities", {body}}})["entities"][0]; }
};

// What a conversion reports of its fit and solid, apart from the ids of what a real call adds.
json fit_numbers(json reply) {
  // The reply is taken by value, so only a copy loses these keys. Erasing a key that is absent
  // does nothing, which lets one function serve both a preview, which has no ids, and a real
  // reply, which has no preview flag.
  for (const char* made : {"bodyId", "name", "faceIds", "featureId", "preview"}) reply.erase(made);
  return reply;
}

TEST_F(FreeformExact, AQuadballBecomesAnExactSolidBesideItsCageThatUndoTakesAway) {
  result_of("body.subdiv_quadball", {{"radius", 10}, {"faces", 2}});
  // Steps and revision are taken after the cage is made and before the preview, so a preview that
  // leaves any trace shows up as a difference.
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();

  const json preview = ok("body.from_subdiv", {{"body", "bd:1"}, {"preview", true}});
  EXPECT_TRUE(event_types(preview).empty()) << preview;
  EXPECT_EQ(preview["result"]["preview"], true);
  for (const char* absent : {"bodyId", "name", "faceIds", "featureId"}) EXPECT_FALSE(preview["result"].contains(absent));
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("body.from_subdiv", {{"body", "bd:1"}});
  const json& made = reply["result"];
  // The preview has to promise exactly what the real call then delivers, down to the last digit,
  // since this is an equality and not a tolerance.
  EXPECT_EQ(fit_numbers(made), fit_numbers(preview["result"]));
  EXPECT_EQ(made["bodyId"], "bd:2");
  EXPECT_EQ(made["name"], "Quadball1 (exact)");
  EXPECT_EQ(made["fromBody"], "bd:1");
  EXPECT_EQ(made["representation"], "brep");
  // One exact face for each cage face: 6 sides of 2 by 2 faces make 24.
  EXPECT_EQ(made["faces"], 24);
  EXPECT_EQ(made["faceIds"].size(), 24u);
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:"));
  // Neither tolerance was passed, so 0.01 and 0.5 are the defaults, and the deviation and seam
  // angle below are held to them.
  EXPECT_EQ(made["tolerance"], 0.01);
  EXPECT_EQ(made["angularTolerance"], 0.5);
  EXPECT_GE(made["spans"].get<int>(), 1);
  EXPECT_LE(made["deviation"].get<double>(), 0.01) << made;
  EXPECT_LE(made["seamAngle"].get<double>(), 0.5) << made;
  EXPECT_FALSE(made.contains("sheet"));
  const double volume = made["volume"];
  const double limit = made["limitVolume"];
  // The fitted solid may differ from the limit surface's volume by half a percent, while the
  // separate measurement must agree with the reported volume to one part in a million.
  EXPECT_NEAR(volume, limit, 0.005 * limit) << made;
  EXPECT_NEAR(measured("bd:2")["volume"].get<double>(), volume, 1e-6 * volume);
  for (const char* axis : {"x", "y", "z"}) {
    // The cage points lie at radius 10 and the smooth surface is drawn inside them, so the solid
    // must stay below 10. The floor of 7 catches one that has collapsed.
    EXPECT_LT(made["boundingBox"]["max"][axis].get<double>(), 10.0) << made;
    EXPECT_GT(made["boundingBox"]["max"][axis].get<double>(), 7.0) << made;
  }
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:2"}));
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Create Quadball1 (exact)");
  // The freeform body is as it was.
  EXPECT_EQ(result_of("query.cage", {{"bodyId", "bd:1"}})["cageFaces"], 24);

  result_of("doc.undo");
  // Only the exact body goes; the cage it came from was made by an earlier step and stays.
  EXPECT_EQ(body_count(), 1);
  EXPECT_EQ(result_of("query.cage", {{"bodyId", "bd:1"}})["cageFaces"], 24);

  // A given name is kept as given.
  EXPECT_EQ(result_of("body.from_subdiv", {{"body", "bd:1"}, {"name", "Ball"}})["name"], "Ball");
}

TEST_F(FreeformExact, ASharpBoxIsItsCageAndAnOpenPlaneIsASheet) {
  result_of("body.subdiv_box",
            {{"width", 2}, {"depth", 2}, {"height", 2}, {"widthFaces", 1}, {"depthFaces", 1}, {"heightFaces", 1}});
  json edges = json::array();
  for (int e = 0; e < 12; ++e) edges.push_back("ce:1." + std::to_string(e));
  // All twelve edges, ce:1.0 to ce:1.11, are creased, which keeps the limit surface on the cage.
  // The solid is then the cube itself, 2 * 2 * 2 = 8, instead of a rounded shape.
  result_of("feature.crease_cage", {{"edges", edges}});
  const json box = result_of("body.from_subdiv", {{"body", "bd:1"}});
  EXPECT_EQ(box["faces"], 6);
  // Neighbouring faces meet at right angles here, yet the seam angle is 0: a sharp crease does not
  // count as an error of the fit.
  EXPECT_EQ(box["seamAngle"], 0.0);
  EXPECT_NEAR(box["volume"].get<double>(), 8.0, 1e-6) << box;
  EXPECT_NEAR(measured(box["bodyId"])["volume"].get<double>(), 8.0, 1e-6);

  result_of("body.subdiv_plane", {{"width", 20}, {"depth", 10}});
  // The box is bd:1 and its exact body bd:2, so the plane is bd:3. Its sheet takes bd:4 and the
  // quadball below bd:5.
  const std::string plane = "bd:3";
  const json sheet = result_of("body.from_subdiv", {{"body", plane}});
  EXPECT_EQ(sheet["sheet"], true);
  EXPECT_EQ(sheet["faces"], 4);
  // For a sheet both volumes are present but null, so a reader must test for null and not for a
  // missing key.
  EXPECT_TRUE(sheet["volume"].is_null());
  EXPECT_TRUE(sheet["limitVolume"].is_null());
  // The full 20 * 10 = 200 remains, corners included: the plane's border is not rounded off by the
  // subdivision.
  EXPECT_NEAR(sheet["area"].get<double>(), 200.0, 1e-6) << sheet;
  EXPECT_EQ(sheet["name"], "FreeformPlane3 (exact)");

  // Saved and reopened, the recipe fits and sews the same exact faces again, curved ones too.
  result_of("body.subdiv_quadball", {{"radius", 10}});
  EXPECT_EQ(result_of("body.from_subdiv", {{"body", "bd:5"}})["bodyId"], "bd:6");
  TempDir files;
  const fs::path path = files / "exact.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  const std::string digest = json::parse(test::read_text(path))["geometryDigest"];
  result_of("doc.new");
  result_of("doc.open", {{"path", path.string()}});
  // The id from before the save is used again after reopening, so body numbers must survive the
  // file.
  EXPECT_NEAR(measured(box["bodyId"])["volume"].get<double>(), 8.0, 1e-6);
  const fs::path again = files / "again.kelvo";
  result_of("doc.save", {{"path", again.string()}});
  EXPECT_EQ(json::parse(test::read_text(again))["geometryDigest"], digest);
}

TEST_F(FreeformExact, RefusalsNameTheBodyAndChangeNothing) {
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});  // bd:1
  result_of("body.to_mesh", {{"body", "bd:1"}});                           // bd:2
  result_of("body.subdiv_quadball", {{"radius", 10}});                     // bd:3

  const std::string not_body_hint =
      "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists the bodies this document holds.";
  // The first refusal is matched by its full text, the ones after it by messageId and arguments,
  // so they go through different helpers.
  expect_plain_refusals("body.from_subdiv",
                        {{"an exact body", {{"body", "bd:1"}}, "INVALID_ARGUMENT",
                          "Body bd:1 is not a subdiv body (representation \"brep\"); body.from_subdiv converts a "
                          "subdiv body's cage.",
                          "It is already exact - use it as it is.", {"bd:1"}}});
  // 0.00009 lies just under the 0.0001 that the slow test below gets past the schema, and 11
  // degrees is over the upper limit for the angle.
  expect_refusals(
      "body.from_subdiv",
      {{"a face id", {{"body", "fc:1.3"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.3"}}, {"fc:1.3"}},
       {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"},
        "entity.unknown_body.hint_holds"},
       {"a mesh body", {{"body", "bd:2"}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:2"},
        "not_exact_hint.other"},
       {"a tolerance too fine", {{"body", "bd:3"}, {"tolerance", 0.00009}}, "SCHEMA_VALIDATION_FAILED"},
       {"an angle too coarse", {{"body", "bd:3"}, {"angularTolerance", 11}}, "SCHEMA_VALIDATION_FAILED"}});
  EXPECT_EQ(error_of("body.from_subdiv", {{"body", "fc:1.3"}})["hint"], not_body_hint);

  // Two boxes and a cage: no refused conversion left a body behind.
  EXPECT_EQ(body_count(), 3);
}

// A sphere cage's poles join eight faces, where a fit gains slowly: the ladder climbs to the
// sample budget before it gives up, which takes long on a small machine. Run with
// KELVO_SLOW_TESTS=1.
TEST_F(FreeformExact, SlowATolerancePastEveryFitIsRefusedWithTheFinestFitsNumbers) {
  if (!std::getenv("KELVO_SLOW_TESTS")) GTEST_SKIP() << "set KELVO_SLOW_TESTS=1 to climb the whole ladder";
  result_of("body.subdiv_sphere", {{"radius", 10}});
  const json error = refused_unchanged("body.from_subdiv", {{"body", "bd:1"}, {"tolerance", 0.0001}});
  EXPECT_EQ(error["code"], "RESULT_INVALID") << error;
  EXPECT_FALSE(error.contains("messageId"));
  const json& details = error["details"];
  // The numbers describe the last attempt, at 8 spans a face. The deviation is still above 0.0001
  // while the seam angle is within 0.5, so distance is what failed, and the hint accordingly
  // speaks of loosening the tolerance.
  EXPECT_EQ(details["spans"], 8) << error;
  const double deviation = details["deviation"];
  EXPECT_GT(deviation, 0.0001);
  EXPECT_LT(details["seamAngle"].get<double>(), 0.5);
  // The numbers are written to four decimals with trailing zeros dropped; the details keep them whole.
  const std::string message = error["message"];
  // Only the leading digits are fixed. A text beginning 0.00 allows a fit that misses by less than
  // 0.01 without tying the test to the exact figure.
  EXPECT_TRUE(message.starts_with("Body bd:1's surface could not be fitted within 0.0001 mm and 0.5 degrees: the "
                                  "finest fit tried (8 spans a face) stands 0.00"))
      << message;
  EXPECT_TRUE(message.ends_with(" degrees.")) << message;
  EXPECT_TRUE(error["hint"].get<std::string>().starts_with("Loosen tolerance to at least 0.00")) << error;
  EXPECT_TRUE(error["hint"].get<std::string>().ends_with(
      ", or use fewer faces and fewer softened creases in the cage. Nothing was added."))
      << error;
  EXPECT_EQ(error["entities"], json::array({"bd:1"}));
}

}  // namespace
}  // namespace kelvo
