// feature.edit and construct.edit in process: the refusals a live core cannot be brought to, and
// how often each edit replays the recipe.
#include "timeline_fixture.hpp"

namespace kelvo::bus {

CommandDef feature_edit();

namespace {

using test::box;
using test::grow;
using test::pad;
using test::plane;
using test::TimelineFixture;

struct TimelineEdits : TimelineFixture {
  // ft:1 box bd:1, ft:2 grows it, pl:1, ft:3 pad on it.
  void SetUp() override { build({box(20), grow("bd:1", -8), plane(10), pad("pl:1", 2)}); }
};

TEST_F(TimelineEdits, TheHandlerRefusesWhatItCannotEditBeforeItLooksAtTheArguments) {
  document().features().edit(2, [](doc::Feature& feature) { feature.suppressed = true; });
  document().features().edit(3, [](doc::Feature& feature) { feature.command = "feature.extrude_retired"; });
  // Called without the registry's guard, which rewrites a wrong-kind id before the handler's own refusal shows.
  const CommandDef command = feature_edit();
  const auto edit = [&](const std::string& feature) {
    Context context = context_of(first);
    context.args = {{"feature", feature}, {"arguments", {{"whatever", 1}}}};
    return command.handler(context);
  };

  const Outcome body = edit("bd:1");
  EXPECT_EQ(wire_code(body.error.code), "UNKNOWN_ENTITY");
  EXPECT_EQ(body.error.messageMark->id, "feature_edit.no_such_feature");
  EXPECT_EQ(body.error.entities, std::vector<std::string>{"bd:1"});

  const Outcome suppressed = edit("ft:2");
  EXPECT_EQ(wire_code(suppressed.error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(suppressed.error.message, "ft:2 is suppressed, so its arguments cannot be changed.");
  EXPECT_EQ(suppressed.error.hint,
            "Unsuppress it with feature.suppress (suppressed: false), edit it, then suppress it again.");
  EXPECT_EQ(suppressed.error.entities, std::vector<std::string>{"ft:2"});

  const Outcome missing = edit("ft:3");
  EXPECT_EQ(wire_code(missing.error.code), "UNKNOWN_COMMAND");
  EXPECT_EQ(missing.error.message, "This build does not have feature.extrude_retired, so it cannot rebuild ft:3.");
  EXPECT_EQ(missing.error.messageArgs, json({{"command", "feature.extrude_retired"}, {"id", "ft:3"}}));
  EXPECT_EQ(runs.total(), 0u);
}

// A feature edit finds the record that made the feature by the numbers the recipe holds and
// replays the edited recipe from that record on: the states a replay passed through stand in for
// the records before. A plane edit looks for its record by replaying the recipe first.
TEST_F(TimelineEdits, EachEditReplaysTheRecipeAsOftenAsItMustAndNoMore) {
  const std::uint64_t records = 4;  // the test commands of the recipe; doc.new is not counted
  ASSERT_TRUE(run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}, {"height", 10}}}}).ok);
  EXPECT_EQ(runs.total(), records);  // the box is the first record

  runs.by_command.clear();
  ASSERT_TRUE(run("construct.edit", {{"planeId", "pl:1"}, {"distance", 20}}).ok);
  EXPECT_EQ(runs.total(), records + 2);  // the search, then the plane and the pad on it

  // Refused before the rebuild: no replay at all; unchanged: the plane's search alone.
  runs.by_command.clear();
  EXPECT_FALSE(run("feature.edit", {{"feature", "ft:9"}, {"arguments", json::object()}}).ok);
  EXPECT_TRUE(run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}}).ok);
  EXPECT_EQ(runs.total(), 0u);
  EXPECT_TRUE(run("construct.edit", {{"planeId", "pl:1"}, {"distance", 20}}).ok);
  EXPECT_EQ(runs.total(), records);
}

TEST_F(TimelineEdits, APlaneWhoseMakingRecordIsNotInTheRecipeCannotBeEdited) {
  doc::PlaneDraft draft;
  draft.type = "offset";
  draft.distance = 4;
  document().add_construction_plane(std::move(draft));
  const Outcome refused = run("construct.edit", {{"planeId", "pl:2"}, {"distance", 5}});
  EXPECT_EQ(wire_code(refused.error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(refused.error.message, "This document's recipe does not contain the command that made pl:2.");
  EXPECT_EQ(refused.error.hint,
            "Delete the plane and build it again with construct.plane - that puts it in the recipe, where it can be "
            "edited.");
  EXPECT_FALSE(refused.error.messageMark);
}

}  // namespace
}  // namespace kelvo::bus
