// A journal of several documents, as a crashed session interleaved them, recovered one document a
// tab: only those open at the end, each from its own lines, a copy from its source as it then stood.
#include <optional>
#include <string>
#include <vector>

#include "replay/session_recovery.hpp"
#include "timeline_fixture.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::TimelineFixture;
using Tabs = std::optional<std::vector<std::string>>;

// Marks the record as read from a file and sets where its line ran. Leaving `tabs` out is not the
// same as an empty list: the line then says nothing of the tabs, and in these journals only lines
// that open, copy or close a document carry one.
journal::Record in(journal::Record record, std::string document, Tabs tabs = std::nullopt, std::string copy_of = "") {
  record.fromFile = true;
  record.place.document = std::move(document);
  record.place.tabs = std::move(tabs);
  record.place.copyOf = std::move(copy_of);
  return record;
}

struct SessionRecoveryTest : TimelineFixture {
  SessionRecovery recover(const std::vector<journal::Record>& lines) {
    return recover_documents(lines, registry, session);
  }
  // Counts in the scratch session the document was recovered into, which must hold at least one
  // document.
  static std::size_t bodies(const RecoveredDocument& recovered) {
    return recovered.scratch->documents.front().document->bodies().size();
  }
};

TEST_F(SessionRecoveryTest, TheOpenDocumentsComeBackInTheirTabsAndAClosedOneStaysClosed) {
  const journal::Record new_document = record("doc.new", {{"name", "Part"}});
  // The close ran in doc:2 and names doc:3 in its argument, so the line's place is not the
  // document it closes; its tabs are the ones left after it.
  const SessionRecovery recovery = recover({
      in(new_document, "doc:1", Tabs({"doc:1"})), in(box(20), "doc:1"),
      in(new_document, "doc:2", Tabs({"doc:1", "doc:2"})), in(box(3), "doc:2"),
      in(new_document, "doc:3", Tabs({"doc:1", "doc:2", "doc:3"})), in(box(4), "doc:3"),
      in(record("doc.close", {{"document", "doc:3"}}), "doc:2", Tabs({"doc:1", "doc:2"})),
      in(box(5), "doc:1"),
  });
  // A document closed before the end is not a loss: doc:3 is in neither list.
  EXPECT_TRUE(recovery.lost.empty());
  ASSERT_EQ(recovery.documents.size(), 2u);
  EXPECT_EQ(recovery.documents[0].recorded_id, "doc:1");
  // The boxes of 20 and 5, though the lines of two other documents stand between them.
  EXPECT_EQ(bodies(recovery.documents[0]), 2u);
  EXPECT_EQ(recovery.documents[0].counts.failed, 0u) << recovery.documents[0].counts.first_failure;
  EXPECT_EQ(recovery.documents[1].recorded_id, "doc:2");
  EXPECT_EQ(bodies(recovery.documents[1]), 1u);
  // The recipe is the document's own: where its lines ran is no part of it.
  for (const journal::Record& kept : recovery.documents[0].scratch->documents.front().timeline) {
    EXPECT_TRUE(kept.place.empty()) << kept.command;
  }
}

TEST_F(SessionRecoveryTest, ACopyIsMadeAgainOfItsSourceAsItStoodThenAndNamesWhatRebuildsIt) {
  // The copy is taken while doc:1 holds only the box of 20. The boxes of 4 and 5 come to the
  // source later, and closing doc:1 leaves the copy the one document open.
  const SessionRecovery recovery = recover({
      in(record("doc.new"), "doc:1", Tabs({"doc:1"})), in(box(20), "doc:1"),
      in(record("core.duplicate_document", {{"name", "Copy"}}), "doc:2", Tabs({"doc:1", "doc:2"}), "doc:1"),
      in(box(3), "doc:2"), in(box(4), "doc:1"), in(box(5), "doc:1"),
      in(record("doc.close", {{"document", "doc:1"}}), "doc:2", Tabs({"doc:2"})),
  });
  ASSERT_EQ(recovery.documents.size(), 1u) << (recovery.lost.empty() ? "" : recovery.lost[0].reason);
  const RecoveredDocument& copy = recovery.documents[0];
  EXPECT_EQ(copy.scratch->documents.front().document->name(), "Copy");
  // The source's box of 20 and the copy's own of 3; with the source's later boxes it would be
  // four.
  EXPECT_EQ(bodies(copy), 2u);
  // Its source's lines up to the copy, the copy, its own.
  std::vector<std::string> rebuilt_from;
  for (const journal::Record& line : copy.lines) rebuilt_from.push_back(line.place.document + " " + line.command);
  EXPECT_EQ(rebuilt_from, (std::vector<std::string>{"doc:1 doc.new", "doc:1 body.test_box",
                                                    "doc:2 core.duplicate_document", "doc:2 body.test_box"}));
}

TEST_F(SessionRecoveryTest, WhatCannotComeBackIsNamedWithTheReason) {
  // Two ways to be lost: doc:3 copies doc:2, which has no line here, and doc:4 is known only from
  // a list of tabs.
  const SessionRecovery recovery = recover({
      in(record("doc.new", {{"name", "Kept"}}), "doc:1", Tabs({"doc:1"})),
      in(record("core.duplicate_document", {{"name", "Orphan"}}), "doc:3", Tabs({"doc:1", "doc:3", "doc:4"}), "doc:2"),
  });
  ASSERT_EQ(recovery.documents.size(), 1u);
  // Stops the test here if the count is wrong, since both entries are indexed below.
  ASSERT_EQ(recovery.lost.size(), 2u);
  EXPECT_EQ(recovery.lost[0].name, "Orphan");
  EXPECT_EQ(recovery.lost[0].reason, "it was copied from a document no line of the recording opened");
  EXPECT_EQ(recovery.lost[1].recorded_id, "doc:4");
  EXPECT_EQ(recovery.lost[1].reason, "no line of the recording opened it");
}

}  // namespace
}  // namespace kelvo::bus
