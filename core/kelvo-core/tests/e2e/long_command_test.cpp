// A command that holds the core's command thread long, asked by Python's websockets client at its
// default keepalive, as the README's examples connect: the connection answers its pings meanwhile,
// and the command's reply reaches it.
#include <algorithm>

#include "bus/session/pending_work.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

class LongCommands : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }

  // What the client printed once it ran to its end.
  std::string run_client(const std::vector<std::string>& mode) {
    const json discovery = json::parse(test::read_text(core->discovery_file()));
    std::vector<std::string> arguments{KELVO_LONG_COMMAND_CLIENT, std::to_string(discovery["port"].get<int>()),
                                       discovery["token"]};
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.path().string(), "LC_ALL=C.UTF-8"};
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    const pid_t pid = spawn("/usr/bin/python3", arguments, env.data(), scratch / "out", scratch / "err");
    EXPECT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid, std::chrono::minutes(15)), 0) << test::read_text(scratch / "err");
    return test::read_text(scratch / "out");
  }

  test::TempDir scratch;
};

// The command ends only once the client has its pong, when it makes the release file.
TEST_F(LongCommands, APingOnTheConnectionIsAnsweredWhileItsCommandRuns) {
  EXPECT_TRUE(run_client({"ping", (scratch / "release").string()}).starts_with("ok: pong after ")) << core->err();
}

// The command sends the other connection an event before it holds: that event waits for the
// command's end, the pong and the close's answer do not.
TEST_F(LongCommands, APingOrACloseOnAnotherConnectionIsAnsweredBeforeTheCommandsReply) {
  EXPECT_EQ(run_client({"rawping", (scratch / "release").string()}), "ok: pong on another connection while the command held\n")
      << core->err();
  EXPECT_EQ(run_client({"rawclose", (scratch / "release-close").string()}),
            "ok: close answered on another connection while the command held\n")
      << core->err();
}

// The client pings 20 s after it connects and gives up 20 s later without a pong: a command held
// past both is the shortest that shows its connection, and an idle one it sent an event to, kept.
TEST_F(LongCommands, AReplyAfterTheClientsPingAndItsTimeOutReachesIt) {
  EXPECT_EQ(run_client({"keepalive", "45"}), "ok: a 45 s command answered on a connection kept alive by 20 s pings\n")
      << core->err();
}

// A sphere's mesh evened out to 0.085 mm edges and knurled: about a minute of work, well past the
// client's ping and its time-out, and no more input than a sphere. What its client sends after it
// waits for it; every other client goes on.
TEST_F(LongCommands, OthersAreAnsweredWhileALongChangeWorksBesideAndItsOwnLaterCommandsFollowIt) {
  EXPECT_EQ(run_client({"beside", "0.085"}), "ok: others answered while the texture worked\n") << core->err();
  // Its journal line was written when it ended, before its client's box sent after it, the undos and
  // the third client's box.
  const std::vector<std::string> commands = core->journaled_commands();
  const auto texture = std::find(commands.begin(), commands.end(), "feature.texture_mesh");
  ASSERT_NE(texture, commands.end());
  EXPECT_EQ(std::vector<std::string>(texture, commands.end()),
            (std::vector<std::string>{"feature.texture_mesh", "body.box", "doc.undo", "doc.undo", "body.box"}));
}

// Each leaving client's texture would take minutes; the later one can start only on a worker one
// of them gave up.
TEST_F(LongCommands, AClientThatLeavesGivesUpItsComputation) {
  EXPECT_EQ(run_client({"leave", std::to_string(bus::PendingWork::processor_workers) + ":0.05"}),
            "ok: a later texture answered once its clients had left\n")
      << core->err();
}

// Each leaving client's design variant or shape search would rebuild for minutes in a copy of the
// core; the later one can begin only in a copy one of them gave up.
TEST_F(LongCommands, RebuildsRunInCopiesThatTheirClientsLeavingEnd) {
  EXPECT_EQ(run_client({"copies", std::to_string(bus::PendingWork::copies_at_once) + ":" + (scratch / "parts").string()}),
            "ok: rebuilds in copies of the core answered others, and their clients leaving ended them\n")
      << core->err();
}

// A comparison with a saved version rebuilds it for minutes in a copy of the core.
TEST_F(LongCommands, AComparisonReadsBesideOtherClients) {
  EXPECT_EQ(run_client({"reads", (scratch / "parts").string()}), "ok: others answered while a comparison read beside\n")
      << core->err();
}

// A texture and a STEP file's read, each left by its client while it works or once it is done but
// not yet finished: the document it kept still is free again for another client.
TEST_F(LongCommands, AClientThatLeavesLeavesNoDocumentHeld) {
  EXPECT_EQ(run_client({"holds", (scratch / "holds").string()}),
            "ok: a document is free once the client whose work held it has left\n")
      << core->err();
}

// A sphere's mesh evened out to 0.11 mm edges: about a million triangles, whose checks and
// measures are worked out beside the command thread with the remesh itself.
TEST_F(LongCommands, TheFinishOfALargeChangeHoldsNoOtherClient) {
  EXPECT_EQ(run_client({"finish", "0.11"}), "ok: no query waited on the finish of a remesh\n") << core->err();
}

// A drilled plate's recipe opened, rebuilt by a parameter and by a suppression, each replayed
// beside the command thread and kept from its end by a record that waits for a release file:
// another client is answered meanwhile, and its change goes to another document only. An open
// whose client leaves while it replays leaves its document free for that client, and what a
// client sends after its own rebuild follows it.
TEST_F(LongCommands, AnOpenAndARebuildOfALongRecipeWorkBesideOtherClients) {
  EXPECT_EQ(run_client({"open", (scratch / "open").string()}),
            "ok: others answered while an open and a rebuild worked beside\n")
      << core->err();
}

// A crashed session's recording of twenty boxes and a cube that waits for a release file, put in
// the core's journal folder and recovered: its replay runs beside the command thread, another
// client answered meanwhile, and it brings back what the recorded work made live.
TEST_F(LongCommands, ARecoveryOfALongRecordingReplaysBesideOtherClients) {
  EXPECT_EQ(run_client({"recover", core->journal.string() + ":" + (scratch / "recover").string()}),
            "ok: others answered while a recovery replayed beside\n")
      << core->err();
  // The journal holds what the recovery replayed in its place, as one that answered at once
  // writes it; the recovery its client left wrote nothing. The folder's journals are the core's own
  // and the two recordings (a recording is recovered once, so the client that leaves takes the
  // second), each holding the cube once.
  const std::vector<std::string> commands = core->journaled_commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "body.test_waited_cube"), 4);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "doc.recover"), 0);
}

// A drawing view of a block, whose hidden lines are removed in a copy of the core as every exact
// body's are, asked while every copy is taken by a comparison waiting for a release file: its copy
// waits its turn, another client is answered meanwhile, and the view answers as the same view of
// another document did while no copy was taken.
TEST_F(LongCommands, AViewOfAnExactBodyIsDrawnInACopyWhileOthersAreAnswered) {
  EXPECT_EQ(run_client({"view", std::to_string(bus::PendingWork::copies_at_once) + ":" + (scratch / "view").string()}),
            "ok: others answered while a view was drawn in a copy\n")
      << core->err();
}

// A table of long changes on a drilled plate whose recipe is long: each runs its handler beside the
// command thread on a copy of the document, kept there until a release file exists by the wait
// point only tests set, while another client is answered, reads the state before and is refused
// its change of that document; the changing client's read sent after it follows it. Each is
// journaled once, when it commits, in the order sent; the file saved at the end opens (replayed
// at once) to the same document.
TEST_F(LongCommands, LongChangesWorkBesideOnACopyOfTheirDocument) {
  const fs::path release = scratch / "release";
  start(geometry_core_binary(), {{"KELVO_TEST_BESIDE_RELEASE", release.string()}});
  EXPECT_EQ(run_client({"changes", release.string()}), "ok: others answered while each long change worked beside\n")
      << core->err();
  const std::vector<std::string> commands = core->journaled_commands();
  const auto first = std::find(commands.begin(), commands.end(), "feature.reorder");
  ASSERT_NE(first, commands.end());
  const std::vector<std::string> changes(first, first + std::min<std::ptrdiff_t>(commands.end() - first, 22));
  EXPECT_EQ(changes, (std::vector<std::string>{"feature.reorder", "doc.undo", "doc.redo", "doc.set_step", "doc.set_step",
                                               "feature.set_rollback", "feature.set_rollback", "feature.thread",
                                               "feature.delete_face", "feature.fillet", "feature.chamfer",
                                               "feature.shell", "feature.combine", "feature.pattern",
                                               "feature.extrude", "feature.hole", "feature.revolve", "feature.loft",
                                               "feature.sweep", "feature.mirror", "feature.split",
                                               "feature.press_pull"}));
}

}  // namespace
}  // namespace kelvo::e2e
