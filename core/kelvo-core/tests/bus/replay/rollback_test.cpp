// The rollback marker and suppression as a saved recipe carries them: the recipe a save writes,
// replayed as an open replays it, comes back rolled back at the same place with the same held
// rows, and a suppressed feature under the same id.
#include "replay/branch_replay.hpp"
#include "document/recipe_json.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rollback.hpp"
#include "timeline_fixture.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::TimelineFixture;

std::vector<std::uint64_t> held_numbers_of(const DocumentSlot& slot) {
  std::vector<std::uint64_t> numbers;
  for (const HeldFeature& held : slot.rolled_back->held_features) numbers.push_back(held.feature.number);
  return numbers;
}

struct RollbackRecipes : TimelineFixture {
  // ft:1 box bd:1, ft:2 grows it, ft:3 and ft:4 two more boxes.
  void SetUp() override { build({box(20), grow("bd:1", -8), box(3), box(4)}); }

  // What opening a file of these records does: replay, keep every record, restore the marker.
  DocumentSlot& open(Session& into, std::vector<journal::Record> records) {
    for (journal::Record& record : records) record.fromFile = true;
    const journal::ReplayResult replay = journal::replay(records, registry, into);
    DocumentSlot& opened = into.documents.front();
    backfill_from_replay(records, replay);
    opened.timeline = shared_records(std::move(records));
    apply_rollback_marker(into, opened, registry);
    return opened;
  }
};

TEST_F(RollbackRecipes, ASavedRolledBackRecipeOpensRolledBackAtTheSamePlace) {
  ASSERT_TRUE(run("feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}}).ok);
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "ft:2"}}).ok);
  const std::vector<journal::Record> saved = recipe_with_rollback_marker(slot());
  ASSERT_EQ(saved.size(), 6u);
  EXPECT_EQ(saved[3].command, "feature.rollback_marker");
  EXPECT_EQ(saved[3].args, json::object());
  EXPECT_EQ(saved[3].feature, 0u);
  EXPECT_EQ(saved[4].command, "feature.suppressed");
  for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i].seq, i + 1);

  Session reopened;
  DocumentSlot& opened = open(reopened, saved);
  json expected = write_rollback_result(slot(), false);
  json got = write_rollback_result(opened, false);
  expected.erase("documentId");
  got.erase("documentId");
  EXPECT_EQ(got, expected);
  EXPECT_EQ(opened.timeline.size(), 3u);
  ASSERT_TRUE(opened.rolled_back);
  ASSERT_EQ(opened.rolled_back->held_features.size(), 2u);
  // The suppressed feature comes back suppressed, under its own id.
  const doc::Feature& held = opened.rolled_back->held_features[0].feature;
  EXPECT_EQ(held.number, 3u);
  EXPECT_TRUE(held.suppressed);
  EXPECT_EQ(held.command, "body.test_box");
  EXPECT_EQ(opened.rolled_back->held_features[0].author, "file:cl:1");
  // No number a held record made is handed out again.
  EXPECT_EQ(opened.document->feature_number_mark(), 4u);

  // Rolled to the end after opening, it is the part that was saved.
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "end"}}).ok);
  Session whole;
  DocumentSlot& all = open(whole, recipe_with_rollback_marker(slot()));
  EXPECT_FALSE(all.rolled_back);
  EXPECT_EQ(kelvo::test::model_summary(all)["bodies"], model()["bodies"]);
}

TEST_F(RollbackRecipes, AMarkerWithNothingAfterItIsDroppedAndAnUnbuildableHeldFeatureIsStillListed) {
  std::vector<journal::Record> records = plain_records(slot().timeline);
  records.push_back(rollback_marker_record());
  Session ending;
  DocumentSlot& opened = open(ending, records);
  EXPECT_FALSE(opened.rolled_back);
  EXPECT_EQ(opened.timeline.size(), records.size() - 1);

  // The grow cannot be replayed without its box: its row is made from its record.
  std::vector<journal::Record> broken = plain_records(slot().timeline);
  broken.insert(broken.begin() + 1, rollback_marker_record());
  broken.erase(broken.begin() + 2);  // the box the grow needs
  Session unbuildable;
  DocumentSlot& partial = open(unbuildable, broken);
  ASSERT_TRUE(partial.rolled_back);
  ASSERT_EQ(partial.rolled_back->held_features.size(), 3u);
  const doc::Feature& placeholder = partial.rolled_back->held_features[0].feature;
  EXPECT_EQ(placeholder.number, 2u);
  EXPECT_EQ(placeholder.command, "feature.test_grow");
  EXPECT_EQ(placeholder.label, "Not built: feature.test_grow");
  EXPECT_EQ(placeholder.refusal->code, "UNKNOWN_ENTITY");
  EXPECT_EQ(doc::recorded_json(placeholder.arguments), json({{"body", "bd:1"}, {"by", -8}}));
  EXPECT_FALSE(partial.rolled_back->held_features[0].at.empty());
}

// What an opened file holds back is the document's, settled as a marker move settles what it
// holds: a move through the history a file wrote after the marker goes, with the record it took
// back, and the steps of the rest stand below any step made after the open, so that a feature made
// while rolled back takes numbers above them and rolling to the end builds it before them.
TEST_F(RollbackRecipes, AnOpenedFileHoldsBackItsSettledRecordsAndTheirStepsBelowNewOnes) {
  std::vector<journal::Record> saved = plain_records(slot().timeline);
  saved.insert(saved.begin() + 2, rollback_marker_record());
  saved.push_back(record("doc.undo"));  // takes back ft:4's box
  Session reopened;
  DocumentSlot& opened = open(reopened, saved);
  ASSERT_TRUE(opened.rolled_back);
  std::vector<std::string> held;
  for (const journal::Record& record : opened.rolled_back->held_records) held.push_back(record.command);
  EXPECT_EQ(held, (std::vector<std::string>{"feature.test_grow", "body.test_box"}));
  EXPECT_EQ(held_numbers_of(opened), (std::vector<std::uint64_t>{2, 3}));
  ASSERT_EQ(opened.rolled_back->held_steps.size(), 2u);
  EXPECT_GT(opened.rolled_back->held_steps[0].step, opened.document->undo_steps().back().step);

  ASSERT_EQ(replay_journal({box(5), record("feature.set_rollback", {{"to", "end"}})}, registry, reopened).failed, 0u);
  std::vector<std::uint64_t> features;
  for (const doc::Feature& feature : opened.document->features()) features.push_back(feature.number);
  EXPECT_EQ(features, (std::vector<std::uint64_t>{1, 5, 2, 3}));
  EXPECT_FALSE(opened.rolled_back);
  // The history holds every step once, in the order the steps were made.
  std::vector<std::string> labels;
  std::uint64_t last = 0;
  for (const doc::UndoStep& step : opened.document->undo_steps()) {
    EXPECT_GT(step.step, last);
    last = step.step;
    labels.push_back(step.label);
  }
  EXPECT_EQ(labels.size(), 5u) << json(labels);
  EXPECT_EQ(labels.back(), "Roll to end");
}

// The journal holds the marker move and no marker record: recovered, the document is rolled back
// where it was, and what was made while rolled back stands before what is held.
TEST_F(RollbackRecipes, ARecoveredJournalMovesTheMarkerAsTheSessionDid) {
  const std::vector<journal::Record> journal = {
      record("doc.new", {{"name", "Part"}}), box(20), box(3), box(4), record("feature.set_rollback", {{"to", "ft:1"}}),
      box(6)};
  Session recovered;
  const ReplayCounts counts = replay_journal(journal, registry, recovered);
  EXPECT_EQ(counts.failed, 0u) << counts.first_failure;
  const DocumentSlot& slot = recovered.documents.front();
  ASSERT_TRUE(slot.rolled_back);
  EXPECT_EQ(write_rollback_result(slot, false)["after"], "ft:4");
  ASSERT_EQ(slot.rolled_back->held_features.size(), 2u);
  EXPECT_EQ(slot.rolled_back->held_features[0].feature.number, 2u);
  ASSERT_EQ(slot.timeline.size(), 3u);
  EXPECT_EQ(slot.timeline[2].feature, 4u);
  EXPECT_EQ(slot.document->undo_steps()[slot.document->undo_steps().size() - 2].label, "Roll back to Create Box1");
}

TEST(RollbackSplit, APositionSplitsTheRecipeAfterTheLastRecordOfItsFeature) {
  const auto made = [](std::uint64_t feature, std::uint64_t step = 0) {
    journal::Record record;
    record.feature = feature;
    record.replayNumber = step;
    return record;
  };
  // doc.new, ft:1, a record making nothing, ft:2, ft:1 again (an undo brought it back), ft:3.
  const std::vector<journal::Record> records = {made(0), made(1), made(0), made(2), made(1), made(3)};
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"end", 6}, {"start", 1}, {"ft:2", 4}, {"ft:1", 5}, {"ft:3", 6}, {"ft:9", std::nullopt}, {"ft:0", std::nullopt},
      {"bd:1", std::nullopt}};
  for (const auto& [position, split] : cases) EXPECT_EQ(split_position(records, position), split) << position;
  EXPECT_EQ(split_position({}, "ft:1"), std::nullopt);
  EXPECT_EQ(split_position({}, "start"), 0u);
  // ft:2 and ft:3 made in one gesture, one step: the marker never falls between them.
  const std::vector<journal::Record> gesture = {made(0), made(1, 1), made(2, 2), made(3, 2), made(4, 3)};
  EXPECT_EQ(split_position(gesture, "ft:2"), 4u);
  EXPECT_EQ(split_position(gesture, "ft:1"), 2u);
}

// Opening a recipe driven by expressions builds it against the parameters it leaves, and a marker
// move rebuilds the part before the marker against the parameters it reads as opening the saved
// recipe reads them: those its own records make, and those only held records make as the whole
// recipe leaves them.
struct RollbackParameters : TimelineFixture {
  static journal::Record parameter(const std::string& command, const std::string& name, const char* expression) {
    json args = {{"name", name}};
    if (expression) args["expression"] = expression;
    return record(command, std::move(args));
  }
  static journal::Record real_box(double x, const std::string& reads = "") {
    json args = {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", {{"x", x}, {"y", 0}, {"z", 0}}}};
    if (!reads.empty()) args["expressions"] = {{"width", reads}};
    return record("body.box", std::move(args));
  }
  json bodies_of(const DocumentSlot& slot) {
    const json summary = kelvo::test::model_summary(slot);
    return {summary["bodies"], summary["geometryDigest"]};
  }
};

TEST_F(RollbackParameters, APartRolledBackBeforeAParameterItReadsBuildsAsItsSavedRecipeOpens) {
  // ft:4 reads p1 and is moved first; held behind ft:2, p1 still has its first value, and held
  // behind ft:4, p1 is made only by held records, which leave it at 2.
  build({real_box(0), parameter("param.create", "p1", "1"), real_box(10), real_box(20),
         parameter("param.set", "p1", "2"), real_box(30, "p1")});
  ASSERT_TRUE(run("feature.reorder", {{"feature", "ft:4"}}).ok);
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "ft:2"}}).ok);
  ASSERT_TRUE(run("feature.set_rollback", {{"to", "ft:4"}}).ok);
  const json bodies = model()["bodies"];
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["max"][0].get<double>() - bodies[0]["min"][0].get<double>(), 2.0);

  const LoadedRecipe opened = load_recipe(recipe_with_rollback_marker(slot()), registry, session, {});
  EXPECT_EQ(opened.replay.refused, 0u) << opened.replay.firstFailure;
  EXPECT_EQ(opened.rebuild_failure, "");
  EXPECT_EQ(bodies_of(opened.scratch->documents.front()), bodies_of(slot()));
}

TEST_F(RollbackParameters, ARecipeOpensAgainstTheParametersItLeaves) {
  // ft:1 reads p1, which is made after it (a reorder put it first). Replayed against no table it is
  // refused, so is the move of its body, and the recorded undo takes back p1's change in place of
  // the move: that replay leaves p1 at 1, while the recipe leaves it at 5.
  const std::vector<journal::Record> recipe = {
      record("doc.new", {{"name", "Part"}}),
      real_box(0, "p1"),
      parameter("param.create", "p1", "1"),
      parameter("param.set", "p1", "5"),
      record("feature.move", {{"type", "translate"}, {"bodies", {"bd:1"}}, {"delta", {{"x", 0}, {"y", 1}, {"z", 0}}}}),
      record("doc.undo")};
  const LoadedRecipe opened = load_recipe(recipe, registry, session, {});
  EXPECT_EQ(opened.replay.refused, 0u) << opened.replay.firstFailure;
  const DocumentSlot& built = opened.scratch->documents.front();
  ASSERT_EQ(built.document->parameters().size(), 1u);
  EXPECT_EQ(built.document->parameters()[0].expression, "5");
  const json bodies = kelvo::test::model_summary(built)["bodies"];
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["max"][0].get<double>() - bodies[0]["min"][0].get<double>(), 5.0);
}

TEST_F(RollbackParameters, RollingForwardOverTheDeletionOfAParameterAPartReadsIsRefused) {
  // Held behind ft:2, a record deletes p3; ft:5, made meanwhile, reads p3 and is moved first.
  build({real_box(0), parameter("param.create", "p3", "1"), real_box(10), real_box(20),
         parameter("param.delete", "p3", nullptr), real_box(30), record("feature.set_rollback", {{"to", "ft:2"}}),
         real_box(40, "p3")});
  ASSERT_TRUE(run("feature.reorder", {{"feature", "ft:5"}}).ok);
  const json before = model();
  const Outcome refused = run("feature.set_rollback", {{"to", "end"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(wire_code(refused.error.code), "RESULT_INVALID");
  EXPECT_EQ(model(), before);
}

struct RecipeRewrites : TimelineFixture {
  void SetUp() override { build({box(20), box(3), box(4)}); }
};

// Suppressing finds the record that made the feature by its number and rebuilds from there; the
// states a replay passed through stand in for the records before the first it changed; a request
// for the state it is in replays nothing.
TEST_F(RecipeRewrites, EachRequestReplaysTheRecipeAsOftenAsItMustAndNoMore) {
  const std::uint64_t records = 3;
  ASSERT_TRUE(run("feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}}).ok);
  EXPECT_EQ(runs.total(), records - 1);  // nothing kept yet; the suppressed box runs no handler of its own
  runs.by_command.clear();
  ASSERT_TRUE(run("feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}}).ok);
  EXPECT_EQ(runs.total(), 0u);
  ASSERT_TRUE(run("feature.suppress", {{"feature", "ft:2"}, {"suppressed", false}}).ok);
  EXPECT_EQ(runs.total(), records - 1);  // the box put back and the one after it
  // A move numbers the recipe's features (a replay the kept states answer), then replays it in the
  // new order from the moved record on.
  runs.by_command.clear();
  ASSERT_TRUE(run("feature.reorder", {{"feature", "ft:3"}}).ok);
  EXPECT_EQ(runs.total(), records);
}

}  // namespace
}  // namespace kelvo::bus
