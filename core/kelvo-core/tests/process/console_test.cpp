#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "console.hpp"
#include "process.hpp"

namespace kelvo::console {
namespace {

using std::chrono::milliseconds;

bool becomes_true(const std::atomic<bool>& flag, milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(ConsoleControl, StopSignalsSetTheFlagAndSigpipeIsIgnored) {
  install_console_control();
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    stop_requested.store(false);
    ASSERT_EQ(::raise(signal_number), 0);
    EXPECT_TRUE(stop_requested.load()) << signal_number;
  }
  struct sigaction current{};
  ::sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(LauncherWatch, SeesTheLauncherEnd) {
  process::Background launcher;
  std::string failure;
  ASSERT_TRUE(process::spawn_in_job(launcher, "/bin/sleep", {"30"}, failure)) << failure;
  // Static: the watch thread may outlive a failed test.
  static std::atomic<bool> ended{false};
  std::string reason;
  ASSERT_TRUE(watch_launcher(static_cast<std::uint32_t>(launcher.pid()), reason, ended)) << reason;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(ended.load());

  ::kill(static_cast<pid_t>(launcher.pid()), SIGKILL);
  EXPECT_TRUE(becomes_true(ended, milliseconds(2000)));
}

TEST(LauncherWatch, RefusesAProcessThatDoesNotExist) {
  std::atomic<bool> ended{false};
  std::string reason;
  EXPECT_FALSE(watch_launcher(2147483000u, reason, ended));
  EXPECT_EQ(reason, "could not open process 2147483000 to watch it (error 3: No such process)");
  // Ids that kill() would read as process groups are never watched.
  for (std::uint32_t pid : {0u, 4294967295u}) {
    reason.clear();
    EXPECT_FALSE(watch_launcher(pid, reason, ended));
    EXPECT_EQ(reason, "could not open process " + std::to_string(pid) + " to watch it (error 3: No such process)");
  }
  EXPECT_FALSE(ended.load());
}

}  // namespace
}  // namespace kelvo::console
