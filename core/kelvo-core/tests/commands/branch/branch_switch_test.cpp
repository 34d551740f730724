// Switching to branches a live core cannot be brought to make: recipes that build nothing, that
// refuse part way, or that name their document differently.
#include "branch_commands.hpp"
#include "replay/rollback.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::TimelineFixture;

// Branches are planted straight into the slot's list and then opened with doc.switch_branch, which
// rebuilds the document from the branch's recipe. If the replay yields no document, the switch is
// refused and the model, the generation and the branch list must be as before. If it yields one,
// the switch succeeds even though a record in the middle was refused. The document open at the
// start is one box on main.
struct BranchSwitch : TimelineFixture {
  void SetUp() override { build({box(20)}); }

  // Numbers the records from 1 in list order, then plants them as a branch forked from main with
  // an empty base. The numbering has to come before shared_records, which takes the list over.
  void add_branch(std::string name, std::vector<journal::Record> operations) {
    for (std::size_t i = 0; i < operations.size(); ++i) operations[i].seq = i + 1;
    slot().other_branches.push_back(Branch{std::move(name), "main", {}, shared_records(std::move(operations))});
  }
};

TEST_F(BranchSwitch, ABranchThatBuildsNoDocumentLeavesTheOpenOneAsItWas) {
  add_branch("empty", {});
  add_branch("headless", {box(5)});
  // Model and generation are taken before either attempt, so the checks at the end cover both
  // failures together.
  const json before = model();
  const std::uint64_t generation = slot().generation;

  const Outcome empty = run("doc.switch_branch", {{"name", "empty"}});
  EXPECT_EQ(wire_code(empty.error.code), "DOCUMENT_UNREADABLE");
  EXPECT_EQ(empty.error.message, "Branch 'empty' produced nothing this core could open - it records no operations.");
  EXPECT_EQ(empty.error.messageArgs["hasFailure"], "no");
  EXPECT_EQ(empty.error.details, json({{"operations", 0}, {"replayed", 0}}));

  const Outcome headless = run("doc.switch_branch", {{"name", "headless"}});
  EXPECT_EQ(wire_code(headless.error.code), "DOCUMENT_UNREADABLE");
  EXPECT_EQ(headless.error.messageArgs["hasFailure"], "yes");
  EXPECT_TRUE(headless.error.message.starts_with("Branch 'headless' produced nothing this core could open: "))
      << headless.error.message;
  // The box is refused because no doc.new opened a document for it. The index counts from 1, so
  // this is the first and sole record.
  EXPECT_EQ(headless.error.details["firstFailureIndex"], 1);
  EXPECT_EQ(headless.error.hint,
            "The document is unchanged and still on the branch it was on. A build without a geometry kernel cannot "
            "rebuild a branch that has solids in it; open the document in a kernel build.");

  EXPECT_EQ(model(), before);
  EXPECT_EQ(slot().generation, generation);
  EXPECT_EQ(slot().branch.name, "main");
  // A refused switch does not use up its branch: both planted ones are still listed.
  EXPECT_EQ(slot().other_branches.size(), 2u);
}

TEST_F(BranchSwitch, ABranchThatRefusesPartWayOpensWithItsWholeRecipeAndTheDocumentsName) {
  // Its fourth record grows a body no record made.
  add_branch("sketchy", {record("doc.new", {{"name", "Other"}}), box(3), box(4), grow("bd:9", 1), box(6)});
  const Outcome switched = run("doc.switch_branch", {{"name", "sketchy"}});
  ASSERT_TRUE(switched.ok) << switched.error.message;
  // Replay carries on past the refused grow: doc.new and three boxes make 4 of 5, and box(6),
  // which comes after the failure, still becomes the third body.
  EXPECT_EQ(switched.result["operations"], 5);
  EXPECT_EQ(switched.result["replayed"], 4);
  EXPECT_TRUE(switched.result["firstFailure"].get<std::string>().starts_with("UNKNOWN_ENTITY"))
      << switched.result["firstFailure"];
  // The refused record stays in the recipe, so opening a branch never shortens it to what could be
  // built.
  EXPECT_EQ(slot().timeline.size(), 5u);
  EXPECT_EQ(recipe_with_rollback_marker(slot()).size(), 5u);
  // The branch's own doc.new says "Other", but the name of the open document wins.
  EXPECT_EQ(document().name(), "Part");
  EXPECT_EQ(document().bodies().size(), 3u);
  // The branch left keeps what it was, under its own name.
  ASSERT_EQ(slot().other_branches.size(), 1u);
  EXPECT_EQ(slot().other_branches[0].name, "main");
  EXPECT_EQ(slot().other_branches[0].operations.size(), 2u);
}

}  // namespace
}  // namespace kelvo::bus
