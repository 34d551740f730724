#include "base/console.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <cstdio>
#include <thread>

#include "base/platform.hpp"

namespace kelvo::console {

static_assert(std::atomic<bool>::is_always_lock_free, "the flags are set from signal handlers");

std::atomic<bool> stop_requested{false};
std::atomic<bool> launcher_ended{false};

namespace {

void request_stop(int) { stop_requested.store(true); }

bool set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted system calls: the main loop looks at the flag between polls anyway, and no library
  // call of the core's threads has to cope with an interruption.
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal_number, &action, nullptr) == 0;
}

std::string watch_failure(std::uint32_t pid, int error) {
  return "could not open process " + std::to_string(pid) + " to watch it (error " + std::to_string(error) +
         ": " + platform::error_text(error) + ")";
}


void wait_for_pidfd(platform::File pidfd, std::atomic<bool>& ended) {
  pollfd entry{pidfd.fd(), POLLIN, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
  ended.store(true);
}

// Kernels before 5.3 have no pidfd: ask for the process every quarter second instead.
void wait_by_probing(pid_t pid, std::atomic<bool>& ended) {
  while (platform::process_alive(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ended.store(true);
}

}  // namespace

void install_console_control() {
  bool installed = set_handler(SIGINT, request_stop) && set_handler(SIGTERM, request_stop) &&
                   set_handler(SIGHUP, request_stop) && set_handler(SIGPIPE, SIG_IGN) &&
                   // A write past the size a file may grow to then fails as on a full disk, and the
                   // command that wrote it is refused, rather than the core ending mid-write.
                   set_handler(SIGXFSZ, SIG_IGN);
  if (!installed) {
    std::fputs("kelvo-core: could not install the signal handlers; closing the terminal may leave a stale "
               "discovery file behind.\n",
               stderr);
  }
}

bool watch_launcher(std::uint32_t pid, std::string& reason, std::atomic<bool>& ended) {
  // 0 and ids beyond pid_t's range would name process groups to kill(), never one process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) {
    reason = watch_failure(pid, ESRCH);
    return false;
  }
  const pid_t target = static_cast<pid_t>(pid);
  platform::File pidfd(platform::open_pidfd(target));
  if (pidfd.is_open()) {
    std::thread(wait_for_pidfd, std::move(pidfd), std::ref(ended)).detach();
    return true;
  }
  int error = errno;
  if (error != ENOSYS) {
    reason = watch_failure(pid, error);
    return false;
  }
  if (!platform::process_alive(target)) {
    reason = watch_failure(pid, ESRCH);
    return false;
  }
  std::thread(wait_by_probing, target, std::ref(ended)).detach();
  return true;
}

}  // namespace kelvo::console
