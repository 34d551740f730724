// The real kelvo-core program, started with folders of its own: command line, start-up, the bus,
// signals, the launcher watch and the exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "build_info.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

extern char** environ;

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::TempDir;

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, char* const* env,
            const fs::path& out = "/dev/null", const fs::path& err = "/dev/null") {
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit code, or nothing when the process has not ended within the time.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// One run of the core with its own data, log and journal folders and nothing else of this
// process's environment.
class Core {
public:
  explicit Core(std::map<std::string, std::string> env = {}) {
    env_ = {{"PATH", "/usr/bin:/bin"},
            {"HOME", dir.path().string()},
            {"APPDATA", (dir / "appdata").string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()},
            {"KELVO_LOG_DIR", logs.string()},
            {"KELVO_JOURNAL_DIR", journal.string()}};
    for (auto& [name, value] : env) env_[name] = value;
  }
  ~Core() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      wait_exit(pid_, 5s);
    }
  }

  void start(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> texts;
    for (const auto& [name, value] : env_) texts.push_back(name + "=" + value);
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    pid_ = spawn(KELVO_CORE_BINARY, arguments, env.data(), dir / "stdout", dir / "stderr");
    ASSERT_GT(pid_, 0);
  }

  // Runs to the end: the exit code.
  int run(const std::vector<std::string>& arguments) {
    start(arguments);
    return finish();
  }

  int finish(std::chrono::milliseconds limit = 10s) {
    exit_code_ = wait_exit(pid_, limit);
    EXPECT_TRUE(exit_code_.has_value()) << "kelvo-core did not end";
    return exit_code_.value_or(-1);
  }

  // Waits for the listening line; the port it names.
  std::uint16_t listening() {
    static const std::regex line(
        "^kelvo-core (\\S+)( \\(safe mode\\))? listening on ws://127\\.0\\.0\\.1:(\\d+)/bus\n$");
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      std::smatch match;
      std::string text = out();
      if (std::regex_match(text, match, line)) return static_cast<std::uint16_t>(std::stoi(match[3]));
      if (wait_exit(pid_, 0ms)) break;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no listening line; stdout: " << out() << " stderr: " << err();
    return 0;
  }

  std::unique_ptr<test::WsClient> connect() {
    auto client = std::make_unique<test::WsClient>();
    std::string error;
    json discovery = json::parse(test::read_text(discovery_file()));
    EXPECT_TRUE(client->connect(discovery["port"].get<std::uint16_t>(), discovery["token"], &error)) << error;
    return client;
  }

  bool still_running() { return !exit_code_ && !wait_exit(pid_, 0ms); }

  std::string out() const { return test::read_text(dir / "stdout"); }
  std::string err() const { return test::read_text(dir / "stderr"); }
  std::string log() const { return test::read_text(logs / "core.log"); }
  fs::path discovery_file() const { return dir / "appdata" / "Kelvo" / "core.json"; }
  std::vector<fs::path> journals() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(journal, ec)) {
      if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    return files;
  }
  pid_t pid() const { return pid_; }

  TempDir dir;
  fs::path logs = dir / "logs";
  fs::path journal = dir / "journal";

private:
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

const std::string& core_id() { return build_info().id; }

std::uint32_t pid_that_cannot_exist() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  std::uint32_t pid_max = 0;
  in >> pid_max;
  return pid_max;  // process ids lie below it
}

json call(test::WsClient& client, const std::string& id, const std::string& command) {
  client.send(json{{"id", id}, {"cmd", command}, {"args", json::object()}});
  return client.reply_to(id).value_or(json{{"missing", id}});
}

TEST(CoreCommandLine, AnswersBeforeBuildingAnything) {
  const std::string usage_start = "kelvo-core 1.1.0 \u2014 Kelvo geometry core\n\nUsage: kelvo-core [options]\n";
  const std::string run_help = "Run 'kelvo-core --help' to see the supported options.\n";
  const std::string missing = std::to_string(pid_that_cannot_exist());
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
  for (const Case& c : cases) {
    Core core;
    std::string name = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
    EXPECT_EQ(core.run(c.arguments), c.exit_code) << name;
    if (c.out_whole) {
      EXPECT_EQ(core.out(), c.out_start) << name;
    } else {
      EXPECT_TRUE(core.out().starts_with(c.out_start)) << name;
      EXPECT_TRUE(core.out().ends_with("Same effect as --safe-mode's half.\n")) << name;
    }
    EXPECT_EQ(core.err(), c.err) << name;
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

    const std::string discovery = test::read_text(core.discovery_file());
    json info = json::parse(discovery);
    EXPECT_EQ(info.size(), 7u);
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
    EXPECT_TRUE(std::regex_match(info["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    struct stat status{};
    ASSERT_EQ(::stat(core.discovery_file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_NE(core.log().find("starting kelvo-core " + core_id() +
                              " build=linux-kernel-solver-channel commands=1 kernel=on solver=on fonts=on dxf=on "
                              "safe-mode=off log=info"),
              std::string::npos);
    EXPECT_NE(core.err().find("kelvo-core: logging to " + (core.logs / "core.log").string() + "\n"), std::string::npos);
    ASSERT_EQ(core.journals().size(), 1u);

    ASSERT_EQ(::kill(core.pid(), signal_number), 0);
    EXPECT_EQ(core.finish(), 0);
    EXPECT_FALSE(fs::exists(core.discovery_file()));
    EXPECT_TRUE(core.journals().empty());
    EXPECT_NE(core.log().find("journal: 0 command(s) recorded, discarded on a clean shutdown"), std::string::npos);
    EXPECT_NE(core.log().find("session summary: mesh cache unused"), std::string::npos);
    EXPECT_TRUE(core.err().ends_with("kelvo-core: shutting down\n")) << core.err();
  }
}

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
    if (!c.out.empty()) {
      ASSERT_NE(core.listening(), 0);
    }
    // A quiet core says nothing; wait for its discovery file instead.
    for (int i = 0; i < 500 && !fs::exists(core.discovery_file()); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(core.discovery_file()));
    EXPECT_EQ(core.journals().size(), c.journals);
    EXPECT_EQ(fs::exists(core.logs / "core.log"), c.log_file);
    if (c.log_file) {
      EXPECT_NE(core.log().find(c.in_log), std::string::npos) << core.log();
    }
    EXPECT_TRUE(core.out().starts_with(c.out)) << core.out();
    ::kill(core.pid(), SIGTERM);
    EXPECT_EQ(core.finish(), 0);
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
  EXPECT_EQ(core.err().find("left behind"), std::string::npos);
  ::kill(core.pid(), SIGTERM);
  EXPECT_EQ(core.finish(), 0);
  EXPECT_EQ(core.journals().size(), 2u);
}

TEST(CoreRun, RemoteShutdownOnlyWhenAllowed) {
  {
    Core core;
    core.start({"--allow-remote-shutdown"});
    ASSERT_NE(core.listening(), 0);
    auto client = core.connect();
    json reply = call(*client, "host-exit-shutdown", "core.shutdown");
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
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string pid() const { return std::to_string(pid_); }

private:
  pid_t pid_;
};

TEST(CoreLauncher, EndsWithCode3AndKeepsTheJournal) {
  Launcher launcher;
  Core core;
  core.start({"--parent-pid", launcher.pid()});
  ASSERT_NE(core.listening(), 0);
  const std::string pid = launcher.pid();
  launcher.end();
  EXPECT_EQ(core.finish(5s), 3);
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
  EXPECT_EQ(call(*client, "q1", "query.commands")["ok"], true);
  launcher.end();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(core.still_running());
  EXPECT_EQ(call(*client, "q2", "query.commands")["ok"], true);
  client->close();
  EXPECT_EQ(core.finish(5s), 3);
  EXPECT_EQ(core.journals().size(), 1u);
}

TEST(CoreRun, DataFolderUnderARegularFile) {
  Core core;
  test::write_text(core.dir / "appdata", "not a folder");
  EXPECT_EQ(core.run({}), 1);
  EXPECT_EQ(core.out(), "");
  const std::string err = core.err();
  EXPECT_NE(err.find("kelvo-core: the discovery file could not be written ("), std::string::npos) << err;
  EXPECT_NE(err.find("). Clients find the core through that file, so startup stops here. Check that " +
                     (core.dir / "appdata" / "Kelvo").string() + " is writable.\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("shutting down"), std::string::npos);
  // The journal of a core that never served stays behind.
  EXPECT_EQ(core.journals().size(), 1u);
}

}  // namespace
}  // namespace kelvo
