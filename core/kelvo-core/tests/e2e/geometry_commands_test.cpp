// The first geometry on the real kelvo-core over its WebSocket: primitive bodies with their replies
// and events, their measurements and provenance, the browser tree that lists them, and bad
// arguments that are refused with their own codes and texts while nothing is created.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each command with arguments its schema accepts.
const std::vector<std::pair<std::string, json>>& valid_calls() {
  // The order is part of the contract: the first test walks entries 1 to 4 against its list of
  // expected names, so a shape inserted among them shifts every pairing. The two queries name bd:1
  // and a face of body 1, so they succeed only once a document holds a first body. The list is
  // static, so it is built once and the returned reference stays valid.
  static const std::vector<std::pair<std::string, json>> calls = {
      {"body.box", {{"width", 10}, {"depth", 20}, {"height", 30}}},
      {"body.cylinder", {{"radius", 2}, {"height", 5}}},
      {"body.sphere", {{"radius", 3}}},
      {"body.torus", {{"majorRadius", 5}, {"minorRadius", 1}}},
      {"body.helix", {{"turns", 2.5}, {"pitch", 4}, {"radius", 10}}},
      {"query.measure", {{"entities", {"bd:1"}}}},
      {"query.provenance", {{"entity", "fc:1.0"}}}};
  return calls;
}

// Opens no document in its set-up, because one test first needs the core without any; a test that
// wants one sends doc.new itself.
class GeometryCommands : public CoreSession {
protected:
  void SetUp() override { start(); }

  // A new body's reply: its result, after checking the event that announces it.
  json created(const std::string& command, json args) {
    // Kept non-const on purpose: looking up a missing "events" key then yields null, which fails
    // the size check below instead of being an invalid read.
    json reply = ok(command, std::move(args));
    const json& result = reply["result"];
    EXPECT_EQ(reply["events"].size(), 1u) << command;
    EXPECT_EQ(reply["events"][0]["type"], "geometry.changed") << command;
    // The event must carry exactly the body the reply names, as a list of one: for bd:1 that is
    // ["bd:1"].
    EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({result["bodyId"]})) << command;
    // `result` refers into the local reply, so it has to go back by value, as the return type
    // makes it.
    return result;
  }
};

// The tolerance is absolute and applies to each coordinate by itself; a failure prints the whole
// point.
void expect_near_point(const json& point, double x, double y, double z) {
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-6) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-6) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, 1e-6) << point;
}

// One document serves the whole test, and ids count up in order of creation, so the box must stay
// first: every later bd:, ft:, fc: and eg: id depends on it.
TEST_F(GeometryCommands, PrimitivesAreMadeMeasuredTracedAndListed) {
  ok("doc.new");
  const json box = created("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  EXPECT_EQ(box["bodyId"], "bd:1");
  EXPECT_EQ(box["name"], "Box1");
  EXPECT_EQ(box["featureId"], "ft:1");
  EXPECT_EQ(box["faceIds"].size(), 6u);
  // The far corner equals the three sizes, so the box grows from the origin along the positive
  // axes; the centroid checked below, at half of each size, agrees.
  expect_near_point(box["boundingBox"]["max"], 10, 20, 30);

  const json measured = ok("query.measure", {{"entities", {"bd:1"}}});
  // Measuring only reads, so its reply announces no change.
  EXPECT_FALSE(measured.contains("events"));
  const json& row = measured["result"]["entities"][0];
  // 10 * 20 * 30 = 6000, and the area is 2 * (10*20 + 10*30 + 20*30) = 2200.
  EXPECT_NEAR(row["volume"].get<double>(), 6000, 1e-6);
  EXPECT_NEAR(row["area"].get<double>(), 2200, 1e-6);
  expect_near_point(row["centroid"], 5, 10, 15);
  EXPECT_EQ(row["feature"], "ft:1");

  // Every other primitive with its defaults: named from its shape word, its own feature each.
  const std::vector<std::string> names = {"Cylinder2", "Sphere3", "Torus4", "Helix5"};
  // Entry 0 of the calls is the box already made, hence i + 1; the number is i + 2. For i = 0 the
  // cylinder becomes bd:2, ft:2 and Cylinder2, so names count on across shapes instead of
  // restarting for each.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const json made = created(valid_calls()[i + 1].first, valid_calls()[i + 1].second);
    const std::string n = std::to_string(i + 2);
    EXPECT_EQ(made["bodyId"], "bd:" + n);
    EXPECT_EQ(made["name"], names[i]);
    EXPECT_EQ(made["featureId"], "ft:" + n);
  }
  const json helix = ok("query.measure", {{"entities", {"bd:5"}}})["result"]["entities"][0];
  // Unrolled, one turn is the hypotenuse of the circumference 2 * pi * 10 and the pitch 4, about
  // 62.96; 2.5 turns give about 157.4. acos(-1) is pi.
  EXPECT_NEAR(helix["length"].get<double>(), 2.5 * std::hypot(2 * std::acos(-1.0) * 10, 4), 1e-4);

  // The digit before the dot is the body's number, the one after it the element within that body.
  // The helix is traced through an edge, the others through a face.
  for (const auto& [entity, feature] : std::vector<std::pair<std::string, std::string>>{
           {"fc:1.2", "ft:1"}, {"fc:2.0", "ft:2"}, {"fc:3.0", "ft:3"}, {"fc:4.0", "ft:4"}, {"eg:5.0", "ft:5"}}) {
    const json traced = ok("query.provenance", {{"entity", entity}})["result"];
    EXPECT_EQ(traced["madeBy"], feature) << entity;
    EXPECT_EQ(traced["alive"], true) << entity;
    EXPECT_EQ(traced["dependents"], json::array()) << entity;
    EXPECT_TRUE(traced["derivationKey"].is_string()) << entity;
  }
  // The seed repeats the element's number padded to six digits: 2 in fc:1.2 becomes 000002.
  EXPECT_EQ(ok("query.provenance", {{"entity", "fc:1.2"}})["result"]["seeds"], json({"face:000002"}));

  const json rims = ok("query.measure", {{"entities", {"fc:1.0", "fc:1.1"}}})["result"];
  // Of the box's sizes only the width is 10, so these two faces are the opposite ones across it;
  // faces that meet would be 0 apart.
  EXPECT_NEAR(rims["between"]["distance"].get<double>(), 10, 1e-9);

  const json tree = ok("query.tree", {{"depth", 3}})["result"];
  EXPECT_EQ(tree["bodyCount"], 5);
  // Bodies are found by position, as the root's second child, so a change in the order of the
  // tree's folders breaks this line.
  const json& bodies = tree["tree"]["children"][1];
  // Asserted, not just expected, so that the listing below does not run on a wrong node.
  ASSERT_EQ(bodies["children"].size(), 5u);
  std::vector<std::string> listed;
  for (const json& body : bodies["children"]) listed.push_back(body["name"]);
  EXPECT_EQ(listed, (std::vector<std::string>{"Box1", "Cylinder2", "Sphere3", "Torus4", "Helix5"}));
}

TEST_F(GeometryCommands, BadArgumentsAreRefusedAndNothingIsCreated) {
  // Must run before doc.new. The arguments satisfy each schema, so the missing document is the
  // only reason left to refuse.
  for (const auto& [command, args] : valid_calls()) {
    EXPECT_EQ(ask(command, args)["error"]["code"], "NO_DOCUMENT") << command;
  }
  ok("doc.new");

  struct Case {
    const char* command;
    json args;
    const char* code;
    const char* message_id;  // empty: the schema refuses it
    // Null or empty: the text is not compared.
    const char* message;
  };
  // Each row spoils one thing in an otherwise acceptable call, so the code it expects can have one
  // cause. Equal torus radii, 5 and 5, sit exactly on the refused limit; a startDirection of (0,
  // 0, 3) is parallel to the Z axis the helix takes by default; 1000 turns of pitch 1e5 would
  // climb 1e8.
  const std::vector<Case> cases = {
      {"body.box", {{"width", 0}, {"depth", 20}, {"height", 30}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      {"body.box", {{"width", -10}, {"depth", 20}, {"height", 30}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      {"body.box", {{"width", 1e9}, {"depth", 20}, {"height", 30}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      // A dry run is nothing a primitive offers: the schema refuses it before anything is built.
      {"body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", "",
       ""},
      {"body.cylinder", {{"radius", 2}, {"height", 0}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      {"body.sphere", {{"radius", 1}, {"segments", 513}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      {"body.helix", {{"turns", 1001}, {"pitch", 1}, {"radius", 1}}, "SCHEMA_VALIDATION_FAILED", "", ""},
      {"body.torus", {{"majorRadius", 5}, {"minorRadius", 5}}, "INVALID_ARGUMENT", "body.torus_radii_crossed",
       "majorRadius must be greater than minorRadius; at or below it the hole closes and the result is a "
       "self-intersecting surface rather than a solid."},
      {"body.sphere", {{"radius", 1}, {"occurrence", "oc:9"}}, "UNKNOWN_ENTITY", "placement.not_found",
       "There is no component placement oc:9 in this document."},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 1}, {"axis", {{"x", 0}, {"y", 0}, {"z", 0}}}},
       "INVALID_ARGUMENT", "body.helix_axis_zero",
       "`axis` has no length, so it names no direction for the helix to climb."},
      {"body.helix",
       {{"turns", 1}, {"pitch", 1}, {"radius", 1}, {"startDirection", {{"x", 0}, {"y", 0}, {"z", 3}}}},
       "INVALID_ARGUMENT", "body.startdirection_points_along_axis",
       "`startDirection` points along `axis`, so it names no direction ACROSS the helix for the curve to start in."},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 0}}, "INVALID_ARGUMENT",
       "kernel.helix_no_radius_either_end_straight",
       "A helix of no radius at either end is a straight line along its own axis. Give it a radius, or draw a line "
       "and extrude it."},
      {"body.helix", {{"turns", 1000}, {"pitch", 1e5}, {"radius", 1}}, "INVALID_ARGUMENT",
       "kernel.helix_beyond_maximum_extent", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const json error = ask(c.command, c.args)["error"];
    EXPECT_EQ(error["code"], c.code);
    // Dereferenced without a null check, so a row with no id must give "" here; only the message
    // may be null.
    if (*c.message_id) {
      EXPECT_EQ(error["messageId"], c.message_id);
    }
    if (c.message && *c.message) {
      EXPECT_EQ(error["message"], c.message);
    }
  }
  // Repeats the zero-axis row, since the table has no column for a hint.
  const json hint = ask("body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 1}, {"axis", {{"x", 0}, {"y", 0}, {"z", 0}}}});
  EXPECT_EQ(hint["error"]["hint"],
            "Give axis a direction, e.g. {\"x\": 0, \"y\": 0, \"z\": 1} for a helix about the document's Z axis, "
            "which is also what you get by leaving axis out.");
  // Counts after every refusal above, so a body left behind by any of them shows here.
  EXPECT_EQ(ok("query.tree")["result"]["bodyCount"], 0);

  // Nothing was numbered by the refusals: the first body and feature are still the first.
  const json box = created("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  EXPECT_EQ(box["bodyId"], "bd:1");
  EXPECT_EQ(box["featureId"], "ft:1");

  // bd:1 exists now, so naming it twice is the only fault.
  const json twice = ask("query.measure", {{"entities", {"bd:1", "bd:1"}}})["error"];
  EXPECT_EQ(twice["messageId"], "measure_parts.named_twice");
  EXPECT_EQ(twice["message"], "bd:1 is named twice.");
  // fc:3 has no element part after a dot, so it is refused for its form and not looked up as a
  // missing face.
  EXPECT_EQ(ask("query.measure", {{"entities", {"fc:3"}}})["error"]["messageId"], "measure.something_kelvo_measure");
  EXPECT_EQ(ask("query.measure", {{"entities", json::array()}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  const json missing = ask("query.measure", {{"entities", {"fc:9.0"}}})["error"];
  EXPECT_EQ(missing["code"], "UNKNOWN_ENTITY");
  // Both the face asked for and the body it would belong to are reported, as neither exists.
  EXPECT_EQ(missing["entities"], json({"fc:9.0", "bd:9"}));

  const json body = ask("query.provenance", {{"entity", "bd:1"}})["error"];
  EXPECT_EQ(body["messageId"], "provenance_query.kind_has_no_derivation");
  EXPECT_EQ(body["message"], "bd:1 is a body, which has no derivation.");
  EXPECT_EQ(body["messageArgs"]["kind"], json({{"message", "a body"}, {"messageId", "entity_kind.body"}}));
  // Also a body id, yet refused as unknown and not for its kind: existence is settled first.
  const json nothing = ask("query.provenance", {{"entity", "bd:99"}})["error"];
  EXPECT_EQ(nothing["messageId"], "entity.none_called");
  EXPECT_EQ(nothing["hintId"], "entity.none_called.hint_provenance");
  // Body 1 exists but has no element 99, which has an id of its own, apart from that of a missing
  // body.
  EXPECT_EQ(ask("query.provenance", {{"entity", "fc:1.99"}})["error"]["messageId"],
            "provenance_query.never_had_element");
}

TEST_F(GeometryCommands, TheRegistryServesEachSchema) {
  for (const auto& [name, args] : valid_calls()) {
    const json found = ok("query.commands", {{"filter", name}})["result"]["commands"];
    // The full name used as a filter must match one command alone; the assertion also guards the
    // found[0] reads below.
    ASSERT_EQ(found.size(), 1u) << name;
    // The name's prefix decides what is expected: query. commands are read-only and take no
    // expressions, body. commands are the reverse.
    const bool reads = name.starts_with("query.");
    EXPECT_EQ(found[0]["readOnly"], reads) << name;
    EXPECT_EQ(found[0]["schema"]["properties"].contains("expressions"), !reads) << name;
    // A closed schema is what turns away an argument the command does not know, such as `preview`
    // on a box.
    EXPECT_EQ(found[0]["schema"]["additionalProperties"], false) << name;
  }
}

}  // namespace
}  // namespace kelvo
