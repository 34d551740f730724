// The shared new-body tail and the `occurrence` argument, with real Open CASCADE shapes.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>

#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/session.hpp"
#include "document/recipe_json.hpp"
#include "fake_connection.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/new_body_reply.hpp"
#include "test_shapes.hpp"
#include "document/assembly_records.hpp"

namespace kelvo::bus {
namespace {

using kernel::test::box_shape;
using kernel::test::sheet_shape;
using kernel::test::wrapped;

using test::FakeConnection;

// Feeds shapes to `add_built_body` and checks both what it answers and what it leaves in the
// document. The fixture puts component 2 and its placement 1 into a millimetre document; gtest
// builds a new fixture for each test, so body numbers start again at 1. `context` ties arguments
// to the fixture's session, client and command, and `box` sends a solid of 10 by 20 by 30 through
// the shared tail. The later tests cover the `occurrence` argument and the json writers for points
// and boxes, which need no session.
struct NewBodyReply : ::testing::Test {
  NewBodyReply() {
    session.documents[0].put_document(doc::Document("Part", "mm"));
    doc::Document& d = document();
    // Component 2 goes in before the placement that names it. Placement 1 is what "oc:1" finds
    // below, while "oc:9" has nothing behind it.
    d.components().put(doc::Component{2, "Wheel", doc::Recorded::object(), {}});
    doc::Occurrence placement;
    placement.number = 1;
    placement.component = doc::ComponentNumber{2};
    d.occurrences().put(placement);
  }

  doc::Document& document() { return *session.documents[0].document; }

  // The context holds bare pointers to members of the fixture, so it must not outlive the test
  // that made it.
  Context context(json args) {
    Context made;
    made.args = std::move(args);
    made.session = &session;
    made.connection = &client;
    made.command = &running;
    return made;
  }

  // Zero stands for none in both numbers: with feature 0 the reply has no `featureId`, and with
  // placement 0 the body's `occurrence` stays 0.
  Outcome box(json args, std::uint64_t feature = 0, std::uint64_t placement = 0) {
    Context made = context(std::move(args));
    return add_built_body(made, {.base_name = "box",
                                 .built = wrapped(box_shape(10, 20, 30)),
                                 .feature = doc::FeatureNumber{feature},
                                 .placement = doc::PlacementNumber{placement}});
  }

  Session session;
  FakeConnection client{"cl:1"};
  CommandDef running{.name = "primitive.box"};
};

TEST_F(NewBodyReply, AnswersWithIdsBoxAndEvent) {
  const Outcome outcome = box(json::object(), 4);
  ASSERT_TRUE(outcome.ok);
  const json& result = outcome.result;
  EXPECT_EQ(result["bodyId"], "bd:1");
  EXPECT_EQ(result["name"], "Box1");
  // A face id joins the body's number and a count from zero, so the six faces of body 1 run from
  // fc:1.0 to fc:1.5.
  EXPECT_EQ(result["faceIds"], json({"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"}));
  EXPECT_EQ(result["boundingBox"]["min"], (json{{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}));
  EXPECT_DOUBLE_EQ(result["boundingBox"]["max"]["y"].get<double>(), 20);
  EXPECT_EQ(result["featureId"], "ft:4");
  // These members are left out for a plain solid, not sent as false or null, so a reader has to
  // test for their presence.
  EXPECT_FALSE(result.contains("sheet") || result.contains("wire") || result.contains("sheetMetalRule"));
  ASSERT_EQ(outcome.events.size(), 1u);
  EXPECT_EQ(outcome.events[0], (Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}}));

  const doc::Body& body = *document().find(doc::BodyNumber{1});
  EXPECT_EQ(body.occurrence, 0u);
  EXPECT_EQ(body.feature_number, 4u);
  const doc::UndoStep& step = document().undo_steps().back();
  // The label uses the name the body ended up with, here the base name "box" capitalised and
  // numbered.
  EXPECT_EQ(step.label, "Create Box1");
  EXPECT_EQ(step.client_id, "cl:1");
  EXPECT_EQ(step.command, "primitive.box");
  ASSERT_EQ(step.features.size(), 1u);
  // The step records the arguments as they were sent, so an empty object stays empty and the
  // generated name is not added to it.
  EXPECT_EQ(doc::recorded_json(step.features[0]->arguments), json::object());

  // A name in the arguments is used as given, without a number after it.
  const Outcome named = box({{"name", "Lid"}});
  EXPECT_EQ(named.result["name"], "Lid");
  EXPECT_FALSE(named.result.contains("featureId"));
}

TEST_F(NewBodyReply, SheetsWiresPlacementsAndRules) {
  Context sheet_context = context(json::object());
  const Outcome sheet =
      add_built_body(sheet_context, {.base_name = "patch",
                                     .built = wrapped(sheet_shape(5)),
                                     .placement = doc::PlacementNumber{1},
                                     .rule = doc::SheetMetalRule{2, 1, 0.44, {"tear", std::nullopt, std::nullopt}}});
  EXPECT_EQ(sheet.result["sheet"], true);
  EXPECT_FALSE(sheet.result.contains("wire"));
  // The two unset relief values are left out of the json altogether; `relief` holds its type and
  // nothing else.
  EXPECT_EQ(sheet.result["sheetMetalRule"],
            (json{{"thickness", 2}, {"bendRadius", 1}, {"kFactor", 0.44}, {"relief", {{"type", "tear"}}}}));
  EXPECT_EQ(document().find(doc::BodyNumber{1})->occurrence, 1u);

  // No placement and no rule are passed for this wire. Both come from `source_body`, the sheet
  // made above, which is why the checks below find occurrence 1 and thickness 2.
  Context wire_context = context(json::object());
  const Outcome wire = add_built_body(
      wire_context, {.base_name = "helix",
                     .built = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape()),
                     .segments = 32,
                     .source_body = doc::BodyNumber{1}});
  EXPECT_EQ(wire.result["wire"], true);
  // An edge has no faces, yet `faceIds` is still present as an empty array.
  EXPECT_EQ(wire.result["faceIds"], json::array());
  const doc::Body& helix = *document().find(doc::BodyNumber{2});
  EXPECT_EQ(helix.occurrence, 1u);  // the source body's placement
  EXPECT_EQ(helix.sheet_metal_rule->thickness, 2);
  EXPECT_EQ(helix.segments, 32u);
}

TEST_F(NewBodyReply, OneGroupTokenMakesOneUndoStep) {
  ASSERT_TRUE(box({{"group", "drag-1"}}).ok);
  ASSERT_TRUE(box({{"group", "drag-1"}}).ok);
  ASSERT_TRUE(box({{"group", ""}}).ok);
  // Three boxes give two steps: the pair sharing "drag-1" becomes one step with two records, and
  // the third box gets its own. The count also shows that the fixture's component and placement
  // made no step.
  ASSERT_EQ(document().undo_steps().size(), 2u);
  EXPECT_EQ(document().undo_steps()[0].records.size(), 2u);
  EXPECT_EQ(document().undo_steps()[0].commands, 2u);
  // Two undos remove three bodies, because the first step takes both grouped boxes away together.
  ASSERT_TRUE(document().undo_step());
  ASSERT_TRUE(document().undo_step());
  EXPECT_TRUE(document().bodies().empty());
}

TEST_F(NewBodyReply, OccurrenceArgument) {
  // A missing argument and a refused one both give the empty handle. Only `refusal` tells them
  // apart, so a caller has to look at it before using the handle.
  EXPECT_EQ(resolve_occurrence_argument(context(json::object())).handle, doc::PlacementNumber{});
  EXPECT_FALSE(resolve_occurrence_argument(context(json::object())).refusal);
  const Resolved found = resolve_occurrence_argument(context({{"occurrence", "oc:1"}}));
  EXPECT_EQ(found.handle, doc::PlacementNumber{1});
  EXPECT_FALSE(found.refusal);

  struct Case {
    const char* text;
    const char* code;
    const char* message_id;
    std::vector<std::string> entities;
    const char* message;
  };
  // The three ways to fail: an id with another prefix, a prefix without a number, and a
  // well-formed id that matches no placement. The second names no entity, though its text still
  // appears in the message and in `messageArgs`.
  const std::vector<Case> cases = {
      {"cp:2",
       "INVALID_ARGUMENT",
       "registry.component_placement_id",
       {"cp:2"},
       "\"cp:2\" is not a component placement ID."},
      {"oc", "INVALID_ARGUMENT", "registry.component_placement_id", {}, "\"oc\" is not a component placement ID."},
      {"oc:9",
       "UNKNOWN_ENTITY",
       "placement.not_found",
       {"oc:9"},
       "There is no component placement oc:9 in this document."},
  };
  for (const Case& c : cases) {
    const Resolved refused = resolve_occurrence_argument(context({{"occurrence", c.text}}));
    ASSERT_TRUE(refused.refusal) << c.text;
    EXPECT_EQ(refused.handle, doc::PlacementNumber{}) << c.text;
    const Error& error = refused.refusal->error;
    EXPECT_EQ(wire_code(error.code), c.code) << c.text;
    EXPECT_EQ(error.messageMark->id, c.message_id) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
    EXPECT_EQ(error.entities, c.entities) << c.text;
    EXPECT_EQ(error.messageArgs, (json{{"id", c.text}})) << c.text;
  }
  // An id of the right kind that is merely absent has nothing to be reworded, so the rewrite
  // returns nothing and the error stands.
  const Resolved missing = resolve_occurrence_argument(context({{"occurrence", "oc:9"}}));
  EXPECT_EQ(rewrite_wrong_kind(missing.refusal->error), std::nullopt);

  const json schema = occurrence_schema();
  EXPECT_EQ(schema["type"], "string");
  EXPECT_FALSE(schema.contains("default"));

  // The features that can also modify a body say the placement is for a new body only, and
  // otherwise describe the very same argument.
  const json placement = new_body_placement_schema();
  const std::string description = placement["description"].get<std::string>();
  const std::string sentence =
      " For new_body only. Refused with join, cut and intersect: those file their result where the body they "
      "modified already is, so there is no new body for this to place.";
  // Needed before the subtraction below: the sizes are unsigned, so a description shorter than the
  // sentence would wrap round to a huge offset.
  ASSERT_GT(description.size(), sentence.size());
  EXPECT_EQ(description.substr(description.size() - sentence.size()), sentence);
  EXPECT_EQ(description.substr(0, description.size() - sentence.size()), schema["description"]);
  // With the descriptions taken out of both copies the rest must be equal, so a change to one
  // schema has to be made in the other as well.
  json without_description = placement;
  without_description.erase("description");
  json plain = schema;
  plain.erase("description");
  EXPECT_EQ(without_description, plain);
}

TEST(NewBodyJson, PointsAndBoxesAreObjects) {
  EXPECT_EQ(point_json(1, -2.5, 3), (json{{"x", 1.0}, {"y", -2.5}, {"z", 3.0}}));
  // The six numbers are the low corner's x, y, z followed by the high corner's, not pairs per
  // axis.
  EXPECT_EQ(bounding_box_json({0, 1, 2, 3, 4, 5}),
            (json{{"min", {{"x", 0.0}, {"y", 1.0}, {"z", 2.0}}}, {"max", {{"x", 3.0}, {"y", 4.0}, {"z", 5.0}}}}));
}

// Snapped to the step without the noise a multiplication by the step adds back, and never -0.
TEST(NewBodyJson, SnappedPointsLandOnTheirStepExactly) {
  const json snapped = point3_to_json_snapped({-4e-13, 2.5e-10, 1.0000000004}, 1e-9);
  EXPECT_EQ(snapped, (json{{"x", 0.0}, {"y", 0.0}, {"z", 1.0}}));
  // Equality cannot catch this, since -0.0 compares equal to 0.0. The sign bit is tested directly,
  // and the dumped text below would show the minus.
  EXPECT_FALSE(std::signbit(snapped["x"].get<double>()));
  EXPECT_EQ(snapped.dump(), R"({"x":0.0,"y":0.0,"z":1.0})");
  // Values go to the nearest step, and a half goes away from zero: 2.5e-9 at 1e-9 gives 3e-9, and
  // its negative gives -3e-9. A step need not be a power of ten: 7.4 is 2.96 steps of 2.5, so it
  // lands on 3 steps, 7.5.
  const struct {
    double value;
    double step;
    double expected;
  } cases[] = {
      {15.0, 1e-9, 15.0},
      {125.00000000000001, 1e-9, 125.0},
      {0.1, 1e-12, 0.1},
      {-3e-13, 1e-12, 0.0},
      {5.0000000004, 1e-9, 5.0},
      {-10.0000000006, 1e-9, -10.000000001},
      {2.5e-9, 1e-9, 3e-9},
      {-2.5e-9, 1e-9, -3e-9},
      {7.4, 2.5, 7.5},
  };
  for (const auto& c : cases) {
    // Compared exactly and not within a tolerance, because the last-digit noise is the very thing
    // under test.
    EXPECT_EQ(snap_to_step(c.value, c.step), c.expected) << c.value << " at " << c.step;
    EXPECT_EQ(point3_to_json_snapped({c.value, 0, 0}, c.step)["x"].get<double>(), c.expected) << c.value;
  }
  EXPECT_FALSE(std::signbit(snap_to_step(-3e-13, 1e-12)));
}

}  // namespace
}  // namespace kelvo::bus
