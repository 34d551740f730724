// The branches as a document file carries them, and a journal with branch commands replayed into
// the branches it made.
#include "document_frame/branch_file.hpp"
#include "replay/rollback.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::TimelineFixture;

// Branch state is checked here in two ways: as the JSON that goes into a document file and as the
// result of replaying a journal. Each fixture test starts from a document holding two boxes and
// runs branch commands on its slot. One compares what write_branches gives with the live recipe,
// then feeds it to read_branches on an empty SlotState and writes it again. The journal test
// ignores that document and replays into a Session of its own.
struct BranchFile : TimelineFixture {
  void SetUp() override { build({box(20), box(3)}); }
};

TEST_F(BranchFile, ABranchedDocumentWritesBothKeysAndReadsThemBack) {
  // With main open and nothing forked there is nothing to record, so the slot reports no branch
  // data.
  EXPECT_FALSE(has_branch_data(slot()));
  ASSERT_TRUE(run("doc.branch", {{"name", "thinner-wall"}}).ok);
  ASSERT_TRUE(has_branch_data(slot()));
  const json written = write_branches(slot());
  const json operations = write_operation_list(recipe_with_rollback_marker(slot()));
  // Nothing was added after the fork, so the new branch's base and operations both equal the open
  // recipe.
  EXPECT_EQ(written["currentBranch"], json({{"name", "main"}}));
  ASSERT_EQ(written["otherBranches"].size(), 1u);
  EXPECT_EQ(written["otherBranches"][0], json({{"name", "thinner-wall"},
                                               {"forkedFrom", "main"},
                                               {"base", operations},
                                               {"operations", operations}}));
  EXPECT_EQ(operations[1]["command"], "body.test_box");
  EXPECT_EQ(operations[1]["feature"], 1);
  EXPECT_EQ(operations[1]["bodies"], json::array({1}));

  SlotState read;
  read_branches(read, written["currentBranch"], written["otherBranches"]);
  EXPECT_EQ(write_branches(read), written);
  ASSERT_EQ(read.other_branches.size(), 1u);
  // Records read from a file carry this mark, which the round trip above would not show, since it
  // compares the written JSON.
  EXPECT_TRUE(read.other_branches[0].operations[0].fromFile);

  // Switched away, the open branch is no longer main: both keys, even with no other branch left.
  ASSERT_TRUE(run("doc.switch_branch", {{"name", "thinner-wall"}}).ok);
  ASSERT_TRUE(run("doc.delete_branch", {{"name", "main"}}).ok);
  const json alone = write_branches(slot());
  EXPECT_EQ(alone["currentBranch"]["name"], "thinner-wall");
  EXPECT_EQ(alone["otherBranches"], json::array());
  EXPECT_TRUE(has_branch_data(slot()));
}

TEST(BranchFileRead, WhatCannotBeReadIsSkippedAndTheRestKept) {
  const json entry = {{"command", "body.test_box"}, {"args", {{"size", 2}}}, {"clientId", "cl:3"}};
  // Two of the six entries survive. The first "b" keeps two of its four operations, losing the one
  // without a command and the bare 7. The second "b" repeats a taken name, "main" is the open
  // branch's name, and the empty name and the bare string are dropped.
  const json others = json::array({
      {{"name", "b"}, {"operations", {entry, {{"args", json::object()}}, 7, entry}}},
      {{"name", "b"}, {"operations", json::array()}},
      {{"name", "main"}},
      {{"name", ""}},
      "not a branch",
      {{"name", "a"}, {"forkedFrom", 3}},
  });
  SlotState slot;
  // A null current branch leaves the slot on main, which is why an entry named "main" counts as a
  // clash.
  read_branches(slot, nullptr, others);
  EXPECT_EQ(slot.branch.name, "main");
  ASSERT_EQ(slot.other_branches.size(), 2u);
  EXPECT_EQ(slot.other_branches[0].name, "b");
  ASSERT_EQ(slot.other_branches[0].operations.size(), 2u);
  // Numbers follow the kept records: the fourth entry in the file becomes seq 2.
  EXPECT_EQ(slot.other_branches[0].operations[1].seq, 2u);
  EXPECT_EQ(slot.other_branches[0].operations[1].clientId, "cl:3");
  EXPECT_EQ(slot.other_branches[1].name, "a");
  EXPECT_EQ(slot.other_branches[1].forkedFrom, "");
  EXPECT_FALSE(has_branch_data(SlotState{}));

  // Reading replaces what the slot held: a value that is no list clears "b" and "a" from the call
  // before.
  read_branches(slot, {{"name", "x"}}, "not a list");
  EXPECT_EQ(slot.branch.name, "x");
  EXPECT_TRUE(slot.other_branches.empty());
}

// Replayed from the journal, the branch sees the recipe of every command before it, exactly as
// when the commands first ran.
TEST_F(BranchFile, AJournalWithABranchCommandRecoversTheBranchItMade) {
  Session recovered;
  std::vector<journal::Record> journal = {record("doc.new", {{"name", "Part"}}), box(1), box(2), box(3),
                                          record("doc.branch", {{"name", "b"}}), box(4)};
  const ReplayCounts counts = replay_journal(journal, registry, recovered);
  // The branch command counts as a replayed record but does not enter the timeline: six records
  // replayed, five in the timeline.
  EXPECT_EQ(counts.replayed, 6u);
  EXPECT_EQ(counts.failed, 0u);
  const DocumentSlot& slot = recovered.documents.front();
  ASSERT_EQ(slot.other_branches.size(), 1u);
  const std::vector<journal::Record> branch = plain_records(slot.other_branches[0].operations);
  // The branch holds doc.new and three boxes; box(4) ran after the fork and belongs to main alone.
  ASSERT_EQ(branch.size(), 4u);
  EXPECT_EQ(branch[3].feature, 3u);
  ASSERT_EQ(slot.timeline.size(), 5u);
  for (std::size_t i = 0; i < branch.size(); ++i) {
    EXPECT_EQ(slot.timeline[i].command, branch[i].command);
    EXPECT_EQ(slot.timeline[i].args, branch[i].args);
  }
}

}  // namespace
}  // namespace kelvo::bus
