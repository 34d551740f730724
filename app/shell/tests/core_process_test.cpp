// Finding the core to talk to: the program and its arguments, adopting a published core, starting
// one and waiting for it, and every way a start fails.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <variant>

#include "core_process.hpp"
#include "scripted_core.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core_process::CoreProcess;
using testing::ElementsAreArray;
using testing::HasSubstr;

using Strings = std::vector<std::string>;
using Ensured = std::variant<CoreProcess, bus::BusError>;

// Checks the parts of finding a core first (arguments, program path, kept output) and then
// ensure_core as a whole, run against the real core program, shell scripts that misbehave in
// chosen ways, and records left by scripted cores. An outcome is either a CoreProcess or an error;
// found() and failure() unwrap it and fail the test on the other kind. Environment overrides steer
// each case, so they must be in place before ensure() is called. A started core comes with a
// child, which the test kills itself, while an adopted one has none.
const std::string own_pid_text = std::to_string(::getpid());

TEST(CoreArguments, DefaultsEnvironmentAndSafeMode) {
  // Used when the variable is unset, blank or not valid UTF-8. The pid is that of this process,
  // the parent of any core it starts.
  const Strings defaults{"--allow-remote-shutdown", "--parent-pid", own_pid_text};
  // `given` is the variable's value, with nullopt for unset. A usable value replaces the defaults
  // entirely, so "--quiet" alone also drops --allow-remote-shutdown. It is split at runs of spaces
  // and tabs, repeats are kept, and safe mode adds its switch only if the list lacks it.
  struct Case {
    std::optional<std::string> given;
    bool safe_mode;
    Strings expected;
  } cases[] = {
      {std::nullopt, false, defaults},
      {std::nullopt, true, {"--allow-remote-shutdown", "--parent-pid", own_pid_text, "--safe-mode"}},
      {" \t\n ", false, defaults},
      {"--quiet", false, {"--quiet"}},
      {"--quiet", true, {"--quiet", "--safe-mode"}},
      {"  --safe-mode\t--quiet  --safe-mode ", true, {"--safe-mode", "--quiet", "--safe-mode"}},
      {"--log=\xff", false, defaults},  // not UTF-8
  };
  for (const Case& c : cases) {
    test::EnvOverride args("KELVO_CORE_ARGS", c.given);
    // The matcher compares order as well as content, so the added switch has to come last.
    EXPECT_THAT(core_process::core_arguments(c.safe_mode), ElementsAreArray(c.expected))
        << c.given.value_or("(unset)") << (c.safe_mode ? " safe" : "");
  }
}

TEST(CoreExecutable, TheVariableEvenEmptyElseBesideThisProgram) {
  {
    test::EnvOverride path("KELVO_CORE_PATH", "/opt/kelvo/kelvo-core");
    EXPECT_EQ(core_process::core_executable(), fs::path("/opt/kelvo/kelvo-core"));
  }
  {
    // Set but empty is not the same as unset: it gives an empty path and no fallback.
    test::EnvOverride path("KELVO_CORE_PATH", "");
    EXPECT_EQ(core_process::core_executable(), fs::path());
  }
  test::EnvOverride path("KELVO_CORE_PATH", std::nullopt);
  // On Linux this link leads to the running program's file, so the fallback does not depend on the
  // working directory.
  EXPECT_EQ(core_process::core_executable(), fs::read_symlink("/proc/self/exe").parent_path() / "kelvo-core");
}

TEST(CoreOutput, KeepsTheLastTwentyLinesAndShowsThemTrimmed) {
  core_process::RecentOutput output;
  for (int line = 1; line <= 21; ++line) output.push("line " + std::to_string(line));
  const std::string text = core_process::recent_output_text(output);
  EXPECT_EQ(text.substr(0, text.find('\n')), "line 2");
  // Twenty lines joined by 19 line ends, with none after the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);

  // Output made only of white space counts as none, so no empty quotation is added to the message.
  EXPECT_EQ(core_process::last_output_suffix(" \n\t "), "");
  // Only the outer white space goes; the line end between the two lines stays.
  EXPECT_EQ(core_process::last_output_suffix("\n  one\ntwo  \n"), " Its last output was: one\ntwo");
  // A negative code is the number of the signal that ended the process: -11 stands for signal 11,
  // the segmentation fault.
  EXPECT_EQ(core_process::startup_exit_message("/x/kelvo-core", -11, ""), "/x/kelvo-core exited during startup with code -11.");
  EXPECT_EQ(core_process::startup_exit_message("/x/kelvo-core", 2, "bad"),
            "/x/kelvo-core exited during startup with code 2. Its last output was: bad");
}

// The command line a running process was started with.
Strings command_line(std::uint32_t pid) {
  const std::string raw = test::read_text("/proc/" + std::to_string(pid) + "/cmdline");
  Strings arguments;
  // Linux ends each argument with a zero byte, the last one included, and the loop relies on that.
  // With "a\0bc\0" it takes 0 to 1, then 2 to 4, and stops at 5, the size. Empty text gives an
  // empty list.
  for (std::size_t start = 0; start < raw.size();) {
    const std::size_t end = raw.find('\0', start);
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

using test::process_exists;

class EnsureCore : public testing::Test {
protected:
  // Passes the fixture's `timings` as they stand at the call, so a test shortens the wait before
  // calling.
  Ensured ensure(bool safe_mode = false) { return core_process::ensure_core(runtime, safe_mode, timings); }

  // A stand-in core program: a shell script.
  fs::path script(const std::string& body) {
    // The counter gives each script its own file, so several can exist in one test.
    const fs::path path = dir / ("core-" + std::to_string(++scripts_) + ".sh");
    test::write_text(path, "#!/bin/sh\n" + body + "\n");
    // The owner needs execute permission, or the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // The failure's detail after the common prefix, with the hint of a core that ran checked.
  std::string failure(const Ensured& outcome) {
    return failure(outcome, "Check " + (fs::path(std::getenv("APPDATA")) / "Kelvo" / "logs").string() +
                                " for the core log, then restart Kelvo. Starting with --safe-mode starts the window "
                                "without its 3D viewport and the core without its journal.");
  }
  // For failures whose hint differs, such as a program that could not be started at all.
  std::string failure(const Ensured& outcome, const std::string& hint) {
    const auto* error = std::get_if<bus::BusError>(&outcome);
    if (!error) {
      // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
      // detail returned.
      ADD_FAILURE() << "the core was found";
      return {};
    }
    EXPECT_EQ(error->hint, hint);
    const std::string prefix(core_process::start_failure_prefix);
    EXPECT_EQ(error->message.substr(0, prefix.size()), prefix);
    // Only the part after the common prefix is returned, which lets callers compare whole messages
    // without repeating it.
    return error->message.substr(prefix.size());
  }

  // Takes the outcome by value so that the CoreProcess, with the child it holds, can be moved out
  // to the test.
  CoreProcess found(Ensured outcome) {
    if (auto* error = std::get_if<bus::BusError>(&outcome)) {
      ADD_FAILURE() << error->message;
      return {};
    }
    return std::move(std::get<CoreProcess>(outcome));
  }

  test::TempFolder dir;
  net::Runtime runtime;
  core_process::StartTimings timings;
  const fs::path discovery_file = fs::path(std::getenv("APPDATA")) / "Kelvo" / "core.json";
  // The default for every test here. A test that needs another program sets a second override,
  // which counts as long as it lives.
  test::EnvOverride core_path{"KELVO_CORE_PATH", KELVO_CORE_BINARY};

private:
  int scripts_ = 0;
};

TEST_F(EnsureCore, StartsTheCoreWithItsArgumentsThenAdoptsItWhileItRuns) {
  CoreProcess started = found(ensure());
  ASSERT_TRUE(started.child);
  // The record accepted after a start is the one naming the child itself.
  EXPECT_EQ(started.discovery.pid, started.child->pid());
  EXPECT_EQ(started.discovery_file, discovery_file);
  // The first argument is the program's own path, followed by the defaults in order.
  EXPECT_THAT(command_line(started.child->pid()),
              ElementsAreArray(Strings{KELVO_CORE_BINARY, "--allow-remote-shutdown", "--parent-pid", own_pid_text}));

  // The first core is still running and published, so this call must find it and start nothing.
  CoreProcess adopted = found(ensure());
  EXPECT_FALSE(adopted.child);
  EXPECT_EQ(adopted.discovery.pid, started.discovery.pid);
  // The same token as well as the same pid shows that both results come from one record.
  EXPECT_EQ(adopted.discovery.token, started.discovery.token);
  // The test ends the core it started; otherwise it could still be found by the next one.
  EXPECT_EQ(started.child->kill(), 0);
}

TEST_F(EnsureCore, SafeModeAndTheArgumentsVariableReachTheCore) {
  test::EnvOverride args("KELVO_CORE_ARGS", "--quiet");
  CoreProcess started = found(ensure(true));
  ASSERT_TRUE(started.child);
  // The variable has replaced the defaults, and safe mode is added behind it.
  EXPECT_THAT(command_line(started.child->pid()), ElementsAreArray(Strings{KELVO_CORE_BINARY, "--quiet", "--safe-mode"}));
  EXPECT_EQ(started.child->kill(), 0);
}

TEST_F(EnsureCore, AStaleRecordIsDeletedAndANewCoreStarted) {
  {
    test::ScriptedCore gone;
    // The scripted core goes at the closing brace, while its record stays with nobody listening
    // behind it.
    gone.publish(discovery_file, 4242);
  }
  ASSERT_TRUE(fs::exists(discovery_file));
  // The stand-in fails, so the record it would have replaced is seen to be gone.
  test::EnvOverride failing("KELVO_CORE_PATH", script("exit 3").string());
  // The returned detail is not needed; the call itself checks that the start failed with the usual
  // prefix and hint.
  failure(ensure());
  EXPECT_FALSE(fs::exists(discovery_file));

  // Set while the failing override is still alive; the later one counts from here on.
  test::EnvOverride real("KELVO_CORE_PATH", KELVO_CORE_BINARY);
  {
    test::ScriptedCore gone;
    gone.publish(discovery_file, 4242);
  }
  CoreProcess started = found(ensure());
  ASSERT_TRUE(started.child);
  EXPECT_EQ(started.discovery.pid, started.child->pid());
  EXPECT_EQ(started.child->kill(), 0);
}

TEST_F(EnsureCore, AFileThatIsNoRecordIsLeftInPlace) {
  fs::create_directories(discovery_file.parent_path());
  // JSON cut off in the middle, so it cannot be read as a record.
  test::write_text(discovery_file, "{\"version\": 1,");
  test::EnvOverride failing("KELVO_CORE_PATH", script("exit 3").string());
  EXPECT_THAT(failure(ensure()), HasSubstr("exited during startup with code 3."));
  // Unlike a stale record, an unreadable file is neither deleted nor changed, and it does not stop
  // a start from being tried.
  EXPECT_EQ(test::read_text(discovery_file), "{\"version\": 1,");
}

TEST_F(EnsureCore, ACoreThatExitsDuringStartupShowsItsCodeAndLastLines) {
  const fs::path noisy = script("i=1; while [ $i -le 25 ]; do echo \"line $i\" >&2; i=$((i+1)); done; exit 2");
  test::EnvOverride path("KELVO_CORE_PATH", noisy.string());
  // Of 25 lines the last twenty are kept, so the text begins at 25 - 20 + 1 = 6.
  std::string expected = noisy.string() + " exited during startup with code 2. Its last output was: line 6";
  for (int line = 7; line <= 25; ++line) expected += "\nline " + std::to_string(line);
  EXPECT_EQ(failure(ensure()), expected);

  // Blank output adds nothing, a last line without a line end still counts, a carriage return is
  // trimmed, and a line that is not UTF-8 does not appear. The last script ends itself by a signal
  // and so has a negative code.
  struct Case {
    std::string body;
    std::string ending;
  } cases[] = {
      {"echo '   ' >&2; exit 0", " exited during startup with code 0."},
      {"printf 'no line end' >&2; exit 1", " exited during startup with code 1. Its last output was: no line end"},
      {"printf 'bad\\r\\n' >&2; printf '\\377\\n' >&2; exit 4",
       " exited during startup with code 4. Its last output was: bad"},
      {"kill -SEGV $$", " exited during startup with code -11."},
  };
  for (const Case& c : cases) {
    const fs::path program = script(c.body);
    test::EnvOverride variable("KELVO_CORE_PATH", program.string());
    EXPECT_EQ(failure(ensure()), program.string() + c.ending) << c.body;
  }
}

TEST_F(EnsureCore, ACoreThatNeverPublishesItselfIsKilledAfterTheWait) {
  // Appears in the message as "0.5 seconds".
  timings.discovery_wait = 500ms;
  // `exec` turns the shell into the sleeper, keeping its pid. Without it, killing the shell could
  // leave the sleep running.
  const fs::path silent = script("echo 'still starting' >&2; exec sleep 60");
  test::EnvOverride path("KELVO_CORE_PATH", silent.string());
  const std::string detail = failure(ensure());
  std::smatch match;
  // `match` points into `detail`, so that string has to stay alive while the captured pid is used.
  ASSERT_TRUE(std::regex_match(detail, match,
                               std::regex(".* did not publish a discovery file naming pid (\\d+) within 0\\.5 "
                                          "seconds\\. Its last output was: still starting")))
      << detail;
  EXPECT_EQ(detail.substr(0, silent.string().size()), silent.string());
  // The pid in the message is that of the killed process, which must be gone by the time ensure()
  // has returned.
  EXPECT_FALSE(process_exists(static_cast<std::uint32_t>(std::stoul(match[1]))));
}

TEST_F(EnsureCore, ARecordNamingAnotherProcessIsNotTaken) {
  timings.discovery_wait = 500ms;
  test::ScriptedCore other;
  const fs::path record = dir / "other.json";
  // This core is alive and can be reached, so the pid in its record is the one thing wrong with
  // it.
  other.publish(record, 1);
  fs::create_directories(discovery_file.parent_path());
  // Puts the foreign record in place only after the start, while ensure() is already waiting, and
  // then stays running. The folder is created beforehand because `cp` would not make it.
  const fs::path impostor = script("cp '" + record.string() + "' '" + discovery_file.string() + "'; exec sleep 60");
  test::EnvOverride path("KELVO_CORE_PATH", impostor.string());
  EXPECT_THAT(failure(ensure()), HasSubstr(" did not publish a discovery file naming pid "));
  EXPECT_TRUE(fs::exists(discovery_file));
}

TEST_F(EnsureCore, FailsBeforeStartingAnythingWithoutAPlaceOrAProgram) {
  const fs::path marker = dir / "ran";
  // Leaves a marker file if it is ever run, which shows whether a start was tried.
  const fs::path program = script("touch '" + marker.string() + "'; exec sleep 60");
  {
    test::EnvOverride path("KELVO_CORE_PATH", program.string());
    test::EnvOverride appdata("APPDATA", std::nullopt);
    test::EnvOverride home("HOME", std::nullopt);
    const Ensured outcome = ensure();
    // Unwrapped by hand: failure() builds its hint from APPDATA, which is unset here.
    const auto* error = std::get_if<bus::BusError>(&outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message,
              "Kelvo could not start its geometry core: none of APPDATA, XDG_CONFIG_HOME and HOME is set, so Kelvo "
              "cannot tell where the geometry core publishes its address.");
    // With no folder known, the hint falls back to the usual place written with a tilde.
    EXPECT_THAT(error->hint, testing::StartsWith("Check ~/.config/Kelvo/logs for the core log, then restart Kelvo."));
  }
  EXPECT_FALSE(fs::exists(marker));

  // No core ran, so the hint names the variable that points at one rather than a log it never wrote.
  const std::string program_hint =
      "Kelvo starts the kelvo-core program beside its own (a build puts both in its bin folder). Set "
      "KELVO_CORE_PATH to the kelvo-core program to start, then restart Kelvo.";
  test::EnvOverride missing("KELVO_CORE_PATH", (dir / "no-such-core").string());
  // The system's own reason is part of the message, and the hint is the one for a program that
  // never ran.
  EXPECT_EQ(failure(ensure(), program_hint),
            "could not start " + (dir / "no-such-core").string() + ": No such file or directory.");
}

}  // namespace
}  // namespace kelvo::shell
