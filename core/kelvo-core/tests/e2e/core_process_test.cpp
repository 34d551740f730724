// The real kelvo-core program, started with folders of its own: command line, start-up, the bus,
// signals, the launcher watch and the exit codes.
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "base/build_info.hpp"
#include "core_runner.hpp"

// Runs the kelvo-core program as a separate process, in folders that belong to one Core object,
// and judges it from outside by exit code, stdout, stderr, log, journals and discovery file. A
// test of a serving core calls start(), waits until the core is reachable, acts on it by signal,
// bus command or the end of its launcher, and collects the exit code with finish(). The two tests
// in which the core never serves call run(), which yields the exit code directly. What a clean
// stop deletes has to be examined before the stop. The declaration below hands this process's
// environment to the launcher's child.
extern char** environ;

namespace kelvo {
namespace {

using namespace e2e;

// Expected versions come from the build information linked into the test, so a new build id needs
// no edit where this is used.
const std::string& core_id() { return build_info().id; }

// The kernel hands out process ids below pid_max, so the value itself belongs to no process. If
// the file can't be read the result stays 0, which --parent-pid refuses with a different text, so
// the case that uses it fails visibly.
std::uint32_t pid_that_cannot_exist() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  std::uint32_t pid_max = 0;
  in >> pid_max;
  return pid_max;  // process ids lie below it
}


TEST(CoreCommandLine, AnswersBeforeBuildingAnything) {
  // The usage heading spells its version out, unlike the cases built on core_id(), so it has to
  // change together with the program's help text.
  const std::string usage_start = "kelvo-core 1.1.0 \u2014 Kelvo geometry core\n\nUsage: kelvo-core [options]\n";
  const std::string run_help = "Run 'kelvo-core --help' to see the supported options.\n";
  const std::string missing = std::to_string(pid_that_cannot_exist());
  // The cases also pin precedence. Of two unknown options the last is named, an unknown option
  // beats --help, and help beats --version. A --parent-pid without a value is quoted with the
  // blank that would have come before the value, while a value of 0 is quoted alone.
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out_start;  // stdout begins with it (all of it when `out_whole`)
    bool out_whole;
    std::string err;
  } cases[] = {
      {{"--bogus"}, 2, "", true, "kelvo-core: unknown option '--bogus'.\n" + run_help},
      {{"--help", "--bogus", "--worse"}, 2, "", true, "kelvo-core: unknown option '--worse'.\n" + run_help},
      {{"--parent-pid"}, 2, "", true, "kelvo-core: unknown option '--parent-pid '.\n" + run_help},
      {{"--parent-pid", "0"}, 2, "", true, "kelvo-core: unknown option '0'.\n" + run_help},
      {{"--parent-pid", "--quiet"}, 2, "", true, "kelvo-core: unknown option '--parent-pid --quiet'.\n" + run_help},
      {{"--parent-pid", missing}, 2, "", true,
       "kelvo-core: --parent-pid " + missing + ": could not open process " + missing +
           " to watch it (error 3: No such process).\nPass the pid of the process that launched this core, or omit "
           "the flag.\n"},
      {{"-h"}, 0, usage_start, false, ""},
      {{"-V", "-h"}, 0, usage_start, false, ""},
      {{"-V"}, 0, core_id() + "\n", true, ""},
      {{"--version", "--quiet"}, 0, core_id() + "\n", true, ""},
  };
  // Each case gets its own Core, so the folder checks at the end of the loop speak about this one
  // run and not about an earlier case.
  for (const Case& c : cases) {
    Core core;
    std::string name = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
    EXPECT_EQ(core.run(c.arguments), c.exit_code) << name;
    if (c.out_whole) {
      EXPECT_EQ(core.out(), c.out_start) << name;
    } else {
      // Only the two ends of the help text are pinned: the list of options between them can grow
      // without touching this test, yet a text cut short is noticed.
      EXPECT_TRUE(core.out().starts_with(c.out_start)) << name;
      EXPECT_TRUE(core.out().ends_with("Same effect as --safe-mode's half.\n")) << name;
    }
    EXPECT_EQ(core.err(), c.err) << name;
    // Neither folder may exist after the exit. That is the proof that the command line was
    // answered before logging and the journal were set up.
    EXPECT_FALSE(fs::exists(core.logs)) << name;
    EXPECT_FALSE(fs::exists(core.journal)) << name;
  }
}

TEST(CoreRun, StartsAndStopsCleanlyOnEachStopSignal) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Core core;
    core.start();
    const std::uint16_t port = core.listening();
    ASSERT_NE(port, 0);

    // The raw text is kept beside the parsed object because the order of members is checked too,
    // and a parsed object need not preserve it.
    const std::string discovery = test::read_text(core.discovery_file());
    json info = json::parse(discovery);
    EXPECT_EQ(info.size(), 7u);
    // Each search starts where the previous member was found, so a member that comes too early
    // isn't found. After one failure `at` is npos and the later searches fail as well, so the
    // first reported member is the one to look at.
    std::size_t at = 0;
    for (const char* member : {"\"version\": 1", "\"host\": \"127.0.0.1\"", "\"port\":", "\"token\":", "\"pid\":",
                               "\"coreVersion\":", "\"startedAt\":"}) {
      std::size_t found = discovery.find(member, at);
      EXPECT_NE(found, std::string::npos) << member;
      at = found;
    }
    EXPECT_EQ(info["port"], port);
    EXPECT_EQ(info["pid"], core.pid());
    EXPECT_EQ(info["coreVersion"], core_id());
    // The token is 64 lower-case hexadecimal digits, and regex_match demands that the whole string
    // fits.
    EXPECT_TRUE(std::regex_match(info["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    struct stat status{};
    ASSERT_EQ(::stat(core.discovery_file().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions. 0600 means that only the owner
    // can read the file, which matters because it holds the token.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The count is the registry's size, which every new command changes; its exactness is the
    // registry's own test. Which optional libraries are linked is query.version's test.
    EXPECT_TRUE(std::regex_search(core.log(), std::regex("starting kelvo-core " + std::regex_replace(core_id(), std::regex("[.+]"), "\\$&") +
                                                         " build=linux-kernel-solver-channel commands=[1-9][0-9]* kernel=on "
                                                         "solver=o(n|ff) fonts=o(n|ff) dxf=o(n|ff) safe-mode=off log=info")))
        << core.log();
    EXPECT_NE(core.err().find("kelvo-core: logging to " + (core.logs / "core.log").string() + "\n"), std::string::npos);
    // The journal exists from start-up, before any command arrives. Without this check the empty
    // list after the stop would also pass for a core that never made one.
    ASSERT_EQ(core.journals().size(), 1u);

    ASSERT_EQ(::kill(core.pid(), signal_number), 0);
    EXPECT_EQ(core.finish(), 0);
    EXPECT_FALSE(fs::exists(core.discovery_file()));
    EXPECT_TRUE(core.journals().empty());
    // No client sent anything in this run, hence the count of 0 and the unused mesh cache in the
    // session summary.
    EXPECT_NE(core.log().find("journal: 0 command(s) recorded, discarded on a clean shutdown"), std::string::npos);
    EXPECT_NE(core.log().find("session summary: mesh cache unused"), std::string::npos);
    EXPECT_TRUE(core.err().ends_with("kelvo-core: shutting down\n")) << core.err();
  }
}

// A stop by signal is clean, yet the journal is the only copy of work not saved: it stays while an
// open document holds some, and goes once nothing does. A document only opened or made holds none.
TEST(CoreRun, AStopKeepsTheJournalWhileAnOpenDocumentHoldsUnsavedWork) {
  // `session` is the work done over the bus before the stop, and `unsaved` is how many open
  // documents then still hold unsaved work. It decides between a discarded and a kept journal and
  // gives the number in the message.
  struct Case {
    const char* name;
    int signal_number;
    std::function<void(test::WsClient&, const fs::path&)> session;
    std::size_t unsaved;
  };
  // The command name doubles as the request id. A refusal is recorded without ending the session,
  // so the later steps still run and report too.
  const auto must = [](test::WsClient& on, const std::string& command, json args) {
    const json reply = call(on, command, command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return reply;
  };
  const std::vector<Case> cases = {
      {"a new empty document", SIGTERM, [&](test::WsClient& on, const fs::path&) { must(on, "doc.new", {{"name", "A"}}); }, 0},
      {"an edit", SIGINT,
       [&](test::WsClient& on, const fs::path&) {
         must(on, "doc.new", {{"name", "A"}});
         must(on, "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
       },
       1},
      {"two edited documents and one saved", SIGHUP,
       [&](test::WsClient& on, const fs::path& folder) {
         // keepCurrent leaves the earlier documents open, so three edited ones exist at the end.
         // The save writes one of them, and 3 - 1 = 2 remain unsaved.
         for (const char* name : {"A", "B", "C"}) {
           must(on, "doc.new", {{"name", name}, {"keepCurrent", true}});
           must(on, "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
         }
         must(on, "doc.save", {{"path", (folder / "c.kelvo").string()}});
       },
       2},
      {"an edit saved, then a file opened untouched", SIGTERM,
       [&](test::WsClient& on, const fs::path& folder) {
         // The edit is on disk before the file is opened, so neither the saved document nor the
         // opened one holds unsaved work and the expected count is 0.
         must(on, "doc.new", {{"name", "A"}});
         must(on, "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
         must(on, "doc.save", {{"path", (folder / "a.kelvo").string()}});
         must(on, "doc.open", {{"path", (folder / "a.kelvo").string()}});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core core;
    core.start();
    ASSERT_NE(core.listening(), 0);
    {
      // The inner scope destroys the client before the signal is sent, so the core is stopped with
      // this test's connection already given up.
      auto client = core.connect();
      c.session(*client, core.dir.path());
    }
    ASSERT_EQ(::kill(core.pid(), c.signal_number), 0);
    EXPECT_EQ(core.finish(), 0);
    EXPECT_TRUE(core.err().ends_with("kelvo-core: shutting down\n")) << core.err();
    if (c.unsaved == 0) {
      EXPECT_TRUE(core.journals().empty());
      EXPECT_NE(core.log().find("discarded on a clean shutdown"), std::string::npos) << core.log();
      EXPECT_EQ(core.err().find("kept the journal"), std::string::npos) << core.err();
      continue;
    }
    // One document and several take different wording, so the singular is written out and the
    // plural is built from the count.
    const std::string said = c.unsaved == 1
                                 ? "kept the journal: 1 document holds unsaved work; doc.recover brings them back"
                                 : "kept the journal: " + std::to_string(c.unsaved) +
                                       " documents hold unsaved work; doc.recover brings them back";
    // There is one journal for the session, not one per document: with two unsaved documents the
    // count is still 1.
    EXPECT_EQ(core.journals().size(), 1u);
    EXPECT_NE(core.err().find("kelvo-core: " + said + "\n"), std::string::npos) << core.err();
    EXPECT_NE(core.log().find(said), std::string::npos) << core.log();
  }
}

// Journal and log are switched independently: KELVO_LOG=off still leaves a journal, and
// KELVO_JOURNAL=off still leaves a log. The debug case also shows that the level is accepted in
// capitals and reported in small letters.
TEST(CoreRun, StartVariants) {
  const std::string start = "kelvo-core " + core_id();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> env;
    std::size_t journals;
    bool log_file;
    std::string in_log;
    std::string out;  // the listening line up to the address; empty: none
  } cases[] = {
      {"safe mode", {"--safe-mode"}, {}, 0, true, "safe-mode=on log=info", start + " (safe mode) listening on"},
      {"no journal", {}, {{"KELVO_JOURNAL", "off"}}, 0, true, "safe-mode=off", start + " listening on"},
      {"debug log", {}, {{"KELVO_LOG", "DEBUG"}}, 1, true, "safe-mode=off log=debug", start + " listening on"},
      {"no log", {}, {{"KELVO_LOG", "off"}}, 1, false, "", start + " listening on"},
      {"quiet", {"-q"}, {}, 1, true, "safe-mode=off log=info", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core core(c.env);
    core.start(c.arguments);
    // Without a listening line on stdout there is no address to wait for, so this wait is skipped
    // for the quiet case.
    if (!c.out.empty()) {
      ASSERT_NE(core.listening(), 0);
    }
    // A quiet core says nothing; wait for its discovery file instead.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(core.discovery_file()); }));
    EXPECT_EQ(core.journals().size(), c.journals);
    EXPECT_EQ(fs::exists(core.logs / "core.log"), c.log_file);
    if (c.log_file) {
      EXPECT_NE(core.log().find(c.in_log), std::string::npos) << core.log();
    }
    EXPECT_TRUE(core.out().starts_with(c.out)) << core.out();
    ::kill(core.pid(), SIGTERM);
    EXPECT_EQ(core.finish(), 0);
    // An empty expected prefix matches any output, so the earlier starts_with check proves nothing
    // for the quiet case. Its silence is checked here, after the exit, when the output is
    // complete.
    if (c.out.empty()) {
      EXPECT_EQ(core.out(), "");
      EXPECT_EQ(core.err(), "");
    } else {
      // Bus records are echoed whether or not there is a log file.
      EXPECT_NE(core.err().find("kelvo-core: bus listening on 127.0.0.1:"), std::string::npos);
    }
  }
}

TEST(CoreRun, ReportsJournalsLeftBehindWithoutReplayingThem) {
  Core core;
  // The journals have to be in place before start(), since the core looks for leftovers while
  // starting. The folder is made by hand because no core has run here yet.
  fs::create_directories(core.journal);
  for (const char* name : {"session-20260101-000000-11.jsonl", "session-20260102-000000-12.jsonl"}) {
    test::write_text(core.journal / name, "{\"journal\":1}\n{\"command\":\"body.box\",\"args\":{}}\n");
  }
  core.start();
  ASSERT_NE(core.listening(), 0);
  EXPECT_NE(core.log().find("WARN  core[" + std::to_string(core.pid()) + "] id=- 2 journal(s) from a previous session "
                            "were left behind in " + core.journal.string() +
                            "; that session did not shut down cleanly. Call query.recovery to list them and "
                            "doc.recover to replay one; nothing is replayed automatically."),
            std::string::npos)
      << core.log();
  // The warning belongs in the log alone and must not be echoed on stderr.
  EXPECT_EQ(core.err().find("left behind"), std::string::npos);
  ::kill(core.pid(), SIGTERM);
  EXPECT_EQ(core.finish(), 0);
  // While running the core had a journal of its own beside the two old ones. The clean stop
  // removed only that one, so 3 - 1 = 2 remain.
  EXPECT_EQ(core.journals().size(), 2u);
}

TEST(CoreRun, RemoteShutdownOnlyWhenAllowed) {
  {
    Core core;
    core.start({"--allow-remote-shutdown"});
    ASSERT_NE(core.listening(), 0);
    auto client = core.connect();
    json reply = call(*client, "host-exit-shutdown", "core.shutdown");
    // The whole reply is compared, so an extra member would fail too. No signal follows: the
    // command alone has to make finish() return 0.
    EXPECT_EQ(reply, (json{{"id", "host-exit-shutdown"}, {"ok", true}, {"result", {{"stopping", true}}}}));
    EXPECT_EQ(core.finish(), 0);
    EXPECT_FALSE(fs::exists(core.discovery_file()));
    EXPECT_TRUE(core.journals().empty());
  }
  {
    Core core;
    core.start();
    ASSERT_NE(core.listening(), 0);
    auto client = core.connect();
    json reply = call(*client, "s1", "core.shutdown");
    EXPECT_EQ(reply["ok"], false);
    // Without the flag the command is answered as if it did not exist, and the core keeps running
    // until it is signalled.
    EXPECT_EQ(reply["error"]["code"], "UNKNOWN_COMMAND");
    EXPECT_TRUE(core.still_running());
    ::kill(core.pid(), SIGTERM);
    EXPECT_EQ(core.finish(), 0);
  }
}

// A launcher of our own: `sleep`, ended when the test says.
class Launcher {
public:
  Launcher() : pid_(spawn("/bin/sleep", {"60"}, environ)) {}
  ~Launcher() { end(); }
  // Can be called repeatedly, so a test may end the launcher early and the destructor still runs.
  // The guard is essential: once pid_ is -1, kill would address every process the user may signal.
  // waitpid reaps the child, because a killed process otherwise keeps its pid as a zombie.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Has to be read before end(), after which it yields "-1".
  std::string pid() const { return std::to_string(pid_); }

private:
  pid_t pid_;
};

// The loss of the launcher is not a clean stop. The exit code is 3, nothing says "shutting down",
// and the journal stays even with 0 commands in it, where a signal would have discarded it. The
// discovery file is removed all the same.
TEST(CoreLauncher, EndsWithCode3AndKeepsTheJournal) {
  Launcher launcher;
  Core core;
  core.start({"--parent-pid", launcher.pid()});
  ASSERT_NE(core.listening(), 0);
  const std::string pid = launcher.pid();
  launcher.end();
  EXPECT_EQ(core.finish(), 3);
  EXPECT_NE(core.err().find("kelvo-core: the process that launched this core (pid " + pid +
                            ") has ended and no client is connected; exiting and keeping the journal\n"),
            std::string::npos)
      << core.err();
  EXPECT_EQ(core.err().find("shutting down"), std::string::npos);
  EXPECT_FALSE(fs::exists(core.discovery_file()));
  ASSERT_EQ(core.journals().size(), 1u);
  EXPECT_NE(core.log().find("journal kept at " + core.journals()[0].string() +
                            " (0 command(s)): this core did not shut down cleanly"),
            std::string::npos);
}

TEST(CoreLauncher, WaitsForTheLastClientToLeave) {
  Launcher launcher;
  Core core;
  core.start({"--parent-pid", launcher.pid()});
  ASSERT_NE(core.listening(), 0);
  auto client = core.connect();
  // An answered command proves that the connection is being served before the launcher ends.
  // Otherwise the core might see no client and leave at once.
  EXPECT_EQ(call(*client, "q1", "query.commands")["ok"], true);
  launcher.end();
  // The core has seen its launcher end and stays for the client still connected.
  ASSERT_TRUE(test::eventually([&] { return core.log().find("has ended; the core leaves once its last client has") != std::string::npos; }))
      << core.log();
  EXPECT_TRUE(core.still_running());
  EXPECT_EQ(call(*client, "q2", "query.commands")["ok"], true);
  // Closing the last connection is what lets the core go. It still exits with 3 and keeps its
  // journal, as it does when no client was there.
  client->close();
  EXPECT_EQ(core.finish(), 3);
  EXPECT_EQ(core.journals().size(), 1u);
}

TEST(CoreRun, DataFolderUnderARegularFile) {
  Core core;
  // A regular file takes the place of a folder the core needs, so nothing can be created beneath
  // it, whatever rights the user running the test has.
  test::write_text(core.dir / "appdata", "not a folder");
  EXPECT_EQ(core.run({}), 1);
  EXPECT_EQ(core.out(), "");
  const std::string err = core.err();
  EXPECT_NE(err.find("kelvo-core: the discovery file could not be written ("), std::string::npos) << err;
  EXPECT_NE(err.find("). Clients find the core through that file, so startup stops here. Check that " +
                     core.data_folder().string() + " is writable.\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("shutting down"), std::string::npos);
  // The journal of a core that never served stays behind.
  EXPECT_EQ(core.journals().size(), 1u);
}

}  // namespace
}  // namespace kelvo
