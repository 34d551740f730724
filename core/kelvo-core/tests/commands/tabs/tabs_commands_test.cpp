// A model the video export holds is no tab: it is never listed, switched to by an ordinary client
// or closed, and closing beside it never lands a connection on it.
#include "tabs_commands.hpp"

#include "commands/document/document_family.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace {

struct TabFamily : test::DocumentFamily {
  TabFamily() { register_tabs_commands(registry); }
};

TEST_F(TabFamily, HeldSlotsAreNoTabs) {
  run("doc.new", {{"name", "A"}});
  const std::string held = session.add_held_slot(doc::Document("Held", "mm"));
  run("doc.new", {{"name", "B"}, {"keepCurrent", true}}, second);
  const std::string b = *session.documents[2].document_id();

  EXPECT_EQ(run("query.documents").result["documents"].size(), 2u);
  EXPECT_EQ(run("core.switch_document", {{"document", held}}).error.messageMark->id, "tab.not_open_document");
  EXPECT_EQ(run("doc.close", {{"document", held}}).error.messageMark->id, "tab.not_open_document");

  // B closed: its connection steps down past the held slot to A.
  EXPECT_EQ(run("doc.close", {{"document", b}}, second).result["current"], *session.documents[0].document_id());
  EXPECT_EQ(session.documents.size(), 2u);
  EXPECT_TRUE(session.documents[1].held);
  // A is now the last tab: emptied in place, the held model stays.
  EXPECT_EQ(run("doc.close", {{"document", *session.documents[0].document_id()}}).result["open"], 0);
  EXPECT_FALSE(session.documents[0].document);
  EXPECT_EQ(*session.documents[1].document_id(), held);
}

}  // namespace
}  // namespace kelvo::bus
