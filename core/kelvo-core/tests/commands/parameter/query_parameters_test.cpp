// query.parameters in process, where a parameter's intent note can be written directly: the
// where-used view of each row, and a query that leaves the document as it was.
#include <gtest/gtest.h>

#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using QueryParameters = test::TimelineFixture;

TEST_F(QueryParameters, EachRowSaysWhereTheParameterIsUsedAndCarriesItsIntentNote) {
  build({record("param.create", {{"name", "w"}, {"expression", "4"}}),
         record("param.create", {{"name", "unused"}, {"expression", "w + 1"}}),
         record("body.test_box", {{"size", 1}, {"expressions", {{"size", "w"}}}})});
  journal::Record featureless = record("construct.test_note", {{"expressions", {{"x", "w * 2"}}}});
  featureless.seq = 99;
  slot().timeline.push_back(featureless);
  doc::IntentNote note;
  note.note = "Matches the rail spacing";
  note.author = "cl:1";
  ASSERT_TRUE(document().set_parameter_intent({{"w", note}}, doc::StepOptions{"param.set_intent", "", "cl:1", ""}));
  const std::uint64_t revision = document().revision();
  const std::size_t steps = document().undo_steps().size();

  const Outcome listed = run("query.parameters");
  ASSERT_TRUE(listed.ok) << listed.error.message;
  EXPECT_TRUE(listed.events.empty());
  const json& rows = listed.result["parameters"];
  ASSERT_EQ(rows.size(), 2u);
  const json& used = rows[0]["usedByOperations"];
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0]["command"], "body.test_box");
  EXPECT_TRUE(used[0]["featureId"].get<std::string>().starts_with("ft:"));
  EXPECT_EQ(used[1], json({{"seq", 99}, {"command", "construct.test_note"}}));
  EXPECT_EQ(rows[0]["usedBy"], json::array({"unused"}));
  EXPECT_EQ(rows[0]["intent"]["note"], "Matches the rail spacing");
  EXPECT_EQ(rows[1]["usedByOperations"], json::array());
  EXPECT_FALSE(rows[1].contains("intent"));
  EXPECT_EQ(rows[1]["value"], 5);
  EXPECT_EQ(listed.result["functions"].size(), 21u);

  EXPECT_EQ(run("query.parameters").result, listed.result);
  EXPECT_EQ(document().revision(), revision);
  EXPECT_EQ(document().undo_steps().size(), steps);
}

// A record whose step is undone does not stand on a parameter: the next command, the deletion
// itself, discards that step for good (the marker's move discards it here). One the rollback marker
// holds does: rolling forward builds it.
TEST_F(QueryParameters, OnlyRecordsInForceStandOnAParameter) {
  build({record("param.create", {{"name", "w"}, {"expression", "4"}}),
         record("body.test_box", {{"size", 1}, {"expressions", {{"size", "w"}}}}),
         record("body.test_box", {{"size", 2}, {"expressions", {{"size", "w + 1"}}}})});
  const auto users = [this] {
    const Outcome listed = run("query.parameters");
    std::vector<std::string> features;
    for (const json& row : listed.result["parameters"][0]["usedByOperations"]) features.push_back(row["featureId"]);
    return features;
  };
  EXPECT_EQ(users(), (std::vector<std::string>{"ft:1", "ft:2"}));
  ASSERT_TRUE(run("doc.undo").ok);
  EXPECT_EQ(users(), std::vector<std::string>{"ft:1"});
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "start"}}).ok);
  EXPECT_EQ(users(), std::vector<std::string>{"ft:1"});
  EXPECT_EQ(wire_code(run("param.delete", {{"name", "w"}}).error.code), "INVALID_ARGUMENT");
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "end"}}).ok);
  EXPECT_EQ(users(), std::vector<std::string>{"ft:1"});
}

}  // namespace
}  // namespace kelvo::bus
