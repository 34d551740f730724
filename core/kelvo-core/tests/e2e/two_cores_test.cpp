// Two real kelvo-core processes started on one data folder: each finds the other's files there
// and must leave them alone.
#include <signal.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

TEST(TwoCores, OneDataFolderKeepsTheOtherCoreFindableAndItsJournalLive) {
  Core first;
  fs::create_directories(first.journal);
  // A session that really did end without shutting down.
  test::write_text(first.journal / "session-20260101-000000-11.jsonl", "{\"journal\":1}\n");
  first.start();
  ASSERT_NE(first.listening(), 0);

  Core second({{"APPDATA", (first.dir / "appdata").string()}, {"KELVO_JOURNAL_DIR", first.journal.string()}});
  second.start();
  ASSERT_NE(second.listening(), 0);
  // The first core's journal is held by its writer: only the dead session's one is left behind.
  EXPECT_NE(second.log().find("] id=- 1 journal(s) from a previous session were left behind in "), std::string::npos)
      << second.log();
  ASSERT_EQ(first.journals().size(), 3u);

  const std::string seconds_file = test::read_text(first.discovery_file());
  ASSERT_EQ(json::parse(seconds_file)["pid"], second.pid());

  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.finish(), 0);
  EXPECT_NE(first.log().find("now names another core and is left in place"), std::string::npos) << first.log();
  // The second core's file outlives the first core, and the second core is still found through it.
  EXPECT_EQ(test::read_text(first.discovery_file()), seconds_file);
  std::unique_ptr<test::WsClient> client = first.connect();
  EXPECT_EQ(call(*client, "q", "query.commands", {{"limit", 1}})["ok"], true);
  client->close();

  ::kill(second.pid(), SIGTERM);
  EXPECT_EQ(second.finish(), 0);
  EXPECT_FALSE(fs::exists(first.discovery_file()));
  // Each core discarded only its own journal.
  EXPECT_EQ(first.journals().size(), 1u);
}

// A core started on a data folder another runs on publishes itself in its place. Stopped first, it
// gives the file back to that one, which is found through it at once, not only once its own check
// finds the file gone; killed, it leaves its own record behind, and the first, still running,
// notices that the core it names has ended and publishes itself there again. A core that stops
// while the file names another leaves it (above).
TEST(TwoCores, TheFirstIsFoundThroughTheDiscoveryFileAgainOnceASecondEnds) {
  for (const int ending : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(ending == SIGTERM ? "the second stopped" : "the second killed");
    Core first;
    first.start();
    ASSERT_NE(first.listening(), 0);
    const std::string firsts_file = test::read_text(first.discovery_file());
    Core second({{"APPDATA", (first.dir / "appdata").string()}, {"KELVO_JOURNAL_DIR", first.journal.string()}});
    second.start();
    ASSERT_NE(second.listening(), 0);
    ASSERT_EQ(json::parse(test::read_text(first.discovery_file()))["pid"], second.pid());

    ASSERT_EQ(::kill(second.pid(), ending), 0);
    const int ended = second.finish();
    if (ending == SIGTERM) {
      EXPECT_EQ(ended, 0);
      EXPECT_EQ(test::read_text(first.discovery_file()), firsts_file);
    } else {
      EXPECT_TRUE(test::eventually([&] { return test::read_text(first.discovery_file()) == firsts_file; }))
          << test::read_text(first.discovery_file());
      // Said once the file is written.
      EXPECT_TRUE(test::eventually([&] {
        return first.log().find("the discovery file named a core that has ended, and names this one again") !=
               std::string::npos;
      })) << first.log();
    }
    std::unique_ptr<test::WsClient> client = first.connect();
    EXPECT_EQ(call(*client, "q", "query.commands", {{"limit", 1}})["ok"], true);
    client->close();

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.finish(), 0);
    EXPECT_FALSE(fs::exists(first.discovery_file()));
  }
}

}  // namespace
}  // namespace kelvo
