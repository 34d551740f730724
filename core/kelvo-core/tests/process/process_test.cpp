#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/wait_bound.hpp"
#include "test_support.hpp"

namespace kelvo::process {
namespace {

// Every child a test started has been collected: none running, no zombie.
void expect_no_children() {
  int status = 0;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Gone, or a zombie waiting for whoever adopted it: it runs no more.
bool has_ended(std::int64_t pid) {
  std::optional<std::string> stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::size_t name_end = stat->rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat->size() || (*stat)[name_end + 2] == 'Z';
}

// A process the test did not start itself announces its end to nobody the test can wait on.
bool ends(std::int64_t pid) {
  return test::eventually([pid] { return has_ended(pid); });
}

RunResult run_shell(const std::string& script, int time_limit = 10) {
  return run_captured("/bin/sh", {"-c", script}, time_limit);
}

TEST(RunCaptured, KeepsExactlyTheLastBytes) {
  std::string numbers;
  for (int i = 1; i <= 30000; ++i) numbers += std::to_string(i) + "\n";
  RunResult result = run_shell("seq 1 30000 | head -c 100000");
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.output, numbers.substr(100000 - kept_output_bytes, kept_output_bytes));
  EXPECT_EQ(result.exitCode, 0);
  expect_no_children();
}

TEST(RunCaptured, ExitStatusAndBothStreamsOnOnePipe) {
  RunResult result = run_shell("echo out; echo err >&2; exit 3");
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "out\nerr\n");
  EXPECT_EQ(result.error, "");
  EXPECT_GT(result.seconds, 0);
  // A signal is told apart from an exit code that happens to be 128 plus its number.
  const RunResult killed = run_shell("kill -SEGV $$");
  EXPECT_EQ(killed.signal, SIGSEGV);
  EXPECT_EQ(killed.exitCode, 0);
  const RunResult exited = run_shell("exit 139");
  EXPECT_EQ(exited.signal, 0);
  EXPECT_EQ(exited.exitCode, 139);
  expect_no_children();
}

TEST(RunCaptured, TimeLimitOfAtLeastOneSecond) {
  RunResult result = run_shell("echo started; exec sleep 30", 0);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "started\n");
  EXPECT_GE(result.seconds, 0.99);
  EXPECT_LT(result.seconds, 5);
  expect_no_children();
}

// A program run for a command ends with its group at once when the command's wait bound is
// stopped (its client has gone), and by the bound's deadline when that comes before its own limit.
TEST(RunCaptured, EndsWhenItsWaitBoundIsStoppedOrAtTheBoundsDeadline) {
  const test::TempDir dir;
  const std::string started = (dir / "started").string();
  const auto bound = std::make_shared<waits::Bound>();
  RunResult stopped;
  std::thread runner([&] {
    const waits::Scope scope(bound);
    stopped = run_shell("sleep 600 & echo $! > '" + started + ".partial'; mv '" + started + ".partial' '" + started +
                            "'; wait",
                        600);
  });
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(started); }));
  const std::int64_t left_behind = std::stoll(test::read_text(started));
  bound->stop();
  runner.join();
  EXPECT_TRUE(stopped.started);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.timedOut);
  EXPECT_TRUE(ends(left_behind));

  const auto soon = std::make_shared<waits::Bound>(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  const waits::Scope scope(soon);
  const RunResult bounded = run_shell("exec sleep 600", 600);
  EXPECT_TRUE(bounded.timedOut);
  EXPECT_FALSE(bounded.stopped);
  EXPECT_LT(bounded.seconds, 5);
  expect_no_children();
}

TEST(RunCaptured, MissingProgram) {
  RunResult result = run_captured("/nonexistent/slicer", {"--slice"}, 5);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.error, "it could not be started (error 2: No such file or directory)");
  EXPECT_EQ(result.seconds, 0);
  expect_no_children();
}

TEST(RunCaptured, DescendantHoldingThePipeDoesNotHoldTheCaller) {
  // Left in the program's group: ended with it.
  RunResult result = run_shell("sleep 30 & echo $!; exit 0");
  EXPECT_FALSE(result.timedOut);
  EXPECT_LT(result.seconds, 1.5);
  EXPECT_TRUE(ends(std::stoll(result.output)));

  // Escaped into a session of its own (given a second to get there before its parent ends): only
  // the drain grace is spent on it.
  result = run_shell("setsid sh -c 'echo $$; exec sleep 30' & sleep 1; exit 0", 30);
  std::int64_t escaped = std::stoll(result.output);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(result.seconds, 1 + std::chrono::duration<double>(drain_grace).count() - 0.01);
  EXPECT_LT(result.seconds, 1 + std::chrono::duration<double>(drain_grace).count() + 1.5);
  EXPECT_FALSE(has_ended(escaped));
  ::kill(static_cast<pid_t>(escaped), SIGKILL);
  expect_no_children();
}

TEST(RunCaptured, ChildStartsClean) {
  // A descriptor the core forgot to mark close-on-exec, a blocked signal and an ignored SIGPIPE
  // must not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction ignore{}, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old_pipe);

  // The descriptors are listed before the shell builds any pipeline, whose ends it holds itself
  // for a moment.
  RunResult result = run_shell(
      "ls /proc/$$/fd; grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr -d '\\t';"
      "set -- $(cut -d' ' -f5 /proc/$$/stat); [ \"$1\" = $$ ] && echo own-group");

  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(leaked);
  EXPECT_EQ(result.output, "0\n1\n2\nSigBlk:0000000000000000\nSigIgn:0000000000000000\nown-group\n");
}

TEST(Background, StartsRestartsAndEndsWithItsHolder) {
  std::int64_t first = 0;
  std::int64_t second = 0;
  {
    Background background;
    EXPECT_EQ(background.seconds_running(), 0);
    EXPECT_FALSE(process_still_running(background));

    std::string failure;
    ASSERT_TRUE(spawn_in_job(background, "/bin/sleep", {"30"}, failure)) << failure;
    first = background.pid();
    EXPECT_TRUE(process_still_running(background));
    EXPECT_EQ(::getpgid(static_cast<pid_t>(first)), first);
    EXPECT_GT(background.seconds_running(), 0);

    ASSERT_TRUE(spawn_in_job(background, "/bin/sleep", {"30"}, failure)) << failure;
    second = background.pid();
    EXPECT_NE(second, first);
    EXPECT_FALSE(platform::process_alive(first));  // ended and collected before the second start
    EXPECT_TRUE(process_still_running(background));
  }
  EXPECT_FALSE(platform::process_alive(second));
  expect_no_children();
}

TEST(Background, ProgramThatEndsByItselfIsHeldUntilTerminated) {
  Background background;
  std::string failure;
  ASSERT_TRUE(spawn_in_job(background, "/bin/sh", {"-c", "exit 0"}, failure)) << failure;
  EXPECT_TRUE(test::eventually([&] { return !process_still_running(background); }));
  const double before = background.seconds_running();
  EXPECT_TRUE(test::eventually([&] { return background.seconds_running() > before; }));

  background.terminate();
  EXPECT_EQ(background.seconds_running(), 0);
  EXPECT_EQ(background.pid(), 0);
  expect_no_children();
}

TEST(Background, MissingProgram) {
  Background background;
  std::string failure;
  EXPECT_FALSE(spawn_in_job(background, "/nonexistent/node", {"kelvo-render.cjs", "--quiet"}, failure));
  EXPECT_EQ(failure, "it could not be started (error 2: No such file or directory)");
  EXPECT_FALSE(process_still_running(background));
  EXPECT_EQ(background.seconds_running(), 0);
  expect_no_children();
}

TEST(Background, DoesNotOutliveTheCore) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  pid_t core = ::fork();
  ASSERT_GE(core, 0);
  if (core == 0) {
    Background background;
    std::string failure;
    std::int64_t pid = spawn_in_job(background, "/bin/sleep", {"30"}, failure) ? background.pid() : 0;
    (void)!::write(channel[1], &pid, sizeof pid);
    ::pause();
    ::_exit(0);
  }
  ::close(channel[1]);
  std::int64_t renderer = 0;
  ASSERT_EQ(::read(channel[0], &renderer, sizeof renderer), static_cast<ssize_t>(sizeof renderer));
  ::close(channel[0]);
  ASSERT_GT(renderer, 0);
  EXPECT_TRUE(platform::process_alive(renderer));

  ::kill(core, SIGKILL);
  ::waitpid(core, nullptr, 0);
  EXPECT_TRUE(ends(renderer));
}

// Nothing the copy changes comes back; a fault ends it even where this process handles the signal
// itself; a copy that runs on is killed at the limit; and every copy is collected.
TEST(RunInCopy, ReportsHowTheCopyEnded) {
  struct sigaction swallow {};
  swallow.sa_handler = [](int) {};
  sigemptyset(&swallow.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGSEGV, &swallow, &previous), 0);
  int changed = 0;
  const struct {
    const char* name;
    std::function<void()> work;
    std::chrono::milliseconds limit;
    CopyRunEnd end;
  } cases[] = {
      {"a return", [&] { changed = 1; }, std::chrono::seconds(30), CopyRunEnd::finished},
      {"a throw", [] { throw std::runtime_error("refused"); }, std::chrono::seconds(30), CopyRunEnd::finished},
      {"a fault this process handles", [] { ::raise(SIGSEGV); }, std::chrono::seconds(30), CopyRunEnd::faulted},
      {"an abort", [] { std::abort(); }, std::chrono::seconds(30), CopyRunEnd::faulted},
      {"an exit with a failure, as a sanitizer's report ends a process", [] { ::_exit(1); }, std::chrono::seconds(30),
       CopyRunEnd::faulted},
      {"no end",
       [] {
         for (volatile bool going = true; going;) {
         }
       },
       std::chrono::milliseconds(100), CopyRunEnd::timed_out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_in_copy(c.work, c.limit), c.end);
  }
  EXPECT_EQ(changed, 0);
  expect_no_children();
  ::sigaction(SIGSEGV, &previous, nullptr);
}

// A lock another thread holds at a fork stays held in the copy for ever. Here the lock is a gate
// shut until the first fork is made and opened in this process right after it, before the copy is
// waited for: the first copy waits at it with no thread to open it, and every later one finds it open.
std::binary_semaphore fork_gate{0};
std::atomic<bool> gate_opens_after_fork{false};

void shut_the_gate_until_the_next_fork() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    ::pthread_atfork(nullptr, [] {
      if (gate_opens_after_fork.exchange(false)) fork_gate.release();
    }, nullptr);
  });
  while (fork_gate.try_acquire()) {
  }
  gate_opens_after_fork = true;
}

// With a stall bound, a copy that stands still at a lock held at its fork is forked again and the
// work runs once the lock is free; without one, it waits out its limit.
TEST(RunInCopy, ForksAgainPastALockHeldAtItsFork) {
  const auto through_the_gate = [] {
    fork_gate.acquire();
    fork_gate.release();
  };
  shut_the_gate_until_the_next_fork();
  EXPECT_EQ(run_in_copy(through_the_gate, std::chrono::minutes(2), std::chrono::milliseconds(200)),
            CopyRunEnd::finished);
  shut_the_gate_until_the_next_fork();
  EXPECT_EQ(run_in_copy(through_the_gate, std::chrono::milliseconds(300)), CopyRunEnd::timed_out);
  gate_opens_after_fork = false;
  expect_no_children();
}

// A copy that faults leaves no dump of the process behind, even where this process may write one.
TEST(RunInCopy, AFaultWritesNoDump) {
  EXPECT_EQ(run_in_copy([] { if (::prctl(PR_GET_DUMPABLE) != 0) std::abort(); }, std::chrono::seconds(30)),
            CopyRunEnd::finished);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
  const std::string pattern = test::read_text("/proc/sys/kernel/core_pattern");
  if (before.rlim_max == 0 || pattern.starts_with("|") || pattern.starts_with("/")) {
    GTEST_SKIP() << "dumps of this process go nowhere a test can look: " << pattern;
  }
  rlimit allowed = before;
  allowed.rlim_cur = before.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &allowed), 0);
  const test::TempDir dir;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const CopyRunEnd end = run_in_copy([] { std::abort(); }, std::chrono::seconds(30));
  std::filesystem::current_path(was);
  ::setrlimit(RLIMIT_CORE, &before);
  EXPECT_EQ(end, CopyRunEnd::faulted);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  expect_no_children();
}

// The answer comes back whole, however long; a fault, a throw, an answer past its cap, a run past
// its processor time, a copy that waits on nothing and one that waits for a lock no thread of it
// will let go all end as such, and every copy is collected.
TEST(AnswerFromCopy, HandsBackTheAnswerOrSaysHowTheCopyEnded) {
  const std::string long_answer(8u << 20, 'x');
  std::mutex held;
  std::promise<void> taken;
  std::promise<void> done;
  std::thread holder([&] {
    const std::lock_guard lock(held);
    taken.set_value();
    done.get_future().wait();
  });
  taken.get_future().wait();
  const auto spin = [] {
    for (volatile bool going = true; going;) {
    }
    return std::string();
  };
  const struct {
    const char* name;
    std::function<std::string()> work;
    CopyBounds bounds;
    CopyRunEnd end;
    std::string answer;
  } cases[] = {
      {"a short answer", [] { return std::string("solids"); }, {}, CopyRunEnd::finished, "solids"},
      {"an answer many times a pipe's buffer", [&] { return long_answer; }, {}, CopyRunEnd::finished, long_answer},
      {"nothing to say", [] { return std::string(); }, {}, CopyRunEnd::finished, ""},
      {"a throw", []() -> std::string { throw std::runtime_error("refused"); }, {}, CopyRunEnd::faulted, ""},
      {"an abort", []() -> std::string { std::abort(); }, {}, CopyRunEnd::faulted, ""},
      {"an answer past its cap", [&] { return long_answer; }, {.answer_bytes = 1u << 20}, CopyRunEnd::faulted, ""},
      {"work past its processor time", spin, {.processor = std::chrono::seconds(1)}, CopyRunEnd::processor_exhausted, ""},
      {"a copy that waits on nothing", [] {
         ::pause();
         return std::string();
       }, {.wall = std::chrono::milliseconds(200)}, CopyRunEnd::timed_out, ""},
      {"a lock held at the fork", [&] {
         const std::lock_guard lock(held);
         return std::string("taken");
       }, {.stall = std::chrono::milliseconds(200)}, CopyRunEnd::stalled, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CopyAnswer answer = answer_from_copy(c.work, c.bounds);
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(answer.bytes.size(), c.answer.size());
    EXPECT_TRUE(answer.bytes == c.answer);
  }
  done.set_value();
  holder.join();
  expect_no_children();
}

// The copy holds none of this process's descriptors, runs none of its handlers but those of the
// fault signals, and grows no further than its bound.
TEST(AnswerFromCopy, TouchesNothingOfTheProcess) {
  const test::TempDir dir;
  const platform::File held = platform::open_file(dir.path() / "held", O_CREAT | O_WRONLY, 0600);
  ASSERT_TRUE(held.is_open());
  const int fd = held.fd();
  EXPECT_EQ(answer_from_copy([fd] { return std::string(::fcntl(fd, F_GETFD) < 0 ? "closed" : "open"); }, {}).bytes,
            "closed");

  static volatile sig_atomic_t handled = 0;
  struct sigaction note {};
  note.sa_handler = [](int) { handled = 1; };
  sigemptyset(&note.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGTERM, &note, &previous), 0);
  const CopyAnswer stopped = answer_from_copy([] {
    ::raise(SIGTERM);
    return std::string("ran on");
  }, {});
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(stopped.end, CopyRunEnd::faulted);
  EXPECT_EQ(stopped.signal, SIGTERM);
  EXPECT_EQ(handled, 0);

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const CopyAnswer bounded = answer_from_copy(
      [] {
        try {
          std::vector<char> large(std::size_t{1} << 30, 1);
          return std::string(large.empty() ? "" : "grew");
        } catch (const std::bad_alloc&) {
          return std::string("refused");
        }
      },
      {.extra_address_space = std::uint64_t{64} << 20});
  EXPECT_EQ(bounded.bytes, "refused");
#endif
  expect_no_children();
}

// A copy begun on one thread is collected on another and stopped from a third; one nobody collects
// is ended with its owner. None is left behind.
TEST(AnsweringCopy, IsCollectedElsewhereStoppedFromAnywhereAndNeverLeftBehind) {
  const auto forever = [] {
    for (volatile bool going = true; going;) {
    }
    return std::string();
  };
  AnsweringCopy answered([] { return std::string("read"); }, {});
  CopyAnswer answer;
  std::thread([&] { answer = answered.collect(); }).join();
  EXPECT_EQ(answer.end, CopyRunEnd::finished);
  EXPECT_EQ(answer.bytes, "read");

  AnsweringCopy spinning(forever, {});
  CopyAnswer stopped;
  std::thread collector([&] { stopped = spinning.collect(); });
  spinning.stop();
  collector.join();
  EXPECT_EQ(stopped.end, CopyRunEnd::stopped);
  EXPECT_TRUE(stopped.bytes.empty());
  spinning.stop();  // after the end, as harmless as before it

  { AnsweringCopy forgotten(forever, {}); }
  expect_no_children();
}

// A copy begun on a thread that ends before it is collected (a worker lent the command thread's
// right, which ends once idle) still answers: it lives as long as the process, not the thread. The
// thread ends once the copy is at its work, reading a named pipe to its end, which comes only once
// the thread is gone.
TEST(AnsweringCopy, OutlivesTheThreadThatBeganIt) {
  const test::TempDir dir;
  const std::string gate = (dir.path() / "gate").string();
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  std::unique_ptr<AnsweringCopy> copy;
  int held_open = -1;
  pid_t beginner = 0;
  std::thread([&] {
    beginner = static_cast<pid_t>(::gettid());
    copy = std::make_unique<AnsweringCopy>(
        [gate] {
          const int fd = ::open(gate.c_str(), O_RDONLY);
          char byte = 0;
          while (fd >= 0 && ::read(fd, &byte, 1) > 0) {
          }
          return std::string("answered");
        },
        CopyBounds{});
    // Opens once the copy has opened its end.
    held_open = ::open(gate.c_str(), O_WRONLY);
  }).join();
  ASSERT_GE(held_open, 0);
  // A joined thread has not quite ended: it leaves the task list once the system is done with it,
  // its children told.
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(beginner);
  while (std::filesystem::exists(task)) std::this_thread::yield();
  ::close(held_open);
  const CopyAnswer answer = copy->collect();
  EXPECT_EQ(answer.end, CopyRunEnd::finished);
  EXPECT_EQ(answer.signal, 0);
  EXPECT_EQ(answer.bytes, "answered");
  copy.reset();
  expect_no_children();
}

// A copy dies with the process that began it.
TEST(AnsweringCopy, DoesNotOutliveItsProcess) {
  const test::TempDir dir;
  const std::string told = (dir.path() / "told").string();
  ASSERT_EQ(::mkfifo(told.c_str(), 0600), 0);
  const pid_t core = ::fork();
  ASSERT_GE(core, 0);
  if (core == 0) {
    AnsweringCopy copy(
        [told] {
          const std::int64_t self = ::getpid();
          const int fd = ::open(told.c_str(), O_WRONLY);
          (void)!::write(fd, &self, sizeof self);
          ::pause();
          return std::string();
        },
        CopyBounds{});
    ::pause();
    ::_exit(0);
  }
  const int fd = ::open(told.c_str(), O_RDONLY);
  std::int64_t copy = 0;
  ASSERT_EQ(::read(fd, &copy, sizeof copy), static_cast<ssize_t>(sizeof copy));
  ::close(fd);
  ASSERT_GT(copy, 0);
  EXPECT_TRUE(platform::process_alive(copy));

  ::kill(core, SIGKILL);
  ::waitpid(core, nullptr, 0);
  const bool ended = ends(copy);
  EXPECT_TRUE(ended);
  if (!ended) ::kill(static_cast<pid_t>(copy), SIGKILL);
}

// An answering copy that stands still at a lock held at its fork is forked again as its bounds
// allow, and answers once the lock is free; with nothing watching its processor time it waits out
// its whole wall limit, and one whose every copy stood still is said to have stalled.
TEST(AnsweringCopy, ForksAgainPastALockHeldAtItsFork) {
  std::mutex held;
  std::promise<void> taken;
  std::promise<void> done;
  std::thread holder([&] {
    const std::lock_guard lock(held);
    taken.set_value();
    done.get_future().wait();
  });
  taken.get_future().wait();
  const auto through_the_gate = [] {
    fork_gate.acquire();
    fork_gate.release();
    return std::string("through");
  };
  const auto past_the_lock = [&] {
    const std::lock_guard lock(held);
    return std::string("taken");
  };
  constexpr std::chrono::milliseconds stall(500);
  const struct {
    const char* name;
    std::function<std::string()> work;
    CopyBounds bounds;
    CopyRunEnd end;
    std::string answer;
  } cases[] = {
      {"forked again", through_the_gate, {.stall = stall, .forks = 4}, CopyRunEnd::finished, "through"},
      {"no stall bound", through_the_gate, {.wall = std::chrono::milliseconds(300), .forks = 4}, CopyRunEnd::timed_out,
       ""},
      {"one fork only, left to the caller", through_the_gate, {.stall = stall}, CopyRunEnd::stalled, ""},
      {"every copy stood still", past_the_lock, {.stall = stall, .forks = 3}, CopyRunEnd::stalled, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shut_the_gate_until_the_next_fork();
    const CopyAnswer answer = answer_from_copy(c.work, c.bounds);
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(answer.bytes, c.answer);
  }
  gate_opens_after_fork = false;
  done.set_value();
  holder.join();
  expect_no_children();
}

TEST(CommandLine, QuotesLikeTheWindowsRuntime) {
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\b c", "\"a\\b c\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << c.argument;
  EXPECT_EQ(command_line("/opt/Prusa Slicer/prusa-slicer", {"--slice", "", "a b"}),
            "\"/opt/Prusa Slicer/prusa-slicer\" --slice \"\" \"a b\"");
}

}  // namespace
}  // namespace kelvo::process
