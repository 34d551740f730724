// query.features in process: who made each feature and when, read from the undo step that minted
// it; groups, notes, and the features held after a rollback marker.
#include "timeline_fixture.hpp"
#include "document/organisation_records.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::FakeConnection;
using test::TimelineFixture;

// Builds a two-box document, one record per client, then runs query.features as a chosen
// connection and compares the JSON rows. The client and time of a row come from the undo step that
// minted the feature, while the author's kind and name are looked up in the session's identities
// when the query runs. The tests therefore change the identities, the undo history or the rollback
// slot in place and query again without rebuilding.
struct QueryFeatures : TimelineFixture {
  void SetUp() override {
    // The client id has to be set before build runs the records. It makes ft:2 the second
    // connection's feature, while ft:1 stays with the first.
    journal::Record by_second = box(3);
    by_second.clientId = "cl:2";
    build({box(1), by_second});
  }

  json features(FakeConnection& caller) {
    const Outcome listed = run("query.features", json::object(), caller);
    EXPECT_TRUE(listed.ok);
    return listed.result;
  }
};

TEST_F(QueryFeatures, EachRowSaysWhoMadeItAsTheyDeclaredThemselves) {
  // The empty name is reported as null, not as an empty string, while the kind still comes
  // through.
  session.identities["cl:2"] = ClientIdentity{"ai", ""};
  const json rows = features(first)["features"];
  ASSERT_EQ(rows.size(), 2u);
  // Never declared: no author, but still the caller's own.
  EXPECT_EQ(rows[0]["mine"], true);
  EXPECT_EQ(rows[0]["authorKind"], nullptr);
  EXPECT_EQ(rows[0]["authorName"], nullptr);
  EXPECT_EQ(rows[1]["mine"], false);
  EXPECT_EQ(rows[1]["authorKind"], "ai");
  EXPECT_EQ(rows[1]["authorName"], nullptr);
  EXPECT_EQ(rows[1]["at"], document().undo_steps()[1].at);

  session.identities["cl:2"] = ClientIdentity{"ai", "Helper"};
  EXPECT_EQ(features(second)["features"][1]["authorName"], "Helper");
  // The row is the same one that was not "mine" above; the answer depends on which connection
  // asks.
  EXPECT_EQ(features(second)["features"][1]["mine"], true);

  // A minting step that was undone and not redone made nothing that exists now.
  document().undo_step();
  // Undo takes ft:2 out of the feature table but leaves its step in the list. Pushing the feature
  // back by hand gives a row whose minting step is not applied.
  document().features().push_back(*document().undo_steps()[1].features.front());
  const json undone = features(second)["features"][1];
  EXPECT_EQ(undone["mine"], false);
  EXPECT_EQ(undone["authorKind"], nullptr);
  EXPECT_EQ(undone["authorName"], nullptr);
  EXPECT_EQ(undone["at"], "");
}

TEST_F(QueryFeatures, GroupsAndNotesAreReportedWhereTheyExist) {
  document().create_timeline_group("Base", {1}, doc::StepOptions{});
  doc::IntentNote note;
  note.note = "holds the lid";
  note.at = "2024-05-06T07:08:09.000Z";
  note.author = "cl:2";
  note.author_kind = "human";
  // The model has bd:1 but no bd:9, and that one missing entity is enough to make the note stale.
  note.entities = {"bd:1", "bd:9"};
  ASSERT_TRUE(document().set_feature_intent({{2, note}}, doc::StepOptions{}));

  const json listed = features(first);
  EXPECT_EQ(listed["groups"], json::parse(R"([{"groupId":"tg:1","name":"Base"}])"));
  EXPECT_EQ(listed["features"][0]["group"], "tg:1");
  EXPECT_FALSE(listed["features"][0].contains("intent"));
  EXPECT_FALSE(listed["features"][1].contains("group"));
  // The kind is stored in the note itself, so it reads "human" although this test declares no
  // identity for cl:2; the name stays null.
  EXPECT_EQ(listed["features"][1]["intent"], json::parse(R"({"note":"holds the lid","at":"2024-05-06T07:08:09.000Z",
      "mine":false,"authorKind":"human","authorName":null,"stale":true,
      "entities":[{"entityId":"bd:1","alive":true},{"entityId":"bd:9","alive":false}]})"));
  EXPECT_FALSE(listed.contains("rollback"));
}

TEST_F(QueryFeatures, FeaturesHeldAfterTheMarkerAreListedAfterTheBuiltOnes) {
  doc::Feature later;
  later.number = 7;
  later.command = "body.test_box";
  later.label = "Create Box7";
  later.arguments = doc::recorded({{"size", 2}});
  // A held feature has no undo step to read, so its client and time are kept beside it. Here cl:2
  // is the caller, which makes the row "mine".
  slot().rolled_back = RollbackState{{box(2)}, {HeldFeature{later, "cl:2", "2024-01-01T00:00:00.000Z"}}, {}};

  const json listed = features(second);
  ASSERT_EQ(listed["features"].size(), 3u);
  EXPECT_EQ(listed["features"][2], json({{"featureId", "ft:7"},
                                         {"command", "body.test_box"},
                                         {"label", "Create Box7"},
                                         {"arguments", {{"size", 2}}},
                                         {"suppressed", false},
                                         {"mine", true},
                                         {"authorKind", nullptr},
                                         {"authorName", nullptr},
                                         {"at", "2024-01-01T00:00:00.000Z"},
                                         {"rolledBack", true}}));
  // The marker stands after the last built feature, ft:2, and ft:7 is the one feature held.
  EXPECT_EQ(listed["rollback"], json({{"after", "ft:2"}, {"held", 1}}));
}

}  // namespace
}  // namespace kelvo::bus
