// Rebuilding the open document: all or nothing for the slot, with the undo history's rebuild steps
// and step times carried across, and the failure fields a refusal is built from.
#include "replay/rebuild_document.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::TimelineFixture;

std::vector<std::string> step_times(const doc::Document& document) {
  std::vector<std::string> times;
  for (const doc::UndoStep& step : document.undo_steps()) times.push_back(step.at);
  return times;
}

std::vector<std::string> step_labels_of(const doc::Document& document) {
  std::vector<std::string> labels;
  for (const doc::UndoStep& step : document.undo_steps()) labels.push_back(step.label);
  return labels;
}

struct RebuildDocument : TimelineFixture {
  void SetUp() override { build({box(20), grow("bd:1", -8)}); }

  RebuildReport edit_box(double size) {
    RebuildReport report;
    Context context = context_of(first);
    rebuild_with_feature_edit(report, context, registry, 1, {{"size", size}, {"height", 10}}, "");
    return report;
  }
};

TEST_F(RebuildDocument, AFailedRebuildLeavesTheSlotExactlyAsItWas) {
  const json before = model();
  const RecordList recipe = slot().timeline;
  const std::uint64_t generation = slot().generation;
  const std::vector<std::string> times = step_times(document());

  const RebuildReport report = edit_box(5);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.first_failure_index, 3u);
  EXPECT_EQ(report.failed_command, "feature.test_grow");
  EXPECT_EQ(report.failed_feature, 2u);
  EXPECT_EQ(report.failure_ids, (std::vector<std::string>{"bd:1"}));
  EXPECT_TRUE(report.missing_ids.empty());
  EXPECT_EQ(report.message,
            "ft:2 (feature.test_grow) refused: INVALID_ARGUMENT - bd:1 would shrink to nothing.");
  EXPECT_EQ(report.payload["messageId"], "rebuild.record_refused");
  EXPECT_EQ(report.replayed, 0u);

  EXPECT_EQ(model(), before);
  EXPECT_EQ(slot().timeline, recipe);
  EXPECT_EQ(slot().generation, generation);
  EXPECT_EQ(step_times(document()), times);
}

TEST_F(RebuildDocument, ARebuildKeepsTheDocumentsIdentityItsRebuildStepsAndItsStepTimes) {
  const std::string id = document().id();
  document().record_rebuild_step(1, json::object(), json::object(), "", "",
                                 {"feature.edit", "Edit Create Box1", "cl:1"});
  build({box(3)}, false);
  const std::vector<std::string> times = step_times(document());
  const std::uint64_t generation = slot().generation;
  ASSERT_EQ(step_labels_of(document()),
            (std::vector<std::string>{"Create Box1", "Grow2", "Edit Create Box1", "Create Box2"}));

  const RebuildReport report = edit_box(30);
  ASSERT_TRUE(report.ok) << report.message;
  EXPECT_EQ(report.replayed, 4u);
  EXPECT_EQ(document().id(), id);
  EXPECT_EQ(document().name(), "Part");
  EXPECT_EQ(slot().generation, generation + 1);
  EXPECT_EQ(slot().timeline[1].args, json({{"size", 30}, {"height", 10}}));
  EXPECT_EQ(step_labels_of(document()),
            (std::vector<std::string>{"Create Box1", "Grow2", "Edit Create Box1", "Create Box2"}));
  EXPECT_EQ(step_times(document()), times);
  std::vector<std::uint64_t> numbers;
  for (const doc::UndoStep& step : document().undo_steps()) numbers.push_back(step.step);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(document().undo_position(), 4u);
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({22.0, 22.0, 10.0}));
}

TEST_F(RebuildDocument, NumbersAnyBranchUsedAreNeverMintedAgain) {
  journal::Record elsewhere = box(1);
  elsewhere.feature = 40;
  elsewhere.bodies = {30};
  slot().other_branches.push_back(Branch{"thin", "main", {}, {elsewhere}});
  ASSERT_TRUE(edit_box(25).ok);
  EXPECT_EQ(document().feature_number_mark(), 40u);
  EXPECT_EQ(document().body_number_mark(), 30u);
}

TEST_F(RebuildDocument, WithoutADocumentThereIsNothingToRebuild) {
  Session empty;
  Context context;
  context.session = &empty;
  context.connection = &first;
  RebuildReport report;
  rebuild_with_edits_list(report, context, registry, {});
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.payload, json({{"message", "There is no open document to rebuild."},
                                  {"messageId", "rebuild.no_open_document"}}));
}

TEST(RebuildFailure, OnlyARefusedRecordWritesDetailsAndEachEntityOnce) {
  RebuildReport no_record;
  no_record.message = "Two edits name ft:2.";
  json details = {{"featureId", "ft:3"}};
  std::vector<std::string> entities = {"ft:3"};
  write_rebuild_failure(no_record, details, entities);
  EXPECT_EQ(details, json({{"featureId", "ft:3"}}));
  EXPECT_EQ(entities, std::vector<std::string>{"ft:3"});

  RebuildReport refused;
  refused.first_failure_index = 4;
  refused.failed_command = "feature.fillet";
  refused.failed_feature = 3;
  refused.failure_ids = {"bd:4", "ft:3", "bd:4"};
  write_rebuild_failure(refused, details, entities);
  EXPECT_EQ(details, json({{"featureId", "ft:3"},
                           {"firstFailureIndex", 4},
                           {"failedCommand", "feature.fillet"},
                           {"failedFeature", "ft:3"}}));
  EXPECT_EQ(entities, (std::vector<std::string>{"ft:3", "bd:4"}));
}

}  // namespace
}  // namespace kelvo::bus
