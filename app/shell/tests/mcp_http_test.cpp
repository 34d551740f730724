// The HTTP MCP bridge against stand-in servers (shell scripts installed as the server program
// beside the window program): starting, reporting, handing out the token, stopping, and every way
// a server can fail, hang or lie.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "commands.hpp"
#include "host_log.hpp"
#include "mcp_http.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mcp_http::McpHttpState;
using mcp_http::McpHttpStatus;
using testing::HasSubstr;
using testing::Not;

TEST(ListeningAddress, OnlyTheExactPrefixFollowedByAnHttpAddress) {
  // Blanks around the line and before the address are trimmed, but the prefix must start the line,
  // match in case and be followed by a blank. Only http and https addresses count.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"kelvo-mcp listening on http://127.0.0.1:47300/mcp", "http://127.0.0.1:47300/mcp"},
      {" \t kelvo-mcp listening on    https://localhost/mcp \r", "https://localhost/mcp"},
      {"kelvo-mcp listening on ftp://127.0.0.1/mcp", std::nullopt},
      {"kelvo-mcp listening on 127.0.0.1:47300", std::nullopt},
      {"Kelvo-mcp listening on http://127.0.0.1/", std::nullopt},
      {"kelvo-mcp listening onhttp://127.0.0.1/", std::nullopt},
      {"note: kelvo-mcp listening on http://127.0.0.1/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, address] : cases) EXPECT_EQ(mcp_http::listening_address(line), address) << line;
}

TEST(TokenPathFromFile, NamesTheTokenOnlyForTheServersOwnProcess) {
  // The file is believed only if its pid is a JSON integer equal to 42. 42.0 and 4.2e1 have the
  // same value but are floating-point in JSON, so they are refused, as is a file cut off halfway.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"pid": 42, "tokenPath": "/t/token", "port": 47300})", "/t/token"},
      {R"({"pid": 43, "tokenPath": "/t/token"})", std::nullopt},
      {R"({"pid": 42.0, "tokenPath": "/t/token"})", std::nullopt},
      {R"({"pid": 4.2e1, "tokenPath": "/t/token"})", std::nullopt},
      {R"({"pid": -42, "tokenPath": "/t/token"})", std::nullopt},
      {R"({"pid": "42", "tokenPath": "/t/token"})", std::nullopt},
      {R"({"pid": 42, "tokenPath": 7})", std::nullopt},
      {R"({"pid": 42})", std::nullopt},
      {R"([42, "/t/token"])", std::nullopt},
      {R"({"pid": 42, "tokenPath": "/t/tok)", std::nullopt},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(mcp_http::token_path_from_file(text, 42), path) << text;
}

TEST(RecentServerOutput, KeepsTwelveLinesAndAddsThemOnlyWhenNotBlank) {
  mcp_http::RecentOutput output;
  EXPECT_EQ(mcp_http::with_last_output("Stopped.", output), "Stopped.");
  output.push("");
  output.push("   ");
  EXPECT_EQ(mcp_http::with_last_output("Stopped.", output), "Stopped.");
  // These twelve lines fill the buffer, so neither blank line pushed above may show. Each begins
  // with a space that is kept, hence the double space after "was:" in the expected text.
  for (int line = 1; line <= 12; ++line) output.push(" line " + std::to_string(line));
  std::string expected = "Stopped. Its last output was:  line 1";
  for (int line = 2; line <= 12; ++line) expected += " /  line " + std::to_string(line);
  EXPECT_EQ(mcp_http::with_last_output("Stopped.", output), expected);
}

// Signal 0 delivers nothing and only checks that the pid exists. A child that has ended but has
// not been reaped still exists, so false after a stop also means the bridge collected its child.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// Whether the process (a child of this one, reaped or not) has ended within the limit.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd becomes readable when its process ends, and polling it does not reap the child, so the
  // bridge can still collect the exit code afterwards. ESRCH means there is no such process any
  // more, which counts as ended.
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) return errno == ESRCH;
  pollfd ended{descriptor, POLLIN, 0};
  // The poll returns 0 when the limit passes first, so only a positive result means the process
  // ended.
  const bool gone = ::poll(&ended, 1, static_cast<int>(limit.count())) > 0;
  ::close(descriptor);
  return gone;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Uses letters, digits, "-" and "_" and has a length between 32 and 256, as the token test below
// requires of a recognised token.
const std::string token = "Tok3n-of_the-bridge-0123456789abcdefABCDEF-xyz";
// The extra blanks are deliberate: the reported address must come out without them.
const std::string announcement = "  kelvo-mcp listening on   http://127.0.0.1:47300/mcp  ";

// Gives each test its own program folder, token file and bridge. A test installs a script as the
// server, adjusts timings if it needs to, then calls the mcp_http functions on bridge() and
// compares whole status texts, the log and the process itself.
class Bridge : public testing::Test {
protected:
  Bridge() {
    // Waits that end with an event end as soon as it comes; only their bounds are generous here.
    timings.exit_after_output = 10s;
    timings.last_errors = 10s;
    fs::create_directories(app);
    fs::create_directories(kelvo_dir);
    test::write_text(token_file, token + "\n");
  }

  // The stand-in server, installed as the server program beside the window program.
  void install_server(const std::string& body, fs::perms permissions = fs::perms::owner_all) {
    // A later install in the same test replaces the script, and the permissions are set again each
    // time. Without the execute bit the server cannot be started, which one test uses.
    test::write_text(app / "kelvo-mcp", "#!/bin/sh\n" + body + "\n");
    fs::permissions(app / "kelvo-mcp", permissions);
  }

  // A server's usual life: it notes its process id and arguments, names its token file in the
  // server file, announces its address, then does `then` (by default: runs until its standard
  // input closes).
  std::string serving(const std::string& then = "exec cat > /dev/null", const std::string& named_pid = "$$") const {
    // The order matters: pid, arguments and server file are written before the announcement, so a
    // test may read them once a start has reported listening. named_pid goes into the script
    // unquoted, so "$$" becomes the shell's own pid while a number names another process. The exec
    // in the default ending keeps that pid, because cat replaces the shell.
    return "echo $$ > " + quoted(dir / "pid") + "\n" +                 //
           "printf '%s\\n' \"$@\" > " + quoted(dir / "args") + "\n" +  //
           "printf '{\"pid\": %d, \"tokenPath\": \"%s\"}' " + named_pid + " " + quoted(token_file) + " > " +
           quoted(server_file) + "\n" +  //
           "echo '" + announcement + "'\n" + then;
  }

  // Built on first use, so a test can change timings beforehand. Creating it is not guarded
  // against threads, so tests with several threads fetch the reference before starting them.
  McpHttpState& bridge() {
    if (!state_) state_.emplace(mcp_http::Settings{timings, [this] { return std::optional<fs::path>(app); }});
    return *state_;
  }
  // Drops the current bridge; the next bridge() call builds a fresh one with no earlier status or
  // output.
  void new_bridge() { state_.reset(); }

  // Valid only once the script has written its pid, so call it after a start has returned or after
  // waiting for the file.
  pid_t server_pid() const { return static_cast<pid_t>(std::stol(test::read_text(dir / "pid"))); }
  // What the log gained since the test began.
  std::string log() const { return test::read_text(host_log::process_log()->path()).substr(log_start_); }
  // The dumped form lets one comparison cover state, url, tokenPath and error, including which of
  // them are null.
  static std::string status_text(const McpHttpStatus& status) { return dump_json(mcp_http::to_json(status)); }
  std::string listening_text() const {
    return R"({"state":"listening","url":"http://127.0.0.1:47300/mcp","tokenPath":")" + token_file.string() +
           R"(","error":null})";
  }
  // Goes through dump_json so that any character in the error that needs escaping is escaped as in
  // the real status.
  static std::string failed_text(const std::string& error) {
    return dump_json(json{{"state", "failed"}, {"url", nullptr}, {"tokenPath", nullptr}, {"error", error}});
  }

  // Declared first because the paths below are built from it; being destroyed last, it also
  // outlives the bridge in state_.
  test::TempFolder dir;
  const fs::path app = dir / "app";
  // Comes from the environment, not from dir, so APPDATA must be set before a fixture is built: a
  // null pointer cannot become a path.
  const fs::path kelvo_dir = fs::path(std::getenv("APPDATA")) / "Kelvo";
  const fs::path server_file = kelvo_dir / "mcp-http.json";
  const fs::path token_file = dir / "token";
  mcp_http::Timings timings;

private:
  // The process log is shared by all tests in this program. Remembering its length at the start
  // lets log() return only what the current test added.
  std::size_t log_start_ = test::read_text(host_log::process_log()->path()).size();
  std::optional<McpHttpState> state_;
};

const std::string off_text = R"({"state":"off","url":null,"tokenPath":null,"error":null})";

TEST_F(Bridge, StartsAServerReportsItHandsOutItsTokenAndStopsIt) {
  install_server(serving());
  EXPECT_EQ(status_text(mcp_http::mcp_http_status(bridge())), off_text);
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), listening_text());
  // Read now because the second start overwrites the pid file.
  const pid_t pid = server_pid();
  EXPECT_EQ(test::text_lines(test::read_text(dir / "args")), (std::vector<std::string>{"--http", "--exit-with-stdin"}));
  EXPECT_THAT(log(),
              HasSubstr("INFO  host[" + std::to_string(::getpid()) +
                        "] id=- mcp-http: listening on http://127.0.0.1:47300/mcp (pid " + std::to_string(pid) + ")"));
  EXPECT_EQ(status_text(mcp_http::mcp_http_status(bridge())), listening_text());

  const mcp_http::TokenOutcome handed = mcp_http::mcp_http_token(bridge());
  EXPECT_TRUE(handed.ok);
  EXPECT_EQ(handed.text, token);

  EXPECT_EQ(status_text(mcp_http::mcp_http_stop(bridge())), off_text);
  // Checked straight after the stop, without waiting: the stop returns only when the process has
  // ended and been reaped.
  EXPECT_FALSE(process_exists(pid));
  EXPECT_EQ(status_text(mcp_http::mcp_http_status(bridge())), off_text);
  EXPECT_TRUE(fs::exists(server_file)) << "the file is the server's to remove";

  // A new start after a stop, ended by the window program's exit.
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), listening_text());
  const pid_t second = server_pid();
  EXPECT_NE(second, pid);
  // With no bridge there is nothing to stop, and the running server must be left alone. The next
  // call passes the real bridge and must end it.
  mcp_http::stop_on_exit(nullptr);
  EXPECT_TRUE(process_exists(second));
  mcp_http::stop_on_exit(&bridge());
  EXPECT_FALSE(process_exists(second));

  // A server that leaves when its input closes causes no warning, and the token must not reach the
  // log even though it was handed out above.
  EXPECT_THAT(log(), Not(HasSubstr("WARN")));
  EXPECT_THAT(log(), Not(HasSubstr(token)));
}

TEST_F(Bridge, TwoQuickStartsStartOneServerAndAnswerAlike) {
  // Appends instead of overwriting, so the number of lines in this file is the number of servers
  // launched.
  install_server("echo $$ >> " + quoted(dir / "starts") + "\n" + serving());
  // Fetched before the second thread exists, because the first bridge() call creates the object.
  McpHttpState& state = bridge();
  // Each thread writes its own element, and both are read only after the join, so no lock is
  // needed.
  std::string answers[2];
  std::thread other([&] { answers[1] = status_text(mcp_http::mcp_http_start(state)); });
  answers[0] = status_text(mcp_http::mcp_http_start(state));
  other.join();
  EXPECT_EQ(answers[0], listening_text());
  EXPECT_EQ(answers[1], listening_text());
  EXPECT_EQ(test::text_lines(test::read_text(dir / "starts")).size(), 1u);
  mcp_http::mcp_http_stop(bridge());
}

TEST_F(Bridge, HandsOutOnlyARecognisedTokenReadAnewEachTime) {
  install_server(serving());
  mcp_http::mcp_http_start(bridge());
  const std::string refused =
      token_file.string() +
      " does not hold a token Kelvo recognises. Delete it, then turn the server off and on to make a new one.";
  const std::string longest(256, 'z');
  // The length limits are 32 and 256, both inclusive, counted after trimming: 31 letters and a
  // newline are still too short, and 257 letters are too long. A dot or a blank inside the token
  // is refused even when the length fits. A missing file gives the system's reason instead of the
  // "does not hold a token" text.
  const std::pair<std::optional<std::string>, mcp_http::TokenOutcome> cases[] = {
      {std::string(32, 'a'), {true, std::string(32, 'a')}},
      {" \t" + longest + "\r\n", {true, longest}},
      {std::string(31, 'a') + "\n", {false, refused}},
      {longest + "z", {false, refused}},
      {std::string(20, 'a') + "." + std::string(20, 'b'), {false, refused}},
      {std::string(20, 'a') + " " + std::string(20, 'b'), {false, refused}},
      {"", {false, refused}},
      {std::nullopt,
       {false, "Kelvo could not read the token in " + token_file.string() + " (No such file or directory)."}},
  };
  for (const auto& [content, expected] : cases) {
    if (content)
      test::write_text(token_file, *content);
    else
      fs::remove(token_file);
    // The same server runs through all rows, so each new answer shows that the file is read again
    // on every request.
    const mcp_http::TokenOutcome outcome = mcp_http::mcp_http_token(bridge());
    EXPECT_EQ(outcome.ok, expected.ok) << content.value_or("(no file)");
    EXPECT_EQ(outcome.text, expected.text) << content.value_or("(no file)");
  }
  mcp_http::mcp_http_stop(bridge());
  EXPECT_THAT(log(), Not(HasSubstr(longest)));
}

TEST_F(Bridge, AServerThatEndsBeforeListeningIsReportedWithItsLastOutput) {
  std::string fifteen = "i=1; while [ $i -le 15 ]; do echo \"line $i\"; i=$((i+1)); done; exit 1";
  std::string last_twelve = "line 4";
  for (int line = 5; line <= 15; ++line) last_twelve += " / line " + std::to_string(line);
  const std::string before = "The MCP server stopped before it was listening, with ";
  struct Case {
    std::string body;
    // Error output is quoted like ordinary output, and an announcement with an unsupported address
    // counts as ordinary output too. Blank lines alone add no "last output" part, and the line
    // holding byte 0xFF, which is not UTF-8, is left out while "fine" stays. Death by a signal is
    // reported as the negative signal number, so SIGTERM gives -15.
    std::string error;
  } cases[] = {
      {"printf 'a\\nb\\nc\\n' >&2; exit 3", before + "code 3. Its last output was: a / b / c"},
      {fifteen, before + "code 1. Its last output was: " + last_twelve},
      {"echo; echo '   '; exit 0", before + "code 0."},
      {"echo 'kelvo-mcp listening on ftp://127.0.0.1/mcp'; exit 2",
       before + "code 2. Its last output was: kelvo-mcp listening on ftp://127.0.0.1/mcp"},
      {"printf 'fine\\n\\377\\n'; exit 4", before + "code 4. Its last output was: fine"},
      {"kill -TERM $$", before + "code -15."},
  };
  for (const Case& c : cases) {
    install_server(c.body);
    // A fresh bridge per case keeps one server's output and failure out of the next case.
    new_bridge();
    const std::string expected = failed_text(c.error);
    EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), expected) << c.body;
    // The failure is remembered: asking for the status later gives the same text as the start did.
    EXPECT_EQ(status_text(mcp_http::mcp_http_status(bridge())), expected) << c.body;
    EXPECT_THAT(log(), HasSubstr("WARN  host[" + std::to_string(::getpid()) + "] id=- mcp-http: " + c.error)) << c.body;
  }
  // Error lines are logged as they come, before they are shown.
  for (const std::string line : {"a", "b", "c"})
    EXPECT_THAT(log(), HasSubstr("INFO  host[" + std::to_string(::getpid()) + "] id=- mcp-http: " + line + "\n"));
}

TEST_F(Bridge, AServerThatStopsTalkingIsKilled) {
  // Set before the first bridge() call, which passes them on. The 2 seconds here appear in the
  // expected message below.
  timings.announcement = 2s;
  timings.exit_after_output = 200ms;
  timings.last_errors = 100ms;
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"echo 'starting up'; exec sleep 60",
       "The MCP server did not say it was listening within 2 seconds, so it was stopped. "
       "Its last output was: starting up"},
      {"echo 'closing'; exec sleep 60 >&-",
       "The MCP server stopped before it was listening, with an unknown status. Its last output was: closing"},
  };
  for (const Case& c : cases) {
    // Both bodies end in exec, so sleep keeps the pid noted here and the check below looks at the
    // process that must be gone.
    install_server("echo $$ > " + quoted(dir / "pid") + "\n" + c.body);
    new_bridge();
    EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), failed_text(c.error));
    EXPECT_FALSE(process_exists(server_pid())) << c.body;
  }
}

TEST_F(Bridge, AServerThatDiesAfterListeningIsNoticedAndANewOneStarted) {
  // The first run finds no "ran" file, creates it, announces, writes "bye" to its error output and
  // exits with 7. The second run finds the file and serves normally; its exec never returns, so it
  // does not go on to the failing part.
  install_server("if [ -e " + quoted(dir / "ran") + " ]; then\n" + serving() + "\nfi\ntouch " + quoted(dir / "ran") +
                 "\n" + serving("echo bye >&2; exit 7"));
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), listening_text());
  const pid_t first = server_pid();
  // Waiting for both the error line and the end of the process makes the next status certain to
  // have code 7 and "bye" to report, whatever the timing.
  ASSERT_TRUE(test::wait_for_text(host_log::process_log()->path(), "mcp-http: bye"));
  ASSERT_TRUE(wait_for_exit(first, 60s));

  const std::string died = failed_text("The MCP server stopped by itself, with code 7. Its last output was: bye");
  // No stop was asked for, so the status call itself has to notice that the server has died.
  EXPECT_EQ(status_text(mcp_http::mcp_http_status(bridge())), died);
  const mcp_http::TokenOutcome token_after = mcp_http::mcp_http_token(bridge());
  EXPECT_FALSE(token_after.ok);
  EXPECT_EQ(token_after.text, mcp_http::not_running_text);

  // A failed state does not block a new start.
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), listening_text());
  EXPECT_NE(server_pid(), first);
  mcp_http::mcp_http_stop(bridge());
}

TEST_F(Bridge, AServerThatIgnoresItsClosedInputIsKilledAndOnlyItsOwnFileRemoved) {
  timings.stop = 300ms;
  // A live process unrelated to the bridge. The first case puts its pid in the server file, and it
  // must survive the test.
  test::Child other("/bin/sleep", {"60"}, {}, dir / "other.out", dir / "other.err");
  struct Case {
    // With another process's pid, the file gives no token path and is left in place after the
    // kill. With the server's own pid, the bridge removes the file, since a killed server cannot
    // do so itself.
    std::string named_pid;
    bool file_removed;
  } cases[] = {{std::to_string(other.pid()), false}, {"$$", true}};
  for (const Case& c : cases) {
    // The sleep never reads its standard input, so closing it has no effect and the 300 ms stop
    // limit runs out.
    install_server(serving("exec sleep 60", c.named_pid));
    new_bridge();
    const std::string listening = status_text(mcp_http::mcp_http_start(bridge()));
    if (c.file_removed) {
      EXPECT_EQ(listening, listening_text());
    } else {
      // Another process's file names no token of this server.
      EXPECT_EQ(listening, R"({"state":"listening","url":"http://127.0.0.1:47300/mcp","tokenPath":null,"error":null})");
      const mcp_http::TokenOutcome refused = mcp_http::mcp_http_token(bridge());
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.text, mcp_http::no_token_path_text);
    }
    const pid_t pid = server_pid();
    EXPECT_EQ(status_text(mcp_http::mcp_http_stop(bridge())), off_text);
    EXPECT_FALSE(process_exists(pid));
    EXPECT_EQ(fs::exists(server_file), !c.file_removed) << c.named_pid;
    const std::string warning =
        "mcp-http: pid " + std::to_string(pid) + " did not stop when its stdin closed, so it was killed";
    const std::string text = log();
    // Equal first and last positions mean the warning appears once. Both would also be equal if it
    // were missing, which the next check rules out. The pid in the text keeps the two cases apart.
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_THAT(text, HasSubstr("WARN  host[" + std::to_string(::getpid()) + "] id=- " + warning));
  }
  // A zero wait that returns false means the process is still running.
  EXPECT_FALSE(other.wait(0ms)) << "a process the server file named was stopped";
}

TEST_F(Bridge, FailsQuietlyWhenThereIsNothingToRunAndLoudlyWhenItCannotStart) {
  const std::string before = log();
  // Has its own folder lookup that finds nothing, so the start fails before any program is looked
  // for.
  McpHttpState folderless(mcp_http::Settings{timings, [] { return std::optional<fs::path>(); }});
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(folderless)),
            failed_text("Kelvo could not tell which directory it is running from."));
  // No server has been installed in the app folder yet, so this is the case of a copy that came
  // without one.
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), failed_text(std::string(mcp_http::not_shipped_text)));
  EXPECT_EQ(mcp_http::mcp_http_token(bridge()).text, mcp_http::not_running_text);
  // Stopping clears the failed state to off, and a second stop changes nothing.
  EXPECT_EQ(status_text(mcp_http::mcp_http_stop(bridge())), off_text);
  EXPECT_EQ(status_text(mcp_http::mcp_http_stop(bridge())), off_text);
  EXPECT_EQ(mcp_http::mcp_http_token(bridge()).text, mcp_http::not_running_text);
  // None of the calls above, failed starts included, may add a line to the log.
  EXPECT_EQ(log(), before);

  // The file exists but has no execute bit, so launching it fails with "Permission denied". Unlike
  // a missing server, this is logged as a warning.
  install_server(serving(), fs::perms::owner_read | fs::perms::owner_write);
  const std::string error = "could not start " + (app / "kelvo-mcp").string() + ": Permission denied";
  EXPECT_EQ(status_text(mcp_http::mcp_http_start(bridge())), failed_text(error));
  EXPECT_THAT(log(), HasSubstr("WARN  host[" + std::to_string(::getpid()) + "] id=- mcp-http: " + error));
}

TEST_F(Bridge, TheServerIsGivenTheCoreBesideTheWindowUnlessOneIsNamed) {
  // Without a colon, "${NAME-unset}" prints "unset" only when the variable does not exist; one set
  // to an empty value would print nothing and so be told apart.
  install_server("printf '%s' \"${KELVO_CORE_PATH-unset}\" > " + quoted(dir / "core") + "\n" + serving());
  // The script writes this file before it announces, so it is complete once the start has
  // returned. Each call runs a new server, which picks up the environment and files as they are at
  // that moment.
  auto core_seen = [&] {
    mcp_http::mcp_http_start(bridge());
    mcp_http::mcp_http_stop(bridge());
    return test::read_text(dir / "core");
  };
  // Clears any value from the environment the tests run in, which would otherwise hide the
  // default.
  test::EnvOverride unset("KELVO_CORE_PATH", std::nullopt);
  EXPECT_EQ(core_seen(), "unset");
  fs::create_directory(app / "kelvo-core");
  EXPECT_EQ(core_seen(), "unset") << "a folder is no core";
  // The folder has to go first, because the file written next has the same name.
  fs::remove(app / "kelvo-core");
  test::write_text(app / "kelvo-core", "");
  EXPECT_EQ(core_seen(), (app / "kelvo-core").string());
  // The core file is still beside the window program, so this shows that a named path wins over
  // it. The value is passed on as it stands.
  test::EnvOverride named("KELVO_CORE_PATH", "/opt/elsewhere/kelvo-core");
  EXPECT_EQ(core_seen(), "/opt/elsewhere/kelvo-core");
}

TEST_F(Bridge, AnExitDuringAStartWaitsForItAndStopsWhatItStarted) {
  // The stand-in announces only once the test lets it, through a pipe of its own.
  const fs::path gate = dir / "gate";
  // Opening a named pipe for reading blocks until something opens it for writing, so the script
  // halts there, before its announcement, until the test writes to the gate.
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  install_server("echo $$ > " + quoted(dir / "pid") + "\nread go < " + quoted(gate) + "\n" + serving());
  McpHttpState& state = bridge();
  std::string started;
  std::thread start([&] { started = status_text(mcp_http::mcp_http_start(state)); });
  // The newline shows that the pid is completely written. By then the server has been launched and
  // the start cannot have finished, because the gate is still shut.
  ASSERT_TRUE(test::wait_for_text(dir / "pid", "\n"));
  std::thread exit([&] { mcp_http::stop_on_exit(&state); });
  // Nothing fixes whether the exit thread has begun by now, and the checks hold either way: it
  // waits for the running start, or finds it finished, and in both cases stops the server.
  test::write_text(gate, "go\n");
  start.join();
  exit.join();
  EXPECT_EQ(started, listening_text());
  // Both threads are joined, so the server the start reported as listening must already be gone.
  EXPECT_FALSE(process_exists(server_pid()));
  EXPECT_EQ(status_text(mcp_http::mcp_http_status(state)), off_text);
}

// Runs every task at once on the calling thread.
class InlineRuntime final : public ipc::AsyncRuntime {
public:
  // Lets the call helper below read its answer as soon as handle_call returns, although the
  // commands are marked async.
  void spawn(std::function<void()> task) override { task(); }
};

TEST_F(Bridge, ThePageReachesTheBridgeThroughFourCommandsWithoutArguments) {
  install_server(serving());
  // This state carries its own bridge settings with the fixture's folder and timings, so the
  // commands act on that bridge and the fixture's bridge() is not used.
  AppState state(host_options::HostOptions{}, "s-1-1", {},
                 mcp_http::Settings{timings, [this] { return std::optional<fs::path>(app); }});
  const ipc::CommandTable table = shell_commands(state);
  InlineRuntime runtime;
  auto call = [&](const std::string& name) {
    std::optional<ipc::Answer> answer;
    ipc::handle_call(
        table, name, json::object(), [&](ipc::Answer given) { answer = std::move(given); }, runtime);
    return answer.value_or(ipc::Answer::rejection("no answer"));
  };
  for (const char* name : {"mcp_http_start", "mcp_http_stop", "mcp_http_status", "mcp_http_token"}) {
    // The inline runtime would hide a wrong mode, so it is checked in the table itself: starting
    // and stopping wait for a process and must not hold up the caller.
    EXPECT_EQ(table.find(name)->runs, ipc::Runs::async) << name;
    EXPECT_TRUE(table.find(name)->arguments.empty()) << name;
  }
  // Before any start the token command is rejected with plain text, not with an object that has a
  // message and a hint.
  const ipc::Answer refused = call("mcp_http_token");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, json(mcp_http::not_running_text));
  const ipc::Answer started = call("mcp_http_start");
  EXPECT_TRUE(started.ok);
  EXPECT_EQ(dump_json(started.value), listening_text());
  EXPECT_EQ(call("mcp_http_token").value, json(token));
  EXPECT_EQ(dump_json(call("mcp_http_status").value), listening_text());
  EXPECT_EQ(dump_json(call("mcp_http_stop").value), off_text);
}

}  // namespace
}  // namespace kelvo::shell
