// The real kelvo_app program: without a display it still logs, opens its session and fails with
// its own status; on an X server of its own it shows its fitted window and ends cleanly.
#include <poll.h>
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "shell_test_support.hpp"

// After the test headers: Xlib's None and Bool macros would break theirs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_text;
using test::text_lines;
using testing::HasSubstr;
using testing::Not;

// One run of the program with its own folders and nothing else of this process's environment.
using Env = std::map<std::string, std::string>;

// One object can run the program several times: the folders outlive each child, so a later run
// finds the log and ledger of the earlier ones. Changes made through set and unset count from the
// next start.
class AppRun {
public:
  // The extra entries go in last, so they may replace a default such as HOME as well as add to it.
  explicit AppRun(Env extra = {}) {
    env_ = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}, {"APPDATA", (dir / "appdata").string()}};
    for (auto& [name, value] : extra) env_[name] = value;
  }

  // Starting again destroys the Child of the previous run before the new one is made.
  void start(const std::vector<std::string>& arguments = {}) {
    child_.emplace(KELVO_APP_BINARY, arguments, env_, dir / "stdout", dir / "stderr");
  }
  int run(const std::vector<std::string>& arguments = {}) {
    start(arguments);
    return finish();
  }
  // Needs a start before it. A run that outlasts the limit is recorded as a failure but does not
  // stop the test; the caller then gets -1, which matches none of the statuses expected here.
  int finish(std::chrono::milliseconds limit = 60s) {
    std::optional<int> status = child_->wait(limit);
    EXPECT_TRUE(status) << "kelvo_app did not end";
    return status.value_or(-1);
  }
  test::Child& child() { return *child_; }
  void set(const std::string& name, const std::string& value) { env_[name] = value; }
  void unset(const std::string& name) { env_.erase(name); }

  std::string err() const { return read_text(dir / "stderr"); }
  // Built from the default APPDATA, whatever set and unset have done since: a run given
  // KELVO_LOG_DIR is not followed here.
  fs::path logs() const { return dir / "appdata" / "Kelvo" / "logs"; }
  std::string log() const { return read_text(logs() / "host.log"); }
  std::string ledger() const { return read_text(logs() / "sessions.log"); }

  // Declared ahead of child_ and so destroyed after it: the folder is still there while the child
  // is being disposed of.
  test::TempFolder dir;

private:
  std::map<std::string, std::string> env_;
  std::optional<test::Child> child_;
};

// The message of every line of host.log, in order.
std::vector<std::string> log_messages(const std::string& log) {
  std::vector<std::string> messages;
  // Level names are padded to five characters, hence the space after INFO and WARN. The second
  // group is the message.
  static const std::regex line("^\\S+Z (DEBUG|INFO |WARN |ERROR) host\\[\\d+\\] id=\\S+ (.*)$");
  for (const std::string& text : text_lines(log)) {
    std::smatch match;
    // A malformed line fails the test and still adds an empty message, because an unmatched group
    // reads as empty; the indexes stay in step with the lines of the log.
    EXPECT_TRUE(std::regex_match(text, match, line)) << text;
    messages.push_back(match[2]);
  }
  return messages;
}

// The build kind is "release" in the builds people get; a debug build of the tree says "debug".
bool is_start_line(const std::string& message, const std::string& level) {
  // The level goes into the pattern as it stands and the whole message has to match, so callers
  // pass the lower-case form the program prints.
  return std::regex_match(message,
                          std::regex("starting kelvo-host 1\\.1\\.0 build=(release|debug) webview=on log=" + level));
}

// The id in the first start record, or an empty string when there is none. A ledger holding "
// start s-12-3 version=1.1.0" gives "s-12-3"; after several runs on one AppRun it is still the
// first run's id.
std::string session_of_start(const std::string& ledger) {
  std::smatch match;
  static const std::regex start(" start (s-\\d+-\\d+) version=1\\.1\\.0\n");
  return std::regex_search(ledger, match, start) ? match[1].str() : std::string();
}

TEST(AppWithoutDisplay, LogsItsStartOpensItsSessionAndEndsWith101) {
  AppRun app;
  // Arguments the program does not know must not change how it starts or fails.
  EXPECT_EQ(app.run({"--ignored", "words"}), 101);
  const std::vector<std::string> err = text_lines(app.err());
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err.front(), "kelvo: logging to " + (app.logs() / "host.log").string());
  EXPECT_THAT(err.back(), testing::StartsWith("Kelvo failed to start its window: "));

  const std::vector<std::string> messages = log_messages(app.log());
  ASSERT_GE(messages.size(), 4u);
  EXPECT_TRUE(is_start_line(messages[0], "info")) << messages[0];
  EXPECT_TRUE(std::regex_match(messages[1], std::regex("kelvo-host-build=1\\.1\\.0\\+\\d+\\.g[0-9a-f]{8};")))
      << messages[1];
  EXPECT_EQ(messages[2], "kelvo-host-data-dir=Kelvo;");
  EXPECT_EQ(messages[3], "session ledger: this is the first session recorded");

  // The session started and, the window never having run, did not end.
  const std::string id = session_of_start(app.ledger());
  ASSERT_FALSE(id.empty()) << app.ledger();
  EXPECT_THAT(app.ledger(), Not(HasSubstr(" end s-")));
  // This second run shares the first one's folders. It finds one start without an end, so it
  // reports 1 recorded and 1 unfinished; its own session is not in that count.
  EXPECT_EQ(app.run(), 101);
  EXPECT_THAT(app.log(), HasSubstr("session ledger: 1 session(s) recorded, 0 ended cleanly, 1 unfinished"));
}

TEST(AppWithoutDisplay, LogLevelDecidesTheStartLines) {
  {
    AppRun app(Env{{"KELVO_LOG", "debug"}});
    app.run();
    // at(0) throws on an empty log, which fails the test instead of reading past the vector.
    EXPECT_TRUE(is_start_line(log_messages(app.log()).at(0), "debug")) << app.log();
  }
  // One level is in lower case and one in capitals, so both spellings have to be understood; at
  // either level the start lines must stay out of the log and standard error.
  for (const std::string level : {"warn", "ERROR"}) {
    AppRun app(Env{{"KELVO_LOG", level}});
    app.run();
    EXPECT_THAT(app.log(), Not(HasSubstr("starting kelvo-host"))) << level;
    EXPECT_THAT(app.log(), Not(HasSubstr("kelvo-host-data-dir"))) << level;
    EXPECT_THAT(app.err(), Not(HasSubstr("starting kelvo-host"))) << level;
  }
  AppRun off(Env{{"KELVO_LOG", "OFF"}});
  off.run();
  EXPECT_FALSE(fs::exists(off.logs() / "host.log"));
  EXPECT_THAT(off.err(), Not(HasSubstr("logging to")));
  EXPECT_FALSE(session_of_start(off.ledger()).empty());  // the ledger is not the log
}

TEST(AppWithoutDisplay, AnUnusableLogFolderIsReportedOnceAndTheProgramGoesOn) {
  test::TempFolder elsewhere;
  test::write_text(elsewhere / "plain", "x");
  // "plain" is an ordinary file, so no folder can be made beneath it, whatever rights the test
  // runs with.
  const fs::path folder = elsewhere / "plain" / "logs";
  AppRun blocked(Env{{"KELVO_LOG_DIR", folder.string()}});
  EXPECT_EQ(blocked.run(), 101);
  std::size_t notices = 0;
  for (const std::string& line : text_lines(blocked.err())) {
    // rfind from position 0 matches only at the start of the line, and the comparison adds 1 for a
    // match and 0 otherwise. The reason after the last colon is left open, as it comes from the
    // system.
    notices += line.rfind("kelvo: could not create the log directory " + folder.string() + ": ", 0) == 0;
  }
  EXPECT_EQ(notices, 1u) << blocked.err();
  // With no log file to write to, the start line has to reach standard error, behind the "kelvo: "
  // prefix.
  EXPECT_THAT(blocked.err(), HasSubstr("kelvo: starting kelvo-host"));
}

TEST(AppWithoutDisplay, SafeModeNeedsTheExactArgument) {
  AppRun safe;
  // The switch stands between two other words, so it must be found at a position other than the
  // first.
  safe.run({"x", "--safe-mode", "y"});
  EXPECT_THAT(safe.log(),
              HasSubstr("started with --safe-mode: no viewport, and the core this window spawns keeps no journal"));
  AppRun not_safe;
  not_safe.run({"--SAFE-MODE", "--safe-mode=1"});
  // The colon ties the search to the program's own message: a log that merely repeated the
  // argument --safe-mode=1 would not match.
  EXPECT_THAT(not_safe.log(), Not(HasSubstr("--safe-mode:")));
}

TEST(AppWithoutDisplay, DiagnosticsModeWritesABundleWithoutASessionOrAWindow) {
  AppRun app;
  EXPECT_EQ(app.run({"--collect-diagnostics"}), 0) << app.err();
  const fs::path data = app.dir / "appdata" / "Kelvo";
  const std::vector<std::string> messages = log_messages(app.log());
  // Three start lines and two about the bundle. The ledger message that an ordinary start writes
  // fourth is absent, as no session is opened.
  ASSERT_EQ(messages.size(), 5u) << app.log();
  EXPECT_THAT(messages[0], testing::StartsWith("starting kelvo-host"));
  EXPECT_EQ(messages[3], "collecting diagnostics from " + data.string());
  EXPECT_FALSE(fs::exists(app.logs() / "sessions.log"));
  EXPECT_THAT(app.err(), Not(HasSubstr("failed to start its window")));

  std::smatch match;
  const std::string out = read_text(app.dir / "stdout");
  // regex_match has to cover all of standard output, so these two lines are the only ones allowed
  // there. The groups give the bundle's path, its file count and its size, which are then checked
  // against the disk and the log.
  ASSERT_TRUE(std::regex_match(out, match, std::regex("Kelvo wrote (\\S+) \\((\\d+) files, (\\d+) bytes\\)\\.\n"
                                                      "Send this file to \\S+, with a line about what went wrong\\.\n")))
      << out;
  const fs::path bundle = match[1].str();
  EXPECT_EQ(bundle.parent_path(), data / "diagnostics");
  EXPECT_EQ(match[2].str(), "2") << "the manifest and the log";
  EXPECT_EQ(std::stoull(match[3].str()), fs::file_size(bundle));
  EXPECT_EQ(messages[4], "diagnostics written to " + bundle.string() + " (2 files, " + match[3].str() + " bytes)");
}

TEST(AppWithoutDisplay, DiagnosticsModeWithoutAnyFolderSaysWhyOnStandardError) {
  AppRun app;
  // APPDATA and HOME are the only two of the four variables that AppRun sets by default; with both
  // gone, none of those named in the message is left.
  app.unset("APPDATA");
  app.unset("HOME");
  EXPECT_EQ(app.run({"--collect-diagnostics"}), 1);
  const std::vector<std::string> err = text_lines(app.err());
  ASSERT_GE(err.size(), 2u);
  // Counted from the end, since other lines may come before the explanation; the size check above
  // keeps the index in range.
  EXPECT_EQ(err[err.size() - 2],
            "Kelvo could not work out where its files live: none of KELVO_DATA_DIR, APPDATA, XDG_CONFIG_HOME and HOME is "
            "set.");
  EXPECT_EQ(err.back(), "Start Kelvo normally rather than from a stripped environment, then try again.");
  EXPECT_EQ(read_text(app.dir / "stdout"), "");
}

// A client of the test's X server that sees every top-level window the program maps.
class WindowWatcher {
public:
  // Selecting on the root window reports the mapping of its direct children, but only from then
  // on, so the watcher must exist before the program starts. XFlush sends the request at once
  // instead of leaving it in Xlib's buffer. When the connection fails x_ stays null, and callers
  // check connected() before anything else.
  explicit WindowWatcher(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_) {
      XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
      XFlush(x_);
    }
  }
  ~WindowWatcher() {
    if (x_) XCloseDisplay(x_);
  }
  bool connected() const { return x_ != nullptr; }

  // The first top-level window mapped with this title.
  std::optional<Window> wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // Xlib's queue is emptied before polling: events it has already read from the socket would
      // not make the descriptor readable, and the wait would last until the deadline.
      while (XPending(x_)) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        // A window may have no title, or another one; it is passed over and its event is gone, so
        // a later call sees only windows mapped after it.
        if (XFetchName(x_, event.xmap.window, &name) && name) {
          const bool wanted = title == name;
          XFree(name);
          if (wanted) return event.xmap.window;
        }
      }
      // Worked out afresh on each round, so unrelated events cannot stretch the wait beyond the
      // limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd readable{ConnectionNumber(x_), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(left.count()));
    }
  }

  // x and y are relative to the parent. A window found by wait_for_window was mapped as a child of
  // the root, so they are positions on the screen.
  XWindowAttributes attributes(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x_, window, &attributes);
    return attributes;
  }

  // What a window manager sends when the person closes the window.
  void close(Window window) {
    // Format 32 makes the receiver read data.l, where the first item names the protocol. With
    // NoEventMask the event goes to the client that created the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    XFlush(x_);
  }

private:
  Display* x_;
};

// The order of the members matters: the server comes first because the watcher and the program's
// environment need its display, and it is destroyed last. The watcher is thus listening before any
// test calls start.
class AppOnDisplay : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
    ASSERT_TRUE(watcher.connected());
    // The runtime folder is open to its owner alone, as the XDG rules ask of XDG_RUNTIME_DIR.
    fs::create_directory(runtime_dir);
    fs::permissions(runtime_dir, fs::perms::owner_all);
  }

  // A screen smaller than the window's default size, so that the window is fitted to it.
  test::XvfbServer xvfb{1024, 600};
  WindowWatcher watcher{xvfb.display()};
  test::TempFolder scratch;
  fs::path runtime_dir = scratch / "runtime";
  AppRun app{Env{{"DISPLAY", xvfb.display()},
              {"XDG_RUNTIME_DIR", runtime_dir.string()},
              {"NO_AT_BRIDGE", "1"},
              {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
              {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}};
};

TEST_F(AppOnDisplay, ShowsItsWindowFittedAndCentredAndEndsCleanlyWhenTerminated) {
  app.start();
  std::optional<Window> window = watcher.wait_for_window("Kelvo", 90s);
  ASSERT_TRUE(window) << app.err();
  // 1024 x 600 less the 32-pixel margin, centred.
  const XWindowAttributes shown = watcher.attributes(*window);
  // 1024 - 32 = 992 and 600 - 32 = 568, both above the 656 x 400 minimum. Centring leaves (1024 -
  // 992) / 2 = 16 and (600 - 568) / 2 = 16.
  EXPECT_EQ(shown.width, 992);
  EXPECT_EQ(shown.height, 568);
  EXPECT_EQ(shown.x, 16);
  EXPECT_EQ(shown.y, 16);

  // The signal has to go through the normal exit steps: status 0, and an end record as the
  // ledger's last line with the id of the start.
  app.child().signal(SIGTERM);
  EXPECT_EQ(app.finish(), 0) << app.err();
  const std::string id = session_of_start(app.ledger());
  ASSERT_FALSE(id.empty());
  EXPECT_THAT(text_lines(app.ledger()).back(), testing::EndsWith(" end " + id));
  const std::vector<std::string> messages = log_messages(app.log());
  ASSERT_GE(messages.size(), 3u);
  EXPECT_TRUE(is_start_line(messages[0], "info")) << messages[0];
  EXPECT_EQ(messages[2], "kelvo-host-data-dir=Kelvo;");
}

// The real core with the real window program: the page connects at once, so the core is started
// (or adopted) and its first command relayed without anything else asking.
class AppWithCore : public AppOnDisplay {
protected:
  // discovery_file is declared further down but is already set, since members are initialised
  // before the constructor's body runs.
  AppWithCore() {
    fs::create_directories(app.logs());
    fs::create_directories(discovery_file.parent_path());
  }

  // The core the window connected to, from its log line.
  std::uint32_t connected_core() {
    // Waiting for the first relayed command means the connection is made before its line is looked
    // up. Both callers set KELVO_LOG to debug first. Without a matching line the test fails and
    // the result is 0.
    EXPECT_TRUE(test::wait_for_text(app.logs() / "host.log", "query.commands sent")) << app.err();
    std::smatch match;
    const std::string log = app.log();
    static const std::regex line("connected to kelvo-core \\S+ \\(pid (\\d+)\\) on port \\d+");
    if (!std::regex_search(log, match, line)) {
      ADD_FAILURE() << log;
      return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(match[1]));
  }

  fs::path discovery_file = app.dir / "appdata" / "Kelvo" / "core.json";
};

using test::process_exists;

// Nothing names the core: the window program finds the one its build put beside it.
TEST_F(AppWithCore, StartsTheCoreBesideItRelaysThePagesFirstCommandAndStopsTheCoreAtExit) {
  // The test relies on the two programs sharing a folder, so that is checked before anything is
  // started.
  ASSERT_EQ(fs::path(KELVO_APP_BINARY).parent_path(), fs::path(KELVO_CORE_BINARY).parent_path());
  app.set("KELVO_LOG", "debug");
  app.start();
  const std::uint32_t core = connected_core();
  ASSERT_TRUE(process_exists(core));
  EXPECT_TRUE(fs::exists(discovery_file));

  app.child().signal(SIGTERM);
  EXPECT_EQ(app.finish(), 0) << app.err();
  // Checked as soon as the program has ended: the core must be gone by then, not some time later.
  EXPECT_FALSE(process_exists(core));
  EXPECT_FALSE(fs::exists(discovery_file)) << "the core stopped by itself, removing its record";
  EXPECT_THAT(app.log(), Not(HasSubstr("WARN")));
  EXPECT_THAT(text_lines(app.ledger()).back(), testing::EndsWith(" end " + session_of_start(app.ledger())));
}

TEST_F(AppWithCore, LeavesACoreItAdoptedRunning) {
  // A core started apart, which does not take core.shutdown.
  test::Child own_core(KELVO_CORE_BINARY, {"--quiet"},
                       {{"PATH", "/usr/bin:/bin"}, {"HOME", app.dir.path().string()},
                        {"APPDATA", (app.dir / "appdata").string()}},
                       app.dir / "core.out", app.dir / "core.err");
  // The core's record has to be on disk before the program starts, or there might be nothing to
  // adopt yet. Both use the same APPDATA and so the same core.json.
  ASSERT_TRUE(test::wait_for_text(discovery_file, "\"pid\": " + std::to_string(own_core.pid())));
  // A path where nothing exists keeps the program from starting a core of its own, so a connection
  // can only be to the one already running.
  app.set("KELVO_CORE_PATH", (app.dir / "no-core-here").string());
  app.set("KELVO_LOG", "debug");
  app.start();
  EXPECT_EQ(connected_core(), static_cast<std::uint32_t>(own_core.pid()));

  app.child().signal(SIGTERM);
  EXPECT_EQ(app.finish(), 0) << app.err();
  EXPECT_THAT(app.log(), HasSubstr("the geometry core Kelvo adopted (pid " + std::to_string(own_core.pid()) +
                                   ") did not stop when asked; it was not started by Kelvo, so it has been left running"));
  // A wait of 0 ms only asks: an empty result means the core is still running.
  EXPECT_FALSE(own_core.wait(0ms)) << "the adopted core ended";
  EXPECT_TRUE(fs::exists(discovery_file));
}

TEST_F(AppOnDisplay, ClosingTheWindowEndsTheSessionCleanly) {
  app.start();
  std::optional<Window> window = watcher.wait_for_window("Kelvo", 90s);
  ASSERT_TRUE(window) << app.err();
  // The same clean end as after SIGTERM is expected, this time by way of the window's close
  // request.
  watcher.close(*window);
  EXPECT_EQ(app.finish(), 0) << app.err();
  EXPECT_THAT(text_lines(app.ledger()).back(), testing::EndsWith(" end " + session_of_start(app.ledger())));
}

}  // namespace
}  // namespace kelvo::shell
