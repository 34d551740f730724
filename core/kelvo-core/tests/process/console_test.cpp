#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "base/console.hpp"
#include "base/process.hpp"
#include "test_support.hpp"

namespace kelvo::console {
namespace {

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
  // Two launchers watched alike: by the time the watch has seen the second one end, it has had
  // every chance to take the first, still running, for ended too.
  process::Background launcher, other;
  std::string failure;
  ASSERT_TRUE(process::spawn_in_job(launcher, "/bin/sleep", {"30"}, failure)) << failure;
  ASSERT_TRUE(process::spawn_in_job(other, "/bin/sleep", {"30"}, failure)) << failure;
  // Static: the watch threads may outlive a failed test.
  static std::atomic<bool> ended{false};
  static std::atomic<bool> other_ended{false};
  std::string reason;
  ASSERT_TRUE(watch_launcher(static_cast<std::uint32_t>(launcher.pid()), reason, ended)) << reason;
  ASSERT_TRUE(watch_launcher(static_cast<std::uint32_t>(other.pid()), reason, other_ended)) << reason;

  ::kill(static_cast<pid_t>(other.pid()), SIGKILL);
  ASSERT_TRUE(test::eventually([] { return other_ended.load(); }));
  EXPECT_FALSE(ended.load());

  ::kill(static_cast<pid_t>(launcher.pid()), SIGKILL);
  EXPECT_TRUE(test::eventually([] { return ended.load(); }));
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
