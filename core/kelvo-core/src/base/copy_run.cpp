// Work run in a forked copy of the process under a time limit.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <thread>

#include "base/platform.hpp"
#include "base/process.hpp"

namespace kelvo::process {

namespace copy_run_detail {

using std::chrono::milliseconds;
using CopyClock = std::chrono::steady_clock;

// The copy must die of these rather than hand them to handlers the process installed to turn a
// fault into a failure (a library's guard): a copy that lived on would report a finished run.
constexpr std::array<int, 6> kCopyFaultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGABRT};

[[noreturn]] void run_as_copy(const std::function<void()>& work, pid_t parent) {
  // A copy left behind by a core that died has no one to report to.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // A copy that faults, as it may on purpose, writes no dump: a dump of the whole process takes
  // longer than the work itself, the more so on a busy disk, and holds the user's documents.
  const rlimit no_dump{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_dump);
  ::prctl(PR_SET_DUMPABLE, 0);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int signal_number : kCopyFaultSignals) sigaction(signal_number, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  // A thrown failure ends the run as a return does: the caller meets it again in its own run.
  try {
    work();
  } catch (...) {
  }
  ::_exit(0);
}

// The copy's wait status, or none when it outlived the limit.
std::optional<int> wait_for_copy(pid_t pid, milliseconds limit) {
  const CopyClock::time_point deadline = CopyClock::now() + limit;
  int status = 0;
  platform::File pidfd(platform::open_pidfd(pid));
  if (pidfd.is_open()) {
    pollfd entry{pidfd.fd(), POLLIN, 0};
    while (true) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - CopyClock::now());
      const int ready = ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
      if (ready > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
      }
      if (ready == 0) return std::nullopt;
      // A poll that cannot wait falls back to asking, within the same limit.
      if (errno != EINTR) break;
    }
  }
  // Kernels without pidfd: ask for the copy every few milliseconds.
  while (true) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return status;
    if (CopyClock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace copy_run_detail

using namespace copy_run_detail;

CopyRunEnd run_in_copy(const std::function<void()>& work, milliseconds limit) {
  // No handler of this process may run in the copy before its dispositions are reset.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) run_as_copy(work, parent);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return CopyRunEnd::not_run;
  const std::optional<int> status = wait_for_copy(pid, limit);
  if (!status) {
    ::kill(pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return CopyRunEnd::timed_out;
  }
  // The copy ends itself with 0; anything else ended it first (a sanitizer's report exits with 1).
  const bool faulted = WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
  return faulted ? CopyRunEnd::faulted : CopyRunEnd::finished;
}

}  // namespace kelvo::process
