// The mass report, the entity search and the requirement commands in process: the refusals the bus
// cannot reach first, the replay that records a requirement without measuring it, and the blame,
// which rebuilds earlier models of a recorded timeline.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "geometry_family.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {

CommandDef query_find_entities();

namespace {

// One refusal to provoke. The message is identified by its id rather than its wording, and the two
// optional fields are compared only when set. An empty object or array is not null, so it demands
// that the reply carry none.
struct Refused {
  const char* what;
  json args;
  ErrorCode code;
  const char* message_id;
  json message_args = nullptr;  // null: not compared
  json entities = nullptr;      // null: not compared
};

void expect_refused(const Outcome& outcome, const Refused& c) {
  SCOPED_TRACE(c.what);
  // A fatal assertion here ends only this helper, not the test that called it, so the remaining
  // cases in a table still run.
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error.code, c.code) << outcome.error.message;
  // The mark is optional, so its presence is checked before its id is read.
  ASSERT_TRUE(outcome.error.messageMark) << outcome.error.message;
  EXPECT_EQ(outcome.error.messageMark->id, c.message_id) << outcome.error.message;
  if (!c.message_args.is_null()) {
    EXPECT_EQ(outcome.error.messageArgs, c.message_args);
  }
  if (!c.entities.is_null()) {
    // The entity list is turned into JSON so that it can be compared with the expected array,
    // order included.
    EXPECT_EQ(json(outcome.error.entities), c.entities);
  }
}

struct MassAndSearch : test::GeometryFamily {
  // The fixture holds bd:1, a loose 10 x 20 x 30 box, and bd:2, a unit cube inside placement oc:2,
  // which is nested in oc:1. Naming oc:1 therefore brings in bd:2 but never bd:1.
  MassAndSearch() {
    made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
    document().occurrences().put(doc::Occurrence{1});
    doc::Occurrence nested{2};
    nested.parent = doc::PlacementNumber{1};
    document().occurrences().put(nested);
    made("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
    document().bodies().edit(2, [](doc::Body& body) { body.occurrence = 2; });
  }
};

TEST_F(MassAndSearch, MassRefusalsInTheOrderTheChecksRun) {
  // A plane is refused by the kind of its id before it is looked up, so pl:9 gets the same message
  // as one that exists, while cs:9 is reported as unknown. In the last case the entities name the
  // body first and then the placement, whatever order the caller gave.
  const std::vector<Refused> cases{
      {"a construction plane, even one that is not there", {{"frame", "pl:9"}}, ErrorCode::invalid_argument,
       "mass_properties.plane_plane_mass_properties", {{"frame", "pl:9"}}, {"pl:9"}},
      {"an origin plane", {{"frame", "dp:1"}}, ErrorCode::invalid_argument, "mass_properties.plane_plane_mass_properties"},
      {"no such coordinate system", {{"frame", "cs:9"}}, ErrorCode::unknown_entity, "entity.unknown_coordinate_system",
       {{"id", "cs:9"}}, {"cs:9"}},
      {"a body is no frame", {{"frame", "bd:1"}}, ErrorCode::invalid_argument, "mass_properties.frame_command_knows",
       {{"frame", "bd:1"}}, json::array()},
      {"the empty text is no frame", {{"frame", ""}}, ErrorCode::invalid_argument, "mass_properties.frame_command_knows"},
      {"a face cannot be weighed", {{"entities", {"fc:1.2"}}}, ErrorCode::invalid_argument,
       "mass_properties.something_query_mass_properties_weigh", {{"id", "fc:1.2"}}, json::array()},
      {"no such body", {{"entities", {"bd:9"}}}, ErrorCode::unknown_entity, "entity.unknown_body", {{"id", "bd:9"}},
       {"bd:9"}},
      {"no such placement", {{"entities", {"oc:9"}}}, ErrorCode::unknown_entity, "placement.not_found", {{"id", "oc:9"}},
       {"oc:9"}},
      {"a body named twice", {{"entities", {"bd:1", "bd:1"}}}, ErrorCode::invalid_argument, "mass_rollup.named_twice",
       {{"first", "bd:1"}, {"second", "bd:1"}, {"body", "bd:1"}}, {"bd:1", "bd:1"}},
      {"a body its nested placement already brought", {{"entities", {"oc:1", "bd:2"}}}, ErrorCode::invalid_argument,
       "mass_rollup.both_name", {{"first", "oc:1"}, {"second", "bd:2"}, {"body", "bd:2"}}, {"bd:2", "oc:1"}},
  };
  for (const Refused& c : cases) expect_refused(run("query.mass_properties", c.args), c);
}

TEST_F(MassAndSearch, ACoordinateSystemFrameTurnsTheTensorIntoItsAxes) {
  doc::CoordinateSystem system;
  system.number = 1;
  // The origin is the middle of the 10 x 20 x 30 box, so the moments are those about its centre of
  // mass.
  system.origin = {5, 10, 15};
  // The system's x axis is the world's y and the other way round, which makes its z axis point
  // down. Reversing an axis leaves the moment about it unchanged.
  system.x_axis = {0, 1, 0};
  system.y_axis = {1, 0, 0};
  document().coordinate_systems().put(system);
  const json report = made("query.mass_properties", {{"entities", {"bd:1"}}, {"density", 1}, {"frame", "cs:1"}});
  EXPECT_EQ(report["frame"], "cs:1");
  EXPECT_EQ(report["units"], "mm");
  EXPECT_EQ(report["upAxis"], "Z");
  const json& inertia = report["bodies"][0]["inertia"];
  // The box has 6 cm3 and so weighs 6 g at density 1. About the world axes the moments are 6/12 *
  // (400 + 900) = 650, 6/12 * (100 + 900) = 500 and 6/12 * (100 + 400) = 250. Swapping x and y
  // puts 500 first and 650 second.
  EXPECT_NEAR(inertia["ixx"].get<double>(), 500, 1e-6);
  EXPECT_NEAR(inertia["iyy"].get<double>(), 650, 1e-6);
  EXPECT_NEAR(inertia["izz"].get<double>(), 250, 1e-6);
  // The placement has no body of its own, only the one in its nested child, so this shows that the
  // report descends through the tree.
  const json placed = made("query.mass_properties", {{"entities", {"oc:1"}}});
  ASSERT_EQ(placed["bodies"].size(), 1u);
  EXPECT_EQ(placed["bodies"][0]["id"], "bd:2");
}

TEST_F(MassAndSearch, SearchRefusalsInTheOrderTheChecksRun) {
  // This is a whole predicate value, an object with a direction key, and not the bare vector.
  const json up{{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}};
  // The first case also names a body that does not exist, which shows that the predicate is
  // checked before the scope. In the second, two predicates are wrong for a face search and the
  // order of the command's own table, not of the arguments, picks the one reported. A direction of
  // length 1e-8 counts as zero.
  const std::vector<Refused> cases{
      {"a face predicate on an edge search, before bodies is read", {{"kind", "edge"}, {"normal", up}, {"bodies", {"bd:9"}}},
       ErrorCode::invalid_argument, "find_entities.predicate_wrong_kind",
       {{"key", "normal"}, {"kind", "edge"}, {"appliesTo", "face"}}, json::array()},
      {"the earlier row of the scope table is named", {{"kind", "face"}, {"volume", {{"min", 1}}}, {"curve", "line"}},
       ErrorCode::invalid_argument, "find_entities.predicate_wrong_kind",
       {{"key", "curve"}, {"kind", "face"}, {"appliesTo", "edge"}}},
      {"a range without a bound", {{"kind", "face"}, {"area", json::object()}}, ErrorCode::invalid_argument,
       "find_entities.range_neither_min_nor", {{"key", "area"}}},
      {"a range that holds nothing", {{"kind", "face"}, {"area", {{"min", 20}, {"max", 10}}}},
       ErrorCode::invalid_argument, "find_entities.range_min_greater_max", {{"key", "area"}}},
      {"a direction too short to point", {{"kind", "edge"}, {"direction", {{"direction", {{"x", 0}, {"y", 0}, {"z", 1e-8}}}}}},
       ErrorCode::invalid_argument, "find_entities.predicate_direction_zero_length",
       {{"key", "direction"}, {"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}},
      {"no such body", {{"kind", "face"}, {"bodies", {"bd:9"}}}, ErrorCode::unknown_entity, "entity.unknown_body",
       {{"id", "bd:9"}}, {"bd:9"}},
      {"a body named twice", {{"kind", "face"}, {"bodies", {"bd:1", "bd:1"}}}, ErrorCode::invalid_argument,
       "find_entities.named_twice_bodies", {{"id", "bd:1"}}, {"bd:1"}},
  };
  for (const Refused& c : cases) expect_refused(run("query.find_entities", c.args), c);
  // Only body ids are looked up: the handler refuses a face id as no body (over the bus the registry's
  // wrong-kind guard words it first).
  expect_refused(run_definition(query_find_entities(), {{"kind", "face"}, {"bodies", {"fc:1.1"}}}),
                 {"a face id is no body", nullptr, ErrorCode::unknown_entity, "entity.unknown_body", {{"id", "fc:1.1"}}});
  // The cases are reused by position here and just below, so a case inserted into the table above
  // shifts which one is meant.
  const Outcome short_direction = run("query.find_entities", cases[4].args);
  EXPECT_EQ(short_direction.error.hint,
            "Give it a direction, e.g. {\"x\": 0, \"y\": 0, \"z\": 1} for vertical. Its length does not matter, only "
            "where it points.");
  EXPECT_EQ(run("query.find_entities", cases[0].args).error.message,
            "The normal predicate does not apply to an edge search.");
  // A radius suits both faces and edges, so the hint has to name both kinds.
  const Outcome body_radius = run("query.find_entities", {{"kind", "body"}, {"radius", {{"value", 1}}}});
  EXPECT_EQ(body_radius.error.hint,
            "It applies to kind \"face and edge\" - change the kind, or leave the predicate out.");
  // Matches come body by body in document order, whatever order bodies lists them in.
  const json found = made("query.find_entities", {{"kind", "body"}, {"bodies", {"bd:2", "bd:1"}}});
  EXPECT_EQ(found["matches"][0]["id"], "bd:1");
  EXPECT_EQ(found["matches"][1]["id"], "bd:2");
}

// A 20 x 20 x 10 block with a 3.2 mm hole through it, as body.box, body.cylinder and a cut make it.
struct Requirements : test::GeometryFamily {
  Requirements() {
    made("body.box", {{"width", 20}, {"depth", 20}, {"height", 10}});
    made("body.cylinder",
         {{"radius", 1.6}, {"height", 10}, {"origin", {{"x", 10}, {"y", 10}, {"z", 0}}}});
    made("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "cut"}});
    // The search covers the whole document. Finding exactly one cylindrical face shows that the
    // cut left the hole's wall and that the tool's own side is gone.
    const json walls = made("query.find_entities", {{"kind", "face"}, {"surface", "cylinder"}})["matches"];
    EXPECT_EQ(walls.size(), 1u);
    hole = walls[0]["id"];
  }
  // The arguments are taken by value because the statement is added to them. Callers give only the
  // check itself.
  json require(json args) {
    args["statement"] = "an M3 passes through";
    return made("feature.require", std::move(args));
  }
  std::size_t requirements() const {
    std::size_t count = 0;
    // The fixture's document() is not const, hence the cast; the loop only reads. Adding the
    // comparison counts 1 for each match.
    for (const doc::Feature& feature : const_cast<Requirements*>(this)->document().features()) {
      count += feature.command == "feature.require";
    }
    return count;
  }
  std::string hole;
};

TEST_F(Requirements, AHoleWideEnoughPassesAndIsOneFeature) {
  // The hole is twice the 1.6 mm radius, exactly the 3.2 demanded, so this also pins that a limit
  // met exactly passes.
  const json row = require({{"quantity", "diameter"}, {"entities", {hole}}, {"atLeast", 3.2}});
  EXPECT_EQ(row["status"], "pass");
  EXPECT_NEAR(row["measured"].get<double>(), 3.2, 1e-9);
  // The row names the read that measured it, with its arguments, so a caller can run the same
  // measurement again.
  EXPECT_EQ(row["read"], json({{"command", "query.measure"}, {"arguments", {{"entities", {hole}}}}}));
  EXPECT_EQ(row["unit"], "mm");
  const doc::Feature& feature = document().features().back();
  EXPECT_EQ(row["featureId"], "ft:" + std::to_string(feature.number));
  EXPECT_EQ(feature.label, "Require: an M3 passes through");
  EXPECT_EQ(doc::recorded_json(feature.label_args), json::object());
  // The undo step carries the same label as the feature, so the requirement appears as one step.
  EXPECT_EQ(document().last_done_step()->label, feature.label);
  // A requirement that is not met is still recorded and answered with "fail"; it is not a refusal.
  EXPECT_EQ(require({{"quantity", "diameter"}, {"entities", {hole}}, {"atLeast", 3.3}})["status"], "fail");
}

TEST_F(Requirements, MalformedChecksAndRefusedReadsRecordNothing) {
  const std::vector<Refused> cases{
      {"a blank statement", {{"statement", " \n\t"}, {"quantity", "volume"}, {"entities", {"bd:1"}}, {"atLeast", 1}},
       ErrorCode::invalid_argument, "requirement.requirement_needs_statement_sentence", json::object()},
      {"a distance from one thing", {{"statement", "s"}, {"quantity", "distance"}, {"entities", {"bd:1"}}, {"atLeast", 1}},
       ErrorCode::invalid_argument, "requirement.measures_count", {{"name", "distance"}, {"count", 1}}},
      {"a body that is not there", {{"statement", "s"}, {"quantity", "volume"}, {"entities", {"bd:99"}}, {"atLeast", 1}},
       ErrorCode::unknown_entity, "entity.unknown_body", {{"id", "bd:99"}}},
      {"a face that is not there", {{"statement", "s"}, {"quantity", "diameter"}, {"entities", {"fc:1.99"}}, {"atLeast", 1}},
       ErrorCode::unknown_entity, nullptr},
  };
  for (const Refused& c : cases) {
    const Outcome outcome = run("feature.require", c.args);
    // A null message id means that the case checks only that the call is refused. The shared
    // helper would compare against that null pointer, so it is not called.
    if (c.message_id) {
      expect_refused(outcome, c);
    } else {
      EXPECT_FALSE(outcome.ok) << c.what;
    }
  }
  // The wall read is not taught mesh bodies: its own gate refuses, naming it, and that is the answer.
  doc::BodyDraft scan;
  // The mesh is a tetrahedron: four corners, three edges of 6 mm along the axes, and four
  // triangles.
  scan.mesh = mesh::Triangles{{0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 6}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  const std::string mesh_body = document().create_body(std::move(scan)).id;
  expect_refused(run("feature.require", {{"statement", "s"}, {"quantity", "wallThickness"}, {"entities", {mesh_body}},
                                         {"atLeast", 1}}),
                 {"a wall of a mesh body", nullptr, ErrorCode::invalid_argument, "not_exact.untaught"});
  // The refusal names the wall read that turned the body away, not feature.require, which the
  // caller ran.
  EXPECT_EQ(run("feature.require", {{"statement", "s"}, {"quantity", "wallThickness"}, {"entities", {mesh_body}},
                                    {"atLeast", 1}})
                .error.messageArgs["command"],
            "query.wall_thickness");
  const Outcome twice = run("feature.require", cases[1].args);
  EXPECT_EQ(twice.error.hint, "Name exactly two entities in entities.");
  // None of the refused calls above may leave a feature behind.
  EXPECT_EQ(requirements(), 0u);
}

TEST_F(Requirements, AMassWithoutMaterialIsRecordedUnmeasuredAndMeasuresOnceItHasOne) {
  // The body exists but has no material, so the check is sound and only its value is missing. That
  // is recorded as "unmeasured", unlike a body that does not exist, which is refused.
  const json row = require({{"quantity", "mass"}, {"entities", {"bd:1"}}, {"atMost", 4}});
  EXPECT_EQ(row["status"], "unmeasured");
  EXPECT_EQ(row["reasonId"], "requirement_reason.no_material");
  EXPECT_EQ(row["reason"], "bd:1 has no material, so it has no mass. doc.set_material gives it one.");
  EXPECT_EQ(requirements(), 1u);
  made("doc.set_material", {{"entities", {"bd:1"}}, {"material", {{"name", "ABS"}, {"density", 1.04}}}});
  // Listing measures again and does not repeat the stored status, so the row changes once the
  // material is set. The volume is 4000 - pi * 1.6 * 1.6 * 10, about 3919.6 mm3, and 3.9196 * 1.04
  // is about 4.08 g, over the limit of 4.
  const json listed = made("query.requirements", json::object());
  ASSERT_EQ(listed["requirements"].size(), 1u);
  EXPECT_EQ(listed["requirements"][0]["status"], "fail");  // about 4.08 g of ABS
  EXPECT_GT(listed["requirements"][0]["measured"].get<double>(), 4.0);
  EXPECT_EQ(listed["counts"], json({{"pass", 0}, {"fail", 1}, {"unmeasured", 0}, {"suppressed", 0}}));
}

TEST_F(Requirements, ARebuildRecordsWithoutMeasuring) {
  // What a replay sees once the face a requirement names has gone: recorded all the same.
  const ReplayContext replay;
  Context context = this->context({{"statement", "s"}, {"quantity", "diameter"}, {"entities", {"fc:1.99"}},
                                   {"atLeast", 3.2}, {"group", ""}});
  // The pointer marks the call as part of a rebuild. In an ordinary call the same missing face is
  // refused, as the malformed checks show, but refusing during a rebuild would lose the recorded
  // step.
  context.replay = &replay;
  context.command = registry.find("feature.require");
  const Outcome outcome = context.command->handler(context);
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  EXPECT_EQ(outcome.result["status"], "unmeasured");
  // Nothing was measured, so there is no read to report either.
  EXPECT_TRUE(outcome.result["read"].is_null());
  EXPECT_EQ(requirements(), 1u);
}

TEST_F(Requirements, TheListFollowsTheTimelineAndCountsEveryRow) {
  // An empty timeline still answers with all four counts, at zero.
  EXPECT_EQ(made("query.requirements", json::object()),
            json({{"requirements", json::array()},
                  {"counts", {{"pass", 0}, {"fail", 0}, {"unmeasured", 0}, {"suppressed", 0}}}}));
  require({{"quantity", "volume"}, {"entities", {"bd:1"}}, {"atLeast", 1}});
  require({{"quantity", "diameter"}, {"entities", {hole}}, {"atLeast", 3.2}});
  // The block is 10 mm high and at most 9 is allowed, so this is the row that fails.
  require({{"quantity", "size"}, {"entities", {"bd:1"}}, {"axis", "z"}, {"atMost", 9}});
  require({{"quantity", "wallThickness"}, {"entities", {"bd:1"}}, {"atLeast", 1}});
  // The number is taken right after the fourth requirement, while it is still the last feature.
  const std::uint64_t suppressed = document().features().back().number;
  document().features().edit(suppressed, [](doc::Feature& feature) { feature.suppressed = true; });
  const json listed = made("query.requirements", json::object());
  const json& rows = listed["requirements"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["quantity"], "volume");
  EXPECT_EQ(rows[0]["status"], "pass");
  EXPECT_EQ(rows[1]["status"], "pass");
  EXPECT_EQ(rows[2]["status"], "fail");
  EXPECT_EQ(rows[2]["measured"], 10.0);
  EXPECT_EQ(rows[2]["read"]["command"], "query.build_fit");
  EXPECT_EQ(rows[3]["status"], "suppressed");
  // A suppressed row keeps these keys but sets them to null, since it is not measured.
  for (const char* key : {"measured", "reason", "face", "read"}) EXPECT_TRUE(rows[3][key].is_null()) << key;
  EXPECT_EQ(listed["counts"], json({{"pass", 2}, {"fail", 1}, {"unmeasured", 0}, {"suppressed", 1}}));
  // With the body gone every read refuses, and each row says so in the read's own words.
  ASSERT_TRUE(document().delete_entities({"bd:1"}, {}));
  const json after = made("query.requirements", json::object());
  // Deleting the body leaves its requirements in place. The three active ones become "unmeasured",
  // and the suppressed one stays suppressed because it is not measured at all.
  EXPECT_EQ(after["counts"], json({{"pass", 0}, {"fail", 0}, {"unmeasured", 3}, {"suppressed", 1}}));
  const json& volume = after["requirements"][0];
  EXPECT_EQ(volume["reason"], "No body bd:1 exists in this document.");
  EXPECT_EQ(volume["reasonId"], "entity.unknown_body");
  EXPECT_EQ(volume["reasonArgs"], json({{"id", "bd:1"}}));
  // The row still names the read it tried, unchanged from when the body was there.
  EXPECT_EQ(volume["read"], rows[0]["read"]);
}

TEST_F(Requirements, HandlersRunByNameReadAnyArgumentsTotally) {
  // A composite command hands these handlers arguments no schema checked: every member, at any depth,
  // is swapped for a value of another type, from a fixed seed; each call answers, none throws.
  const std::vector<std::pair<std::string, json>> calls{
      {"query.mass_properties", {{"entities", {"bd:1", "oc:1"}}, {"density", 1}, {"frame", "world"}}},
      {"query.find_entities", {{"kind", "edge"}, {"bodies", {"bd:1"}}, {"length", {{"min", 1}}},
                               {"axis", {{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}, {"within", 5}}}}},
      {"feature.require", {{"statement", "s"}, {"quantity", "size"}, {"entities", {"bd:1"}}, {"axis", "x"},
                           {"atMost", 100}}},
      {"query.requirements", json::object()},
      {"query.requirement_blame", {{"featureId", "ft:1"}}},
  };
  // The values cover every JSON type, along with a negative number, one near the top of the double
  // range, a list of mixed types and an object with an unexpected key.
  const std::vector<json> strays{nullptr, true, -1, 1e308, "x", json::array(), json::array({1, "bd:1"}),
                                 json::object(), json{{"x", "y"}}};
  // The standard fixes the output of this generator for a given seed, so a failing round comes
  // back on the next run.
  std::mt19937_64 rng(20261228);
  for (const auto& [command, args] : calls) {
    for (int round = 0; round < 40; ++round) {
      // Each round starts from the good arguments, so changes do not pile up until nothing valid
      // is left.
      json mutated = args;
      for (auto& [key, value] : mutated.items()) {
        if (rng() % 2 == 0) value = strays[rng() % strays.size()];
        // The type is tested after the possible swap, so a stray object put in the line before can
        // have its own members swapped too. Only values are replaced, never keys, so the iteration
        // stays valid.
        if (value.is_object()) {
          for (auto& [inner, deeper] : value.items()) {
            if (rng() % 2 == 0) deeper = strays[rng() % strays.size()];
          }
        }
      }
      Context context = this->context(mutated);
      context.command = registry.find(command);
      // A refusal is a fine answer here; only an exception fails. The arguments are printed so
      // that the round can be repeated by hand.
      EXPECT_NO_THROW(context.command->handler(context)) << command << " " << mutated.dump();
    }
    // Once per command the whole argument value is replaced, so the handler may get something that
    // is not even an object.
    Context context = this->context(strays[rng() % strays.size()]);
    context.command = registry.find(command);
    EXPECT_NO_THROW(context.command->handler(context)) << command;
  }
}

// Timelines recorded as the bus records them, for the blame to rebuild.
struct Blame : test::TimelineFixture {
  // These helpers only describe a step. Nothing runs until build is given the whole list.
  static journal::Record require(json check) {
    check["statement"] = "keep it";
    return record("feature.require", std::move(check));
  }
  static journal::Record box(double height) {
    return record("body.box", {{"width", 20}, {"depth", 20}, {"height", height}});
  }
  json blame(const std::string& feature) {
    const Outcome outcome = run("query.requirement_blame", {{"featureId", feature}});
    // The check is not fatal because the function returns a value. After a refusal the reply is
    // whatever the failed outcome holds, and the checks in the caller fail in turn.
    EXPECT_TRUE(outcome.ok) << outcome.error.message;
    return outcome.result;
  }
  // Feature numbers are given out while the timeline is built, so the id is looked up afterwards.
  // The first requirement is returned, or an empty text if there is none.
  std::string requirement_id() {
    for (const doc::Feature& feature : document().features()) {
      if (feature.command == "feature.require") return "ft:" + std::to_string(feature.number);
    }
    return {};
  }
};

TEST_F(Blame, APressThatThinnedTheWallIsBlamed) {
  // The box is 2 mm high, enough for a wall of 1.6. Moving one face by 1 mm leaves 1 mm, so the
  // press is the step that turns a pass into a fail.
  build({box(2), require({{"quantity", "wallThickness"}, {"entities", {"bd:1"}}, {"atLeast", 1.6}}),
         record("feature.press_pull", {{"faces", {"fc:1.5"}}, {"distance", 1}, {"side", "back"}})});
  const doc::Feature& pressed = document().features().back();
  ASSERT_EQ(pressed.command, "feature.press_pull");
  const json reply = blame(requirement_id());
  EXPECT_EQ(reply["status"], "fail");
  EXPECT_EQ(reply["brokenBy"], "ft:" + std::to_string(pressed.number));
  EXPECT_EQ(reply["brokenByLabel"], pressed.label);
  EXPECT_EQ(reply["brokenByCommand"], "feature.press_pull");
  EXPECT_EQ(reply["before"]["status"], "pass");
  EXPECT_NEAR(reply["before"]["measured"].get<double>(), 2, 1e-6);
  EXPECT_EQ(reply["after"]["status"], "fail");
  EXPECT_NEAR(reply["after"]["measured"].get<double>(), 1, 1e-6);
  EXPECT_TRUE(reply["reason"].is_null());
  // One earlier model was enough: the model just before the press still passes, so the search ends
  // there.
  EXPECT_EQ(reply["searched"], 1);
}

TEST_F(Blame, AChangeThatMadeNoFeatureIsNamedByItsCommand) {
  // The box has 4 cm3. In ABS it weighs 4 * 1.04 = 4.16 g, within the limit of 10; in steel it
  // weighs 4 * 7.85 = 31.4 g and breaks it.
  build({box(10), record("doc.set_material", {{"entities", {"bd:1"}}, {"material", {{"name", "ABS"}, {"density", 1.04}}}}),
         require({{"quantity", "mass"}, {"entities", {"bd:1"}}, {"atMost", 10}}),
         record("doc.set_material", {{"entities", {"bd:1"}}, {"material", {{"name", "Steel"}, {"density", 7.85}}}})});
  const json reply = blame(requirement_id());
  // Setting a material adds nothing to the timeline, so there is no feature id or label to give,
  // and the command name and the reason carry the answer.
  EXPECT_TRUE(reply["brokenBy"].is_null());
  EXPECT_TRUE(reply["brokenByLabel"].is_null());
  EXPECT_EQ(reply["brokenByCommand"], "doc.set_material");
  EXPECT_EQ(reply["reasonId"], "requirement_blame.no_feature");
  EXPECT_EQ(reply["reason"], "It was broken by a doc.set_material that made no timeline feature of its own.");
  EXPECT_EQ(reply["reasonArgs"], json({{"command", "doc.set_material"}}));
}

TEST_F(Blame, TheAnswersThatBlameNothing) {
  build({box(10), require({{"quantity", "volume"}, {"entities", {"bd:1"}}, {"atLeast", 1}})});
  json reply = blame(requirement_id());
  EXPECT_EQ(reply["status"], "pass");
  EXPECT_EQ(reply["reasonId"], "requirement_blame.met");
  // For this answer the key is missing altogether, not null.
  EXPECT_FALSE(reply.contains("reasonArgs"));
  // A requirement that holds has nothing to blame, so no earlier model is rebuilt.
  EXPECT_EQ(reply["searched"], 0);
  document().features().edit(document().features().back().number, [](doc::Feature& f) { f.suppressed = true; });
  reply = blame(requirement_id());
  EXPECT_EQ(reply["status"], "suppressed");
  EXPECT_EQ(reply["reasonId"], "requirement_blame.suppressed");
  EXPECT_EQ(reply["statement"], "keep it");
  // An id that is not a plain existing feature gets one shared message, whether it has the wrong
  // form, names a body or is unknown. Only a real feature of another kind gets the second message,
  // which quotes its label.
  const std::vector<Refused> refusals{
      {"a sub-entity form", {{"featureId", "ft:2.1"}}, ErrorCode::invalid_argument, "requirement.not_a_feature",
       {{"id", "ft:2.1"}}},
      {"a body", {{"featureId", "bd:1"}}, ErrorCode::invalid_argument, "requirement.not_a_feature"},
      {"no such feature", {{"featureId", "ft:99"}}, ErrorCode::invalid_argument, "requirement.not_a_feature"},
      {"a feature that is no requirement", {{"featureId", "ft:1"}}, ErrorCode::invalid_argument,
       "requirement.not_a_requirement", {{"id", "ft:1"}, {"label", document().features().front().label}}, {"ft:1"}},
  };
  for (const Refused& c : refusals) expect_refused(run("query.requirement_blame", c.args), c);
}

TEST_F(Blame, ARequirementFailingFromTheStartBlamesWhatMadeItsBody) {
  // The box has 4000 mm3 and at most 1 is allowed, so the requirement never held. The model before
  // the box has no body to measure, and that change from "unmeasured" to "fail" is what puts the
  // blame on the box.
  build({box(10), require({{"quantity", "volume"}, {"entities", {"bd:1"}}, {"atMost", 1}})});
  const json reply = blame(requirement_id());
  EXPECT_EQ(reply["brokenBy"], "ft:" + std::to_string(document().features().front().number));
  EXPECT_EQ(reply["brokenByCommand"], "body.box");
  EXPECT_EQ(reply["before"], json({{"status", "unmeasured"}, {"measured", nullptr},
                                   {"reason", "bd:1 is not in the model at this point."},
                                   {"reasonId", "requirement_reason.absent"},
                                   {"reasonArgs", {{"count", 1}, {"names", "bd:1"}}}}));
  EXPECT_EQ(reply["after"]["status"], "fail");
  // The step that recorded the requirement is not counted as a candidate, so the only model
  // rebuilt is the one before the box.
  EXPECT_EQ(reply["searched"], 1);
}

TEST_F(Blame, TheSearchStopsAtFortyModels) {
  std::vector<journal::Record> records{box(10), require({{"quantity", "volume"}, {"entities", {"bd:1"}}, {"atMost", 1}})};
  // The parameters do not touch the volume, so none of them can end the search. They take
  // operations 4 to 48, and the 40 newest reach down to operation 9, which leaves p4 at operation
  // 8 as the first one not tried.
  for (std::size_t i = 0; i < 45; ++i) {
    records.push_back(record("param.create", {{"name", "p" + std::to_string(i)}, {"expression", "1"}}));
  }
  build(records);
  const json reply = blame(requirement_id());
  EXPECT_EQ(reply["searched"], 40);
  // doc.new, the box, the requirement, then the parameters: the 41st newest candidate is operation 8.
  EXPECT_EQ(reply["reasonId"], "requirement_blame.not_found");
  EXPECT_EQ(reply["reasonArgs"], json({{"change", "operation"}, {"command", "param.create"}, {"position", 8}, {"count", 40}}));
  EXPECT_EQ(reply["reason"],
            "Not found among the 40 models before the newest changes - what broke it is earlier than param.create "
            "(operation 8 of the recipe).");
  EXPECT_TRUE(reply["brokenBy"].is_null());
}

TEST_F(Blame, APrefixThatCannotBeRebuiltStopsTheSearchAndIsCounted) {
  // A recipe that does not begin by making its document, as a damaged file's may: no prefix rebuilds.
  session.documents.front().put_document(doc::Document("Part", "mm"));
  // The last argument, false, leaves out the step that makes the document, so positions here start
  // with the box at 1, the requirement at 2 and the parameter at 3.
  build({box(10), require({{"quantity", "volume"}, {"entities", {"bd:1"}}, {"atMost", 1}}),
         record("param.create", {{"name", "p"}, {"expression", "1"}})},
        false);
  const json reply = blame(requirement_id());
  // The attempt that failed is counted, and the search does not go on to older models after it.
  EXPECT_EQ(reply["searched"], 1);
  EXPECT_EQ(reply["reasonId"], "requirement_blame.unrebuildable");
  EXPECT_EQ(reply["reasonArgs"]["position"], 3);
  // The failure of the rebuild is nested whole inside the arguments, with a message id of its own.
  EXPECT_EQ(reply["reasonArgs"]["failure"]["messageId"], "rebuild.record_refused");
  // Only the beginning is compared, since the text continues with the refused step's own message.
  EXPECT_TRUE(reply["reason"].get<std::string>().starts_with(
      "The model as it stood before param.create (operation 3 of the recipe) could not be rebuilt, so the search "
      "stopped there: ft:1 (body.box) refused"));
}

}  // namespace
}  // namespace kelvo::bus
