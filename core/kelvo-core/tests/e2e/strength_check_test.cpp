// query.strength on the real kelvo-core: a cantilever against the beam formula, the same bytes on
// every call, a load case of no force, and the refusals of one fixture, none of which changes the
// document.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class StrengthCheck : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  std::string box(double width, double depth, double height, json origin = xyz(0, 0, 0)) {
    const json made =
        result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", std::move(origin)}});
    return made["bodyId"].get<std::string>();
  }

  json check(json args) { return unchanged_result("query.strength", std::move(args)); }

  // The face whose centre of area lies at the point.
  std::string face_at(const std::string& body, double x, double y, double z) {
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      const json& c = reply["result"]["entities"][0]["centroid"];
      if (std::hypot(c["x"].get<double>() - x, c["y"].get<double>() - y, c["z"].get<double>() - z) < 1e-6) return id;
    }
    ADD_FAILURE() << "no face of " << body << " is centred at " << x << ", " << y << ", " << z;
    return {};
  }

  // Held at its x = 0 end (face 0), pushed down at its x = 100 end (face 1).
  json cantilever(json force, json extra = json::object()) {
    json args = {{"body", "bd:1"},
                 {"fixed", {"fc:1.0"}},
                 {"loads", {{{"face", "fc:1.1"}, {"force", std::move(force)}}}},
                 {"cellSize", 2.5}};
    args.update(extra);
    return args;
  }
};

TEST_F(StrengthCheck, CantileverBendsAsTheBeamFormulaSaysAndAnswersAlike) {
  ASSERT_EQ(box(100, 10, 10), "bd:1");
  const json args = cantilever({{"z", -10}});
  const json reply = ok("query.strength", args);
  const json& result = reply["result"];
  EXPECT_EQ(result["body"], "bd:1");
  EXPECT_EQ(result["cells"], 640);
  EXPECT_EQ(result["cellSize"], 2.5);
  EXPECT_EQ(result["modelledVolume"], 10000.0);
  EXPECT_EQ(result["converged"], true);
  EXPECT_GT(result["iterations"].get<int>(), 0);
  // Below P L^3 / 3 E I by a few per cent: the load spreads over the last cube's two layers of
  // corners, short of the tip.
  const double formula = 10.0 * 1e6 / (3 * 3500.0 * (10.0 * 1000.0 / 12.0));
  const double deflection = result["displacement"]["max"].get<double>();
  EXPECT_NEAR(deflection, formula, 0.15 * formula) << result;
  EXPECT_LT(deflection, formula);
  EXPECT_EQ(result["displacement"]["at"]["x"], 100.0);
  EXPECT_LT(result["displacement"]["direction"]["z"].get<double>(), -0.99);
  EXPECT_GT(result["stress"]["max"].get<double>(), 0.0);
  EXPECT_TRUE(result["stress"]["face"].is_string());
  EXPECT_NEAR(result["safetyFactor"].get<double>(), 50.0 / result["stress"]["max"].get<double>(), 1e-4);
  EXPECT_EQ(result["acrossLayers"], nullptr);
  EXPECT_EQ(result["buildDirection"], nullptr);
  EXPECT_FALSE(result["hotFaces"].empty());
  EXPECT_LE(result["hotFaces"].size(), 6u);
  EXPECT_EQ(result["material"], json({{"youngsModulus", 3500.0}, {"poissonRatio", 0.36}, {"yieldStrength", 50.0},
                                      {"layerStrength", 30.0}}));
  EXPECT_EQ(result["notModelled"], json({"contact", "largeDeflection", "buckling", "fatigueAndCreep",
                                         "finerThanOneCube", "holdOneCubeDeep"}));
  EXPECT_TRUE(event_types(reply).empty());
  EXPECT_EQ(check(args).dump(), result.dump());

  // A stiffer material bends it less, by the ratio of the moduli; the other defaults stay.
  const json steel = check(cantilever({{"z", -10}}, {{"material", {{"youngsModulus", 7000}}}}));
  EXPECT_NEAR(steel["displacement"]["max"].get<double>(), deflection / 2, 1e-6);
  EXPECT_EQ(steel["material"]["yieldStrength"], 50.0);
}

// At the default cubes, in aluminium, beside beam theory and a converged outside solve of the same
// part in second-order tetrahedra: the 100 x 10 x 10 cantilever pushed 100 N down at its tip, and
// an L bracket of 5 mm walls held under its 40 x 30 foot and pushed 100 N sideways on the top of
// its upright, 35 mm above the foot. A clamped root reads above beam theory; a sharp inside corner
// far above it, and more with every finer cube.
TEST_F(StrengthCheck, DefaultCubesAreConservativeBesideBeamTheory) {
  const std::string beam = box(100, 10, 10);
  const std::string bracket = box(40, 30, 5, xyz(0, 100, 0));
  result_of("feature.combine",
            {{"target", bracket}, {"tools", {box(5, 30, 40, xyz(0, 100, 0))}}, {"operation", "join"}});
  const json aluminium = {{"youngsModulus", 69000}, {"poissonRatio", 0.33}, {"yieldStrength", 240}};
  struct Case {
    const char* name;
    std::string body, fixed, loaded;
    json force;
    double volume, displacement, outside_displacement, stress, least_stress_share;
    json low, high;  // the part's box
  };
  const double second_moment = 10.0 * 1000.0 / 12.0;
  for (const Case& c :
       {Case{"cantilever", beam, face_at(beam, 0, 5, 5), face_at(beam, 100, 5, 5), xyz(0, 0, -100), 10000,
             100.0 * 1e6 / (3 * 69000.0 * second_moment), 0.5812, 100.0 * 100 * 5 / second_moment, 0.95,
             xyz(0, 0, 0), xyz(100, 10, 10)},
        Case{"bracket", bracket, face_at(bracket, 20, 115, 0), face_at(bracket, 2.5, 115, 40), xyz(100, 0, 0),
             40 * 30 * 5 + 5 * 30 * 35, 0, 0.0787, 6.0 * 100 * 35 / (30 * 25), 0.85, xyz(0, 100, 0), xyz(40, 130, 40)}}) {
    SCOPED_TRACE(c.name);
    const json result = check({{"body", c.body},
                               {"fixed", {c.fixed}},
                               {"loads", {{{"face", c.loaded}, {"force", c.force}}}},
                               {"material", aluminium}});
    EXPECT_EQ(result["converged"], true);
    EXPECT_NEAR(result["modelledVolume"].get<double>(), c.volume, 0.01 * c.volume);
    EXPECT_GE(result["thinnestWall"].get<double>() / result["cellSize"].get<double>(), 3.99) << result;
    const double moved = result["displacement"]["max"];
    if (c.displacement > 0) EXPECT_NEAR(moved, c.displacement, 0.05 * c.displacement) << result;
    EXPECT_NEAR(moved, c.outside_displacement, 0.05 * c.outside_displacement) << result;
    EXPECT_GE(result["stress"]["max"].get<double>(), c.least_stress_share * c.stress) << result;
    EXPECT_NEAR(result["safetyFactor"].get<double>(), 240.0 / result["stress"]["max"].get<double>(), 1e-4);
    const json& coarse = result["convergence"];
    EXPECT_EQ(coarse["cellSize"].get<double>(), 2 * result["cellSize"].get<double>());
    const double low_by = coarse["stressLowBy"];
    EXPECT_NEAR(low_by, 100 * (1 - coarse["stress"].get<double>() / result["stress"]["max"].get<double>()), 0.051);
    EXPECT_EQ(result["mayBeLow"].is_string(),
              std::max(low_by, coarse["displacementLowBy"].get<double>()) >= 5.0);
    // A figure the finer cubes read lower may be high, and the words say so.
    const double fine = moved, rough = coarse["displacement"];
    EXPECT_NEAR(coarse["displacementHighBy"].get<double>(), rough > fine ? 100 * (rough / fine - 1) : 0, 0.051);
    EXPECT_NEAR(coarse["displacementLowBy"].get<double>(), fine > rough ? 100 * (1 - rough / fine) : 0, 0.051);
    EXPECT_EQ(result["mayBeHigh"].is_string(), std::max(coarse["displacementHighBy"].get<double>(),
                                                        coarse["stressHighBy"].get<double>()) >= 5.0);
    // The words name only the figures that may move: the cantilever's displacement once read "may
    // be low by 0 %" beside its stress's twenty.
    if (result["mayBeLow"].is_string()) {
      const std::string words = result["mayBeLow"];
      EXPECT_EQ(words.find(" 0.000000 %"), std::string::npos) << words;
      EXPECT_EQ(words.find("% more displacement") != std::string::npos, coarse["displacementLowBy"].get<double>() > 0)
          << words;
    }
    // The corner that moves most, given as a point of the part.
    const json& at = result["displacement"]["at"];
    for (const char* axis : {"x", "y", "z"}) {
      EXPECT_GE(at[axis].get<double>(), c.low[axis].get<double>() - 1e-9) << at;
      EXPECT_LE(at[axis].get<double>(), c.high[axis].get<double>() + 1e-9) << at;
    }
  }
}

// The figures are for the body's own material when the call names none, and the reply says which.
TEST_F(StrengthCheck, TheBodysOwnMaterialIsUsedAndNamed) {
  const auto body_in = [&](const json& material) {
    const std::string body = box(100, 10, 10);
    if (!material.is_null()) ok("doc.set_material", {{"entities", {body}}, {"material", material}});
    return body;
  };
  const json aluminium_figures = {
      {"youngsModulus", 68900.0}, {"poissonRatio", 0.33}, {"yieldStrength", 276.0}, {"layerStrength", 276.0}};
  const json pla_figures = {
      {"youngsModulus", 3500.0}, {"poissonRatio", 0.36}, {"yieldStrength", 50.0}, {"layerStrength", 30.0}};
  json yield_sent = aluminium_figures;
  yield_sent["yieldStrength"] = 240.0;
  struct Case {
    const char* name;
    json material, sent, figures;
    const char* named;
    const char* source;
    bool noted;
  };
  for (const Case& c : {Case{"aluminium", {{"name", "Aluminium 6061"}, {"density", 2.7}}, nullptr, aluminium_figures,
                             "Aluminium 6061", "body", false},
                        Case{"aluminium, its yield sent", {{"name", "Aluminium 6061"}, {"density", 2.7}},
                             {{"yieldStrength", 240}}, yield_sent, "Aluminium 6061", "body", false},
                        Case{"none", nullptr, nullptr, pla_figures, "PLA", "default", false},
                        Case{"one the check does not know", {{"name", "TPU"}, {"density", 1.21}}, nullptr, pla_figures,
                             "PLA", "default", true}}) {
    SCOPED_TRACE(c.name);
    const std::string body = body_in(c.material);
    const std::string n = body.substr(3);
    json args = {{"body", body},
                 {"fixed", {"fc:" + n + ".0"}},
                 {"loads", {{{"face", "fc:" + n + ".1"}, {"force", xyz(0, 0, -10)}}}},
                 {"cellSize", 2.5}};
    if (!c.sent.is_null()) args["material"] = c.sent;
    const json result = check(args);
    EXPECT_EQ(result["material"], c.figures);
    EXPECT_EQ(result["materialName"], c.named);
    EXPECT_EQ(result["materialSource"], c.source);
    if (c.noted) {
      EXPECT_EQ(result["materialNote"], body + " is TPU, whose stiffness and strength this check does not know, so "
                                               "the figures are for PLA as printed except where material is sent.");
    } else {
      EXPECT_EQ(result["materialNote"], nullptr);
    }
    EXPECT_NEAR(result["safetyFactor"].get<double>(),
                c.figures["yieldStrength"].get<double>() / result["stress"]["max"].get<double>(), 1e-4);
  }
}

TEST_F(StrengthCheck, NoForceMovesNothing) {
  box(100, 10, 10);
  const json result = check(cantilever(json::object()));
  EXPECT_EQ(result["converged"], true);
  EXPECT_EQ(result["iterations"], 0);
  EXPECT_EQ(result["displacement"], json({{"max", 0.0}, {"at", nullptr}, {"direction", nullptr}}));
  EXPECT_EQ(result["stress"], json({{"max", 0.0}, {"at", nullptr}, {"face", nullptr}}));
  EXPECT_EQ(result["safetyFactor"], nullptr);
  EXPECT_EQ(result["hotFaces"], json::array());
  // Printed upright and pressed from the top: no stress pulls the layers apart.
  const json pressed = check({{"body", "bd:1"},
                              {"fixed", {"fc:1.0"}},
                              {"loads", {{{"face", "fc:1.1"}, {"force", {{"x", -100}}}}}},
                              {"buildDirection", xyz(2, 0, 0)},
                              {"cellSize", 2.5}});
  EXPECT_EQ(pressed["buildDirection"], xyz(1, 0, 0));
  EXPECT_EQ(pressed["acrossLayers"]["at"], nullptr);
  EXPECT_EQ(pressed["acrossLayers"]["safetyFactor"], nullptr);
  EXPECT_NEAR(pressed["safetyFactor"].get<double>(), 50.0 / pressed["stress"]["max"].get<double>(), 1e-4);
}

TEST_F(StrengthCheck, RefusalsLeaveTheDocumentAsItWas) {
  box(100, 10, 10);                                  // bd:1
  box(100, 100, 40, xyz(0, 200, 0));                 // bd:2: 400,000 cubes at 1 mm
  const std::string sheet = result_of("feature.unstitch", {{"body", box(10, 10, 10, xyz(0, -100, 0))}})["bodyIds"][0];
  const std::string wire = result_of("body.helix", {{"turns", 2}, {"pitch", 5}, {"radius", 5}})["bodyId"];
  const std::string mesh = result_of("body.to_mesh", {{"body", box(10, 10, 10, xyz(0, -200, 0))}})["bodyId"];
  const std::string ring = result_of("body.torus", {{"majorRadius", 20}, {"minorRadius", 5}})["bodyId"];
  const std::string ring_face = "fc:" + ring.substr(3) + ".0";
  const std::string near_piece = box(10, 10, 10, xyz(0, 400, 0));
  result_of("feature.combine",
            {{"target", near_piece}, {"tools", {box(10, 10, 10, xyz(30, 400, 0))}}, {"operation", "join"}});

  // 400,000 cubes exactly are checked.
  const json fits = check({{"body", "bd:2"},
                           {"fixed", {"fc:2.0"}},
                           {"loads", {{{"face", "fc:2.1"}, {"force", json::object()}}}},
                           {"cellSize", 1}});
  EXPECT_EQ(fits["cells"], 400000);

  const auto on = [](const std::string& body, json fixed, json load_face, json extra = json::object()) {
    json args = {{"body", body}, {"fixed", std::move(fixed)},
                 {"loads", {{{"face", std::move(load_face)}, {"force", {{"z", -1}}}}}}, {"cellSize", 2.5}};
    args.update(extra);
    return args;
  };
  expect_refusals(
      "query.strength",
      {{"no such body", on("bd:99", {"fc:1.0"}, "fc:1.1"), "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, json::array({"bd:99"})},
       {"a wire", on(wire, {"fc:1.0"}, "fc:1.1"), "INVALID_ARGUMENT", "strength.wire_body", {{"id", wire}},
        json::array({wire}), "strength.wire_body_hint"},
       {"a sheet", on(sheet, {"fc:1.0"}, "fc:1.1"), "INVALID_ARGUMENT", "strength.not_solid", {{"id", sheet}},
        json::array({sheet})},
       {"a body in fixed", on("bd:1", {"bd:1"}, "fc:1.1"), "INVALID_ARGUMENT", "id_text.not_face",
        {{"text", "bd:1"}}, json::array(), "strength.not_face.hint"},
       {"a face of another body", on("bd:1", {"fc:2.0"}, "fc:1.1"), "INVALID_ARGUMENT", "strength.face_other_body",
        {{"face", "fc:2.0"}, {"owner", "bd:2"}, {"body", "bd:1"}}, json::array({"fc:2.0", "bd:1"})},
       {"no such face", on("bd:1", {"fc:1.0"}, "fc:1.40"), "UNKNOWN_ENTITY", "body_face.missing",
        {{"body", "bd:1"}, {"face", "fc:1.40"}, {"count", 6}}, json::array({"fc:1.40", "bd:1"}),
        "body_face.missing_counted.hint"},
       {"a zero build direction", on("bd:1", {"fc:1.0"}, "fc:1.1", {{"buildDirection", xyz(0, 0, 0)}}),
        "INVALID_ARGUMENT", "strength.zero_direction", json::object(), json::array()},
       {"more than 400,000 cubes", on("bd:2", {"fc:2.0"}, "fc:2.1", {{"cellSize", 0.99}}), "INVALID_ARGUMENT",
        "strength.too_many_cells",
        {{"body", "bd:2"}, {"cell", "0.99"}, {"count", 102 * 102 * 41}, {"limit", 400000}, {"suggested", "1.1"}},
        json::array({"bd:2"})},
       {"cubes too many to count", on("bd:2", {"fc:2.0"}, "fc:2.1", {{"cellSize", 1e-200}}), "INVALID_ARGUMENT",
        "strength.too_many_cells",
        {{"body", "bd:2"}, {"cell", "0"}, {"count", "more than 18446744073709551615"}, {"limit", 400000},
         {"suggested", "1.1"}},
        json::array({"bd:2"})},
       {"a mesh body", on(mesh, {"fc:1.0"}, "fc:1.1"), "INVALID_ARGUMENT", "not_exact.untaught", nullptr, nullptr,
        "not_exact_hint.other"},
       {"one cube, its centre in the ring's hole", on(ring, {ring_face}, ring_face, {{"cellSize", 60}}),
        "INVALID_ARGUMENT", "strength.no_cells", {{"body", ring}, {"cell", "60"}}, json::array({ring})},
       {"the load on the held face", on("bd:1", {"fc:1.0"}, "fc:1.0"), "INVALID_ARGUMENT", "strength.load_held",
        {{"face", "fc:1.0"}}, json::array({"fc:1.0", "bd:1"})},
       {"a piece not held", on(near_piece, {"fc:" + near_piece.substr(3) + ".0"}, "fc:" + near_piece.substr(3) + ".1"),
        "INVALID_ARGUMENT", "strength.unheld", {{"count", 64}, {"body", near_piece}, {"cell", "2.5"}},
        json::array({near_piece})}});
}

// A check that solves for many seconds lets another client work meanwhile: that client's edits and
// questions are answered while it solves, and its figures are those of the same check run alone.
// The check is held on its road by the test's release file until the other client's work is
// answered, so what is proved is that nothing of the other client's waits on the check, however
// fast or slow the machine; then it answers as the same check alone does.
TEST_F(StrengthCheck, ACheckAtWorkLetsAnotherClientWorkMeanwhile) {
  test::TempDir scratch;
  const fs::path release = scratch / "release";
  std::ofstream(release) << "";
  start(core_binary(), {{"KELVO_TEST_BESIDE_RELEASE", release.string()}});
  result_of("doc.new");
  const std::string channel = box(60, 40, 3);
  result_of("feature.combine", {{"target", channel},
                                {"tools", {box(60, 3, 30), box(60, 3, 30, xyz(0, 37, 0))}},
                                {"operation", "join"}});
  // Held at its x = 0 end, pushed down 300 N at its x = 60 end, however many faces each end has.
  const auto faces_at_end = [&](double x) {
    std::vector<std::string> found;
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + channel.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      if (std::abs(reply["result"]["entities"][0]["centroid"]["x"].get<double>() - x) < 1e-6) found.push_back(id);
    }
    return found;
  };
  const std::vector<std::string> held = faces_at_end(0), pushed = faces_at_end(60);
  ASSERT_FALSE(held.empty());
  ASSERT_FALSE(pushed.empty());
  json loads = json::array();
  for (const std::string& face : pushed) loads.push_back({{"face", face}, {"force", xyz(0, 0, -300.0 / pushed.size())}});
  const json args = {{"body", channel},
                     {"fixed", held},
                     {"loads", loads},
                     {"material", {{"youngsModulus", 69000}, {"poissonRatio", 0.33}, {"yieldStrength", 240}}}};

  const std::unique_ptr<test::WsClient> other = core->connect();
  const std::string other_id = ok(*other, "query.connections")["result"]["self"];
  std::ofstream(release.string() + "." + other_id) << "";
  fs::remove(release);
  client->send(json{{"id", "check"}, {"cmd", "query.strength"}, {"args", args}});
  const json made = ok(*other, "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(0, 100, 0)}});
  const std::string cube = made["result"]["bodyId"];
  EXPECT_NEAR(ok(*other, "query.measure", {{"entities", {cube}}})["result"]["entities"][0]["volume"].get<double>(),
              1000.0, 1e-6);
  ok(*other, "doc.undo");
  EXPECT_EQ(ask(*other, "query.version")["ok"], true);
  // All of that was answered while the check still waited on its road.
  EXPECT_FALSE(client->reply_to("check", 0ms).has_value());

  std::ofstream(release) << "";
  const std::optional<json> together = client->reply_to("check");
  ASSERT_TRUE(together.has_value());
  ASSERT_EQ((*together)["ok"], true) << *together;
  EXPECT_TRUE(event_types(*together).empty());
  EXPECT_GT((*together)["result"]["stress"]["max"].get<double>(), 0.0);
  EXPECT_EQ(check(args).dump(), (*together)["result"].dump());
}

// An answer that comes after its body was changed or deleted, or its document closed, would be
// for a part that no longer exists: it is refused, naming what happened, and the document is as
// the change left it.
// The commands a check's client sends after it wait for its answer, which is for the part as it
// stood when asked: an edit of the part, its deletion and the close of its document each come
// after the check, in the order sent.
TEST_F(StrengthCheck, TheChangesItsClientSendsAfterACheckFollowItsAnswer) {
  const struct {
    const char* what;
    std::function<json(const std::string& body)> change;
  } cases[] = {
      {"edited", [](const std::string& body) {
         return json{{"cmd", "feature.move"}, {"args", {{"bodies", {body}}, {"type", "translate"}, {"delta", xyz(0, 0, 5)}}}};
       }},
      {"deleted", [](const std::string& body) { return json{{"cmd", "doc.delete"}, {"args", {{"entities", {body}}}}}; }},
      {"closed", [this](const std::string&) {
         return json{{"cmd", "doc.close"}, {"args", {{"document", result_of("query.documents")["current"]}}}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result_of("doc.new");
    const std::string body = box(100, 20, 10);
    const std::string face = "fc:" + body.substr(3);
    json change = c.change(body);
    change["id"] = "change";
    client->send(json{{"id", "check"},
                      {"cmd", "query.strength"},
                      {"args", {{"body", body}, {"fixed", {face + ".0"}}, {"loads", {{{"face", face + ".1"}, {"force", xyz(0, 0, -10)}}}},
                                {"cellSize", 1.25}}}});
    client->send(change);
    const std::vector<json> replies = next_replies(*client, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["id"], "check");
    EXPECT_EQ(replies[0]["ok"], true) << replies[0];
    EXPECT_EQ(replies[1]["id"], "change");
    EXPECT_EQ(replies[1]["ok"], true) << replies[1];
  }
}

}  // namespace
}  // namespace kelvo
